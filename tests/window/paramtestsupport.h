#pragma once

#include "support/logcapture.h"

// Helpers shared by the parameter and operator-action tests.

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QtTest>
#include <memory>

#include "support/access.h"

using Access = MainWindowTestAccess;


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

inline QByteArray encodedParameterBlock(MainWindow &window)
{
    QByteArray payload(64, '\x55');
    Access::encodeParameterBlock(window, reinterpret_cast<uchar *>(payload.data()));
    return payload;
}

inline QByteArray encodedStreamBlock(MainWindow &window)
{
    QByteArray payload(5 + 384 + 16, '\x55');
    const int length = Access::encodeStreamBlock(window, reinterpret_cast<uchar *>(payload.data()));
    // What lies past the length must be untouched.
    if (payload.mid(length) != QByteArray(payload.size() - length, '\x55'))
        return QByteArray("written past the length");
    return payload.left(length);
}

