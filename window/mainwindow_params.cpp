#include "mainwindow.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QValidator>

#include "functionavailability.h"
#include "paramcodec.h"
#include "paramtable.h"
#include "windowlog.h"
#include "translate.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"

namespace {

// The widget that shows each parameter field, by its parameter-file key.
// Fields without one (S.BUS functions 14 to 18, the reversal bits above them)
// go back to the controller as it sent them.
QHash<int, QWidget *> fieldWidgets(const Ui::MainWindow &ui)
{
    QHash<int, QWidget *> widgets;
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

void showValue(QWidget *widget, const ParamTable::Field &field, qint64 value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(ParamTable::entryText(field, value));
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        combo->setCurrentIndex(ParamTable::entryIndex(field, value));
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setChecked(ParamTable::entryIndex(field, value) != 0);
}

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
        if (text.isEmpty() || (low < 0 && text == QLatin1String("-")))
            return Intermediate;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok, 10);
        if (!ok || text.startsWith(QLatin1Char('+')) || (value < 0 && low >= 0))
            return Invalid;
        if (value >= low && value <= high)
            return Acceptable;
        // Too many digits can never come back into range.
        const int digits = int(QString::number(qMax(qAbs(low), qAbs(high))).size());
        return text.size() - (value < 0 ? 1 : 0) > digits ? Invalid : Intermediate;
    }

private:
    qint64 low;
    qint64 high;
};

} // namespace

void MainWindow::setupParameterValidators()
{
    // The address validator matches the whole text, as if anchored. \d and
    // \s are ASCII only: the numbers are read as ASCII digits, so a
    // full-width digit typed through an input method must not pass.
    auto *addressValidator = new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("^(\\s*(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\s*\\.){3}\\s*(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$")),
        this);
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    const QHash<int, QWidget *> widgets = fieldWidgets(*ui);
    for (auto it = widgets.constBegin(); it != widgets.constEnd(); ++it) {
        auto *edit = qobject_cast<QLineEdit *>(it.value());
        if (!edit)
            continue;
        const ParamTable::Field &field = fields.at(it.key());
        const bool address = field.kind == ParamTable::Kind::Address || field.kind == ParamTable::Kind::Mask;
        edit->setValidator(address ? static_cast<QValidator *>(addressValidator)
                                   : new RangeValidator(field.low, field.high, edit));
    }
}

QHash<int, QString> MainWindow::formEntries() const
{
    QHash<int, QString> entries;
    const QHash<int, QWidget *> widgets = fieldWidgets(*ui);
    for (auto it = widgets.constBegin(); it != widgets.constEnd(); ++it)
        entries.insert(it.key(), entryOf(it.value()));
    return entries;
}

QStringList MainWindow::streamEditorLines() const
{
    QStringList lines;
    for (QTextEdit *editor : FormGroups::streamEditors(*ui))
        lines.append(editor->toPlainText());
    return lines;
}

ParameterEdit MainWindow::formEdit() const
{
    ParameterEdit edit;
    const QHash<int, QString> entries = formEntries();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (shownEntries.value(it.key()) != it.value())
            edit.entries.insert(it.key(), it.value());
    }
    const QStringList lines = streamEditorLines();
    if (lines != shownStreams)
        edit.streams = lines;
    return edit;
}

void MainWindow::ShowParameterBlock()
{
    if (!session)
        return;
    // An entry that holds no value yet (an address half typed) stays as
    // typed; everything else shows the controller's record with what the
    // operator set on it.
    ParameterEdit unfinished = shownEntries.isEmpty() ? ParameterEdit{} : formEdit();
    for (auto it = unfinished.entries.begin(); it != unfinished.entries.end();)
        it = ParamTable::read(ParamTable::fields().at(it.key()), it.value()).ok() ? unfinished.entries.erase(it)
                                                                                  : std::next(it);
    if (unfinished.streams && ParamTable::readStreams(*unfinished.streams).problem == ParamTable::Problem::None)
        unfinished.streams.reset();
    // The change handlers that the filling sets off must not take it for an
    // operator's edit.
    formFilling = true;

    const DeviceData &device = session->device();
    PushBtnEnableSwitch(device.systemType);
    ui->label_system_type->setText(ParamCodec::modelNumberText(device.systemType));
    ui->label_GimbalModel->setText(FunctionAvailability::modelName(modelTable, device.systemType));
    ui->label_ControllerVertion->setText(ParamCodec::versionText(device.controllerVersion));
    ui->label_GimbalVertion->setText(ParamCodec::versionText(device.gimbalVersion));

    const DeviceData record = session->intended();
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    const QHash<int, QWidget *> widgets = fieldWidgets(*ui);
    // In the table's order: a new channel unticks its reversal box, so the
    // channels come before the boxes.
    for (int index = 0; index < fields.size(); ++index) {
        if (QWidget *widget = widgets.value(index))
            showValue(widget, fields.at(index), ParamTable::value(record, fields.at(index)));
    }

    // Lines beyond the fourth have no editor; an upload sends them back as
    // the device sent them.
    const QStringList lines = ParamTable::streamLines(record);
    if (lines.size() > ParamCodec::StreamEditors)
        qCDebug(lcWindow).noquote() << mwTr("stream num error,%1").arg(lines.size());
    const auto editors = FormGroups::streamEditors(*ui);
    for (int i = 0; i < ParamCodec::StreamEditors; ++i)
        editors[size_t(i)]->setPlainText(lines.value(i));
    FormGroups::setStreamsEditable(*ui, record.streamType == 1);

    shownEntries = formEntries();
    shownStreams = streamEditorLines();
    for (auto it = unfinished.entries.constBegin(); it != unfinished.entries.constEnd(); ++it)
        showEntry(widgets.value(it.key()), it.value());
    if (unfinished.streams) {
        for (int i = 0; i < ParamCodec::StreamEditors; ++i)
            editors[size_t(i)]->setPlainText(unfinished.streams->value(i));
    }
    formFilling = false;
}
