#include "parametereditor.h"

#include <QKeyEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QTextEdit>
#include <algorithm>
#include <QRegularExpressionValidator>
#include <QValidator>

#include "functionavailability.h"
#include "paramcodec.h"
#include "paramtable.h"
#include "windowlog.h"
#include "windowtexts.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"

namespace {

// The widget that shows each parameter field, by its parameter-file key.
// Fields without one (S.BUS functions 14 to 18, the reversal bits above them)
// go back to the controller as it sent them.
QHash<int, QWidget *> bindFieldWidgets(const Ui::MainWindow &ui)
{
    QHash<int, QWidget *> widgets;
    // The result of find() is dereferenced unchecked, so a key bound here must exist in the
    // parameter table.
    const auto bind = [&widgets](const QString &key, QWidget *widget) {
        widgets.insert(ParamTable::indexOf(*ParamTable::find(key)), widget);
    };
    bind(QStringLiteral("gnss_mounting"), ui.comboBox_gpsinstallation);
    bind(QStringLiteral("gnss_offset_x"), ui.lineEdit_gpsdist_x);
    bind(QStringLiteral("gnss_offset_y"), ui.lineEdit_gpsdist_y);
    bind(QStringLiteral("gnss_offset_z"), ui.lineEdit_gpsdist_z);
    bind(QStringLiteral("imu_mounting"), ui.comboBox_imuinstallation);
    bind(QStringLiteral("imu_offset_x"), ui.lineEdit_imudist_x);
    bind(QStringLiteral("imu_offset_y"), ui.lineEdit_imudist_y);
    bind(QStringLiteral("imu_offset_z"), ui.lineEdit_imudist_z);
    const auto maps = FormGroups::sbusMaps(ui);
    const auto inverse = FormGroups::inverseBoxes(ui);
    // The keys count functions from 1 and the arrays from 0: k = 0 binds function1_channel and
    // function1_reversed. Both arrays must list the functions in the same order.
    for (size_t k = 0; k < maps.size(); ++k) {
        bind(QStringLiteral("function%1_channel").arg(k + 1), maps[k]);
        bind(QStringLiteral("function%1_reversed").arg(k + 1), inverse[k]);
    }
    bind(QStringLiteral("dhcp"), ui.radioButton_DHCPFlag);
    bind(QStringLiteral("address"), ui.lineEdit_SelfIP);
    bind(QStringLiteral("subnet_mask"), ui.lineEdit_SubnetMask);
    bind(QStringLiteral("gateway"), ui.lineEdit_GatewayIP);
    bind(QStringLiteral("service1_type"), ui.comboBox_ServiceType1);
    bind(QStringLiteral("service1_source_port"), ui.lineEdit_SourcePort1);
    bind(QStringLiteral("service1_destination"), ui.lineEdit_DestIP1);
    bind(QStringLiteral("service1_destination_port"), ui.lineEdit_DestPort1);
    bind(QStringLiteral("service2_type"), ui.comboBox_ServiceType2);
    bind(QStringLiteral("service2_source_port"), ui.lineEdit_SourcePort2);
    bind(QStringLiteral("service2_destination"), ui.lineEdit_DestIP2);
    bind(QStringLiteral("service2_destination_port"), ui.lineEdit_DestPort2);
    bind(QStringLiteral("camera_address"), ui.lineEdit_CameraIP);
    bind(QStringLiteral("stream_type"), ui.comboBox_StreamType);
    return widgets;
}

// What a widget holds, as ParamTable reads entries.
QString entryOf(const QWidget *widget)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return QString::number(combo->currentIndex());
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return QString::number(button->isChecked() ? 1 : 0);
    return QString();
}

// Takes a value of the record and lets the table turn it into text or an index, whereas
// showEntry() puts back what entryOf() once read.
void showValue(QWidget *widget, const ParamTable::Field &field, qint64 value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(ParamTable::entryText(field, value));
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        combo->setCurrentIndex(ParamTable::entryIndex(field, value));
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setChecked(ParamTable::entryIndex(field, value) != 0);
}

// The inverse of entryOf(): a text goes back exactly as typed. setText() does not refuse what the
// validator would, so a half typed address survives the way through here.
void showEntry(QWidget *widget, const QString &entry)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(entry);
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        combo->setCurrentIndex(entry.toInt());
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setChecked(entry.toInt() != 0);
}

// Accepts a whole number of the field's range as it is typed: blanks around
// it and a sign where the field is signed; anything else is refused.
class RangeValidator : public QValidator
{
public:
    RangeValidator(qint64 low, qint64 high, QObject *parent) : QValidator(parent), low(low), high(high) {}

    State validate(QString &input, int &) const override
    {
        const QString text = input.trimmed();
        // An empty field or a lone minus sign has to pass as Intermediate, or the operator could
        // not clear the field or begin a negative number.
        if (text.isEmpty() || (low < 0 && text == QLatin1String("-")))
            return Intermediate;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok, 10);
        // toLongLong() accepts a leading plus, hence the check of its own. A number too large for
        // 64 bits leaves ok false and is refused here too.
        if (!ok || text.startsWith(QLatin1Char('+')) || (value < 0 && low >= 0))
            return Invalid;
        if (value >= low && value <= high)
            return Acceptable;
        // Too many digits can never come back into range.
        const int digits = int(QString::number(qMax(qAbs(low), qAbs(high))).size());
        // The sign does not count as a digit. With a range of 1 to 65535 the limit is 5 digits:
        // 70000 stays Intermediate, since deleting a digit can mend it, while 123456 is Invalid
        // and cannot be typed.
        return text.size() - (value < 0 ? 1 : 0) > digits ? Invalid : Intermediate;
    }

private:
    qint64 low;
    qint64 high;
};

// How long the stream editors must stay unchanged before their edit is marked.
const int streamEditQuietMs = 3000;

// Only marks the text for the translators; problemText() looks it up with tr() at run time, so the
// context named here must stay that of this class.
constexpr const char *streamTextName = QT_TRANSLATE_NOOP("ParameterEditor", "Stream address");

// Why what is due to be written waits; %1 the field's name, %2 and %3 the
// field's range.
QString problemSentence(ParamTable::Problem problem)
{
    switch (problem) {
    case ParamTable::Problem::Incomplete:
        return ParameterEditor::tr("%1 is incomplete, parameters not uploaded yet");
    case ParamTable::Problem::OutOfRange:
        return ParameterEditor::tr("%1 is out of range (%2 to %3), parameters not uploaded yet");
    case ParamTable::Problem::NotAMask:
        return ParameterEditor::tr("%1 is no subnet mask, parameters not uploaded yet");
    case ParamTable::Problem::NotLatin1:
        return ParameterEditor::tr("%1 holds characters the controller cannot store, parameters not uploaded yet");
    case ParamTable::Problem::None:
        break;
    }
    return QString();
}

} // namespace

ParameterEditor::ParameterEditor(Ui::MainWindow &form, QObject *parent)
    : QObject(parent), form(form), fieldWidgets(bindFieldWidgets(form))
{
    setupValidators();
    for (QWidget *widget : fieldWidgets) {
        if (qobject_cast<QLineEdit *>(widget))
            widget->installEventFilter(this);
    }
    FormGroups::setStreamsEditable(form, false);
    form.radioButton_DHCPFlag->setEnabled(false);
    streamEditTimer.setSingleShot(true);
    streamEditTimer.setInterval(streamEditQuietMs);
    connect(&streamEditTimer, &QTimer::timeout, this, &ParameterEditor::streamEditSettled);
    const auto editors = FormGroups::streamEditors(form);
    for (int i = 0; i < int(editors.size()); ++i) {
        editors[size_t(i)]->installEventFilter(this);
        connect(editors[size_t(i)], &QTextEdit::textChanged, this, [this, i] { splitStreamLines(i); });
    }
}

bool ParameterEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (auto *line = qobject_cast<QLineEdit *>(watched); line && fieldWidgets.key(line, -1) >= 0) {
        const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)->key() : 0;
        if (key == Qt::Key_Escape && shownEntries.contains(fieldWidgets.key(line))) {
            // Escape takes back what is being typed: the line shows what
            // the controller is to hold again.
            line->setText(shownEntries.value(fieldWidgets.key(line)));
            line->setModified(false);
            markEdited();
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || event->type() == QEvent::FocusOut) && line->isModified()) {
            // Finished: what was typed is the operator's now. An entry the
            // validator takes is marked by the line's own editingFinished;
            // one it does not (an address half typed) is marked here, so
            // that the window says why it waits.
            line->setModified(false);
            if (!line->hasAcceptableInput())
                markEdited();
        }
    }
    // Return confirms a stream line and moves on, as it confirms every
    // other entry: one editor holds one stream.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const auto editors = FormGroups::streamEditors(form);
        const auto found = std::find(editors.begin(), editors.end(), watched);
        if (found != editors.end() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (std::next(found) != editors.end())
                (*std::next(found))->setFocus(Qt::TabFocusReason);
            if (streamEditTimer.isActive())
                streamEditSettled();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ParameterEditor::splitStreamLines(int index)
{
    const auto editors = FormGroups::streamEditors(form);
    QTextEdit *editor = editors[size_t(index)];
    // setPlainText() emits textChanged at once, so this method is entered again for each editor it
    // fills below; splitting ends those nested calls here.
    if (filling || splitting)
        return;
    const QString text = editor->toPlainText();
    if (!text.contains(QLatin1Char('\n'))) {
        // Remembers the last text of a single line, to which a refused paste falls back.
        acceptedStreams[index] = text;
        return;
    }
    // Several lines pasted or dropped: one to each editor from this one on,
    // or none when they do not fit.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The editors from this one to the last: with four editors and index 2 the room is 2, so a
    // text of three lines is refused as a whole.
    const int room = int(editors.size()) - index;
    splitting = true;
    if (lines.size() > room) {
        editor->setPlainText(acceptedStreams.value(index));
        emit streamLinesRefused(int(lines.size()), room);
    } else {
        for (int k = 0; k < lines.size(); ++k) {
            // Replaces whatever the following editors held; the editors beyond the last line keep
            // their text.
            editors[size_t(index + k)]->setPlainText(lines.at(k));
            acceptedStreams[index + k] = lines.at(k);
        }
    }
    // setPlainText() puts the cursor at the start; typing should go on behind the text.
    editor->moveCursor(QTextCursor::End);
    splitting = false;
    // The editors changed while splitting were quiet: the wait starts now.
    streamTextChanged();
}

void ParameterEditor::setupValidators()
{
    // The address validator matches the whole text, as if anchored. \d and
    // \s are ASCII only: the numbers are read as ASCII digits, so a
    // full-width digit typed through an input method must not pass.
    auto *addressValidator = new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("^(\\s*(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\s*\\.){3}\\s*(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$")),
        this);
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (auto it = fieldWidgets.constBegin(); it != fieldWidgets.constEnd(); ++it) {
        auto *edit = qobject_cast<QLineEdit *>(it.value());
        if (!edit)
            continue;
        const ParamTable::Field &field = fields.at(it.key());
        const bool address = field.kind == ParamTable::Kind::Address || field.kind == ParamTable::Kind::Mask;
        edit->setValidator(address ? static_cast<QValidator *>(addressValidator)
                                   : new RangeValidator(field.low, field.high, edit));
    }
}

// Stopping the timer keeps a waiting stream edit from reaching the new session. The emptied
// shownEntries tells showParameters() that its next filling is the first one, so that no half
// typed entry is carried over to another controller. The session is not owned, and the pointer
// turns null when it is destroyed.
void ParameterEditor::setSession(Session *current)
{
    session = current;
    streamEditTimer.stop();
    shownEntries.clear();
    shownStreams.clear();
}

QHash<int, QString> ParameterEditor::entries() const
{
    QHash<int, QString> entries;
    for (auto it = fieldWidgets.constBegin(); it != fieldWidgets.constEnd(); ++it)
        entries.insert(it.key(), entryOf(it.value()));
    return entries;
}

QStringList ParameterEditor::streamLines() const
{
    QStringList lines;
    for (QTextEdit *editor : FormGroups::streamEditors(form))
        lines.append(editor->toPlainText());
    return lines;
}

bool ParameterEditor::beingTyped(int index) const
{
    const auto *line = qobject_cast<const QLineEdit *>(fieldWidgets.value(index));
    return line && line->isModified();
}

ParameterEdit ParameterEditor::edit() const
{
    ParameterEdit edit;
    const QHash<int, QString> now = entries();
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        if (shownEntries.value(it.key()) != it.value() && !beingTyped(it.key()))
            edit.entries.insert(it.key(), it.value());
    }
    const QStringList lines = streamLines();
    if (lines != shownStreams)
        edit.streams = lines;
    return edit;
}

void ParameterEditor::showParameters(const QString &modelName)
{
    if (!session)
        return;
    ParameterEdit unfinished = shownEntries.isEmpty() ? ParameterEdit{} : edit();
    for (auto it = unfinished.entries.begin(); it != unfinished.entries.end();)
        it = ParamTable::read(ParamTable::fields().at(it.key()), it.value()).ok() ? unfinished.entries.erase(it)
                                                                                  : std::next(it);
    if (unfinished.streams && ParamTable::readStreams(*unfinished.streams).problem == ParamTable::Problem::None)
        unfinished.streams.reset();
    // The change handlers that the filling sets off must not take it for an
    // operator's edit.
    filling = true;

    const DeviceData &device = *session->parameters();
    form.label_system_type->setText(ParamCodec::modelNumberText(device.systemType));
    form.label_GimbalModel->setText(modelName);
    form.label_ControllerVertion->setText(ParamCodec::versionText(device.controllerVersion));
    form.label_GimbalVertion->setText(ParamCodec::versionText(device.gimbalVersion));

    const DeviceData record = session->intended();
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    // A line the operator is typing into keeps the text until it is
    // finished or undone with Escape.
    QHash<int, QString> typing;
    // In the table's order: a new channel unticks its reversal box, so the
    // channels come before the boxes.
    for (int index = 0; index < fields.size(); ++index) {
        QWidget *widget = fieldWidgets.value(index);
        if (!widget)
            continue;
        const qint64 value = ParamTable::value(record, fields.at(index));
        const auto *line = qobject_cast<const QLineEdit *>(widget);
        if (line && line->isModified())
            typing.insert(index, ParamTable::entryText(fields.at(index), value));
        else
            showValue(widget, fields.at(index), value);
    }

    // Lines beyond the fourth have no editor; an upload sends them back as
    // the device sent them.
    const QStringList lines = ParamTable::streamLines(record);
    if (lines.size() > ParamCodec::StreamEditors)
        qCDebug(lcWindow).noquote() << QStringLiteral("stream num error,%1").arg(lines.size());
    const auto editors = FormGroups::streamEditors(form);
    for (int i = 0; i < ParamCodec::StreamEditors; ++i)
        editors[size_t(i)]->setPlainText(lines.value(i));
    FormGroups::setStreamsEditable(form, record.streamType == 1);

    shownEntries = entries();
    for (auto it = typing.constBegin(); it != typing.constEnd(); ++it)
        shownEntries.insert(it.key(), it.value());
    shownStreams = streamLines();
    acceptedStreams = shownStreams;
    for (auto it = unfinished.entries.constBegin(); it != unfinished.entries.constEnd(); ++it)
        showEntry(fieldWidgets.value(it.key()), it.value());
    if (unfinished.streams) {
        for (int i = 0; i < ParamCodec::StreamEditors; ++i)
            editors[size_t(i)]->setPlainText(unfinished.streams->value(i));
    }
    filling = false;
}

void ParameterEditor::markEdited()
{
    if (filling || !session)
        return;
    if (writer)
        writer(edit());
}

void ParameterEditor::channelChanged(int function)
{
    // Functions count from 1, the boxes from 0. The box is unticked even while the form is being
    // filled, and before markEdited(), so that one edit carries both the channel and its reversal.
    FormGroups::inverseBoxes(form)[size_t(function - 1)]->setChecked(false);
    markEdited();
}

void ParameterEditor::streamTextChanged()
{
    // Every keystroke restarts the wait, so a stream edit is marked once,
    // when the operator has paused.
    if (!filling && session && session->parameters())
        streamEditTimer.start();
}

void ParameterEditor::streamEditSettled()
{
    // Return gets here while the timer still runs; unless stopped, it would mark the same edit a
    // second time.
    streamEditTimer.stop();
    markEdited();
}

void ParameterEditor::streamTypeChanged(int index)
{
    // Index 1 is the stream type whose addresses can be edited, the same test as in
    // showParameters(). The editors follow the type even during filling, when markEdited() does
    // nothing.
    FormGroups::setStreamsEditable(form, index == 1);
    markEdited();
}

void ParameterEditor::markFields(const QStringList &keys)
{
    for (auto it = fieldWidgets.constBegin(); it != fieldWidgets.constEnd(); ++it) {
        QWidget *widget = it.value();
        const bool mark = keys.contains(ParamTable::fields().at(it.key()).key);
        if (mark == marked.contains(widget))
            continue;
        if (mark) {
            // The style's own colours of a selection, not a scheme of ours.
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Base, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::Text, palette.color(QPalette::HighlightedText));
            palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
            widget->setPalette(palette);
            marked.insert(widget);
        } else {
            widget->setPalette(QPalette());
            marked.remove(widget);
        }
    }
}

QString ParameterEditor::namesOf(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys) {
        const ParamTable::Field *field = ParamTable::find(key);
        names << (field ? field->name(translated) : tr(streamTextName));
    }
    return names.join(tr(", "));
}

QString ParameterEditor::problemText(ParamTable::Problem problem, const ParamTable::Field *field)
{
    const QString name = field ? field->name(translated) : tr(streamTextName);
    if (problem == ParamTable::Problem::None)
        return QString();
    const QString text = problemSentence(problem).arg(name);
    // Each arg() fills the lowest place marker left: the name took %1, so low takes %2 and high
    // %3. OutOfRange therefore needs a field, while the other problems can do without one.
    return problem == ParamTable::Problem::OutOfRange ? text.arg(field->low).arg(field->high) : text;
}
