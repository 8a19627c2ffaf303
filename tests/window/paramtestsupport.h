#pragma once

#include "support/logcapture.h"

// Helpers shared by the parameter and operator-action tests.

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QtTest>
#include <cstring>
#include <memory>

#include "paramcodec.h"
#include "support/testwindow.h"
#include "windowrig.h"


// Writes ModelMap.ini into the scratch working directory the window reads.
inline void writeModelMap(const ScratchWorkingDir &dir, const QStringList &lines)
{
    QFile file(dir.file(QStringLiteral("ModelMap.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate));
    QTextStream out(&file);
    for (const QString &line : lines)
        out << line << '\n';
}

// Puts a value into a parameter widget found by objectName: a combo box
// selects the item with that text, a check box or radio button is checked for
// "1", line and text edits take the text.
inline bool setWidgetValue(MainWindow &window, const QString &name, const QString &value)
{
    QWidget *widget = window.findChild<QWidget *>(name);
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        const int index = combo->findText(value);
        combo->setCurrentIndex(index);
        return index >= 0;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setChecked(value == QLatin1String("1"));
        return true;
    }
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        line->setText(value);
        return true;
    }
    if (auto *text = qobject_cast<QTextEdit *>(widget)) {
        text->setPlainText(value);
        return true;
    }
    return false;
}

// Each entry "objectName=value".
inline void setWidgetValues(MainWindow &window, const QStringList &assignments)
{
    for (const QString &assignment : assignments) {
        const int at = assignment.indexOf(QLatin1Char('='));
        QVERIFY2(setWidgetValue(window, assignment.left(at), assignment.mid(at + 1)), qPrintable(assignment));
    }
}

// The payloads of messages 20 and 21 that carry a record's parameters.
inline QByteArray parameterBlockOf(const DeviceData &record)
{
    QByteArray block(ParamCodec::ParameterBlockSize, '\0');
    ParamCodec::writeParameterBlock(record, reinterpret_cast<uchar *>(block.data()));
    return block;
}

inline QByteArray streamBlockOf(const DeviceData &record)
{
    QByteArray stream(ParamCodec::StreamBlockMaxSize, '\0');
    stream.truncate(ParamCodec::writeStreamBlock(record, reinterpret_cast<uchar *>(stream.data())));
    return stream;
}

// The parameters the simulated controller holds until it is told otherwise.
inline DeviceData controllerDefaults()
{
    DeviceData record;
    const QByteArray block = ControllerModel::defaultParameterBlock();
    const QByteArray stream = ControllerModel::defaultStreamBlock();
    ParamCodec::readParameterBlock(reinterpret_cast<const uchar *>(block.constData()), record);
    ParamCodec::readStreamBlock(reinterpret_cast<const uchar *>(stream.constData()), stream.size(), record);
    return record;
}

// Message 3: the acknowledgement `ackCode` (AckCode) of command `commandCode`.
inline SimMessage acknowledgement(quint8 commandSequence, quint8 ackCode, quint8 commandCode)
{
    QByteArray payload(4, '\0');
    payload[0] = char(commandSequence);
    payload[2] = char(ackCode);
    payload[3] = char(commandCode);
    return {MsgId::Acknowledge, payload};
}

// Message 1 reporting these function state bits and nothing else.
inline QByteArray gimbalStateWithBits(quint32 functionStateBits)
{
    QByteArray payload(38, '\0');
    for (int shift = 0; shift < 32; shift += 8)
        payload.append(char(functionStateBits >> shift));
    return payload;
}
