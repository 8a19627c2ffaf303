#include "mainwindow.h"

#include <QStatusBar>

#include "windowlog.h"
#include "devicedata.h"
#include "paramcodec.h"
#include "paramfile.h"
#include "transfer.h"
#include "protocollog.h"
#include "translate.h"
#include "functionavailability.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"

namespace {

const TextPair streamTextCutText{"码流地址过长，已截断为384字节", "Stream text too long, cut to 384 bytes"};
const TextPair incompleteText{"%1 不完整，参数暂不上传", "%1 is incomplete, parameters not uploaded yet"};
const TextPair verifiedText{"参数已保存并校验", "Parameters stored and verified"};
const TextPair notStoredText{"控制器未保存：%1", "Controller did not store: %1"};

// The service page labels its fields "Service1", "服务2", "端口S", "D" and
// "IP" in either language; messages name them in full.
struct ServiceField
{
    const char *suffix;
    TextPair name; // %1: the service's number
};
constexpr ServiceField serviceFields[] = {
    {"_type", {"服务%1类型", "Service %1 type"}},
    {"_source_port", {"服务%1源端口", "Service %1 source port"}},
    {"_destination", {"服务%1目的IP", "Service %1 destination IP"}},
    {"_destination_port", {"服务%1目的端口", "Service %1 destination port"}},
};

// The name of a field of the parameter record (a parameter-file key) in
// messages: the form's captions as the current language shows them.
QString fieldCaption(const Ui::MainWindow &ui, const QString &key, bool english)
{
    const auto words = [](const QStringList &parts) { return parts.join(QLatin1Char(' ')); };
    if (key.startsWith(QLatin1String("service"))) {
        for (const ServiceField &field : serviceFields) {
            if (key.mid(8) == QLatin1String(field.suffix))
                return field.name.pick(english).arg(key.mid(7, 1));
        }
    }
    const QString sbus = ui.groupBox_Param_13->title();
    const QString function = key.section(QLatin1Char('_'), 0, 0).mid(8); // "function<k>_..."
    const QHash<QString, QString> captions{
        {QStringLiteral("gnss_mounting"), words({ui.label_167->text(), ui.label_138->text()})},
        {QStringLiteral("gnss_offset_x"), words({ui.label_167->text(), ui.label_168->text()})},
        {QStringLiteral("gnss_offset_y"), words({ui.label_167->text(), ui.label_169->text()})},
        {QStringLiteral("gnss_offset_z"), words({ui.label_167->text(), ui.label_170->text()})},
        {QStringLiteral("imu_mounting"), words({ui.label_166->text(), ui.label_138->text()})},
        {QStringLiteral("imu_offset_x"), words({ui.label_166->text(), ui.label_168->text()})},
        {QStringLiteral("imu_offset_y"), words({ui.label_166->text(), ui.label_169->text()})},
        {QStringLiteral("imu_offset_z"), words({ui.label_166->text(), ui.label_170->text()})},
        {QStringLiteral("function%1_channel").arg(function), words({sbus, function})},
        {QStringLiteral("function%1_reversed").arg(function), words({sbus, function, ui.label_185->text()})},
        {QStringLiteral("other_reversal_bits"), words({sbus, ui.label_185->text()})},
        {QStringLiteral("dhcp"), ui.radioButton_DHCPFlag->text()},
        {QStringLiteral("address"), ui.label_111->text()},
        {QStringLiteral("subnet_mask"), ui.label_172->text()},
        {QStringLiteral("gateway"), ui.label_165->text()},
        {QStringLiteral("camera_address"), ui.label_113->text()},
        {QStringLiteral("stream_type"), ui.label_114->text()},
        {QStringLiteral("stream1"), ui.label_200->text()},
        {QStringLiteral("stream2"), ui.label_201->text()},
        {QStringLiteral("stream3"), ui.label_202->text()},
        {QStringLiteral("stream4"), ui.label_203->text()},
    };
    if (captions.contains(key))
        return captions.value(key);
    // Lines beyond the fourth have no editor of their own.
    if (key.startsWith(QLatin1String("stream")))
        return words({ui.label_114->text(), key.mid(6)});
    return key;
}

// The entries an upload reads as addresses or ports, with their record keys.
struct NumberEntry
{
    QLineEdit *edit;
    const char *key;
    bool address;
};

std::array<NumberEntry, 10> numberEntries(const Ui::MainWindow &ui)
{
    return {{{ui.lineEdit_SelfIP, "address", true},
             {ui.lineEdit_SubnetMask, "subnet_mask", true},
             {ui.lineEdit_GatewayIP, "gateway", true},
             {ui.lineEdit_DestIP1, "service1_destination", true},
             {ui.lineEdit_DestIP2, "service2_destination", true},
             {ui.lineEdit_CameraIP, "camera_address", true},
             {ui.lineEdit_SourcePort1, "service1_source_port", false},
             {ui.lineEdit_DestPort1, "service1_destination_port", false},
             {ui.lineEdit_SourcePort2, "service2_source_port", false},
             {ui.lineEdit_DestPort2, "service2_destination_port", false}}};
}

ParameterForm readParameterForm(const Ui::MainWindow &ui)
{
    ParameterForm form;
    form.gpsInstallation = ui.comboBox_gpsinstallation->currentIndex();
    form.gpsOffset = {ui.lineEdit_gpsdist_x->text(), ui.lineEdit_gpsdist_y->text(), ui.lineEdit_gpsdist_z->text()};
    form.imuInstallation = ui.comboBox_imuinstallation->currentIndex();
    form.imuOffset = {ui.lineEdit_imudist_x->text(), ui.lineEdit_imudist_y->text(), ui.lineEdit_imudist_z->text()};
    const auto maps = FormGroups::sbusMaps(ui);
    const auto inverse = FormGroups::inverseBoxes(ui);
    for (size_t k = 0; k < maps.size(); ++k) {
        form.sbusMap[k] = maps[k]->currentIndex();
        form.sbusInverse[k] = inverse[k]->checkState() != Qt::Unchecked;
    }
    form.dhcpEnabled = ui.radioButton_DHCPFlag->isChecked();
    form.selfIp = ui.lineEdit_SelfIP->text();
    form.subnetMask = ui.lineEdit_SubnetMask->text();
    form.gatewayIp = ui.lineEdit_GatewayIP->text();
    form.serviceType1 = ui.comboBox_ServiceType1->currentIndex();
    form.serviceType2 = ui.comboBox_ServiceType2->currentIndex();
    form.destIp1 = ui.lineEdit_DestIP1->text();
    form.destIp2 = ui.lineEdit_DestIP2->text();
    form.sourcePort1 = ui.lineEdit_SourcePort1->text();
    form.sourcePort2 = ui.lineEdit_SourcePort2->text();
    form.destPort1 = ui.lineEdit_DestPort1->text();
    form.destPort2 = ui.lineEdit_DestPort2->text();
    form.cameraIp = ui.lineEdit_CameraIP->text();
    form.streamType = ui.comboBox_StreamType->currentIndex();
    for (QTextEdit *editor : FormGroups::streamEditors(ui))
        form.streams.append(editor->toPlainText());
    return form;
}

} // namespace

void MainWindow::fixUploadValues()
{
    const ParameterForm form = readParameterForm(*ui);
    // Without a form filled from a controller there is no record to start
    // from: the form is all there is.
    lastUpload = shownForm ? ParamCodec::uploadRecord(form, *shownForm, shownRecord) : ParamCodec::recordFromForm(form);
    lastUploadStreams = form.streams;
    editedDuringUpload = false;
    // The sequence tells it with its final message; a lone upload has none.
    if (lastUpload.textCut && uploadFlashAndDownloadStep != FlashSequence::UploadDue)
        statusBar()->showMessage(streamTextCutText.pick(englishUi));
}

void MainWindow::encodeParameterBlock(uchar *payload)
{
    ParamCodec::writeParameterBlock(lastUpload.record, payload);
}

int MainWindow::encodeStreamBlock(uchar *payload)
{
    qCDebug(lcProtocol).noquote() << ParamCodec::streamLogLine(lastUploadStreams);
    return ParamCodec::writeStreamBlock(lastUpload.record, payload);
}

QString MainWindow::incompleteEntryText() const
{
    for (const NumberEntry &entry : numberEntries(*ui)) {
        const bool whole = entry.address ? entry.edit->hasAcceptableInput() : !entry.edit->text().trimmed().isEmpty();
        if (!whole)
            return incompleteText.pick(englishUi).arg(fieldCaption(*ui, QLatin1String(entry.key), englishUi));
    }
    return QString();
}

void MainWindow::reportStoredParameters()
{
    const QList<ParamFile::Difference> differences = ParamFile::differences(*deviceData, lastUpload.record);
    QStringList names;
    for (const ParamFile::Difference &difference : differences)
        names << fieldCaption(*ui, difference.field, englishUi);
    QString text = differences.isEmpty() ? verifiedText.pick(englishUi)
                                         : notStoredText.pick(englishUi).arg(names.join(QStringLiteral(", ")));
    if (lastUpload.textCut)
        text += QStringLiteral("; ") + streamTextCutText.pick(englishUi);
    statusBar()->showMessage(text);
    QString line = text;
    for (const ParamFile::Difference &difference : differences)
        line += QStringLiteral("; %1: %2 / %3").arg(difference.field, difference.controllerValue, difference.fileValue);
    qCDebug(lcWindow).noquote() << line;
}

void MainWindow::ShowParameterBlock()
{
    // The change handlers that the filling sets off must not take it for an
    // operator's edit.
    parametersShown = false;

    const DeviceData &device = *deviceData;
    PushBtnEnableSwitch(device.systemType);

    ui->label_system_type->setText(ParamCodec::modelNumberText(device.systemType));
    ui->label_GimbalModel->setText(FunctionAvailability::modelName(*modelTable, device.systemType));
    ui->label_ControllerVertion->setText(ParamCodec::versionText(device.controllerVersion));
    ui->label_GimbalVertion->setText(ParamCodec::versionText(device.gimbalVersion));

    const ParameterForm form = ParamCodec::formFromDevice(device);
    ui->comboBox_imuinstallation->setCurrentIndex(form.imuInstallation);
    ui->lineEdit_imudist_x->setText(form.imuOffset[0]);
    ui->lineEdit_imudist_y->setText(form.imuOffset[1]);
    ui->lineEdit_imudist_z->setText(form.imuOffset[2]);
    ui->comboBox_gpsinstallation->setCurrentIndex(form.gpsInstallation);
    ui->lineEdit_gpsdist_x->setText(form.gpsOffset[0]);
    ui->lineEdit_gpsdist_y->setText(form.gpsOffset[1]);
    ui->lineEdit_gpsdist_z->setText(form.gpsOffset[2]);

    // A new channel unticks its reversal box, so the maps come first.
    const auto maps = FormGroups::sbusMaps(*ui);
    for (size_t k = 0; k < maps.size(); ++k)
        maps[k]->setCurrentIndex(form.sbusMap[k]);
    const auto inverse = FormGroups::inverseBoxes(*ui);
    for (size_t k = 0; k < inverse.size(); ++k)
        inverse[k]->setChecked(form.sbusInverse[k]);

    ui->radioButton_DHCPFlag->setChecked(form.dhcpEnabled);

    ui->lineEdit_SelfIP->setText(form.selfIp);
    ui->lineEdit_SubnetMask->setText(form.subnetMask);
    ui->lineEdit_GatewayIP->setText(form.gatewayIp);
    ui->comboBox_ServiceType1->setCurrentIndex(form.serviceType1);
    ui->comboBox_ServiceType2->setCurrentIndex(form.serviceType2);
    ui->lineEdit_DestIP1->setText(form.destIp1);
    ui->lineEdit_DestIP2->setText(form.destIp2);
    ui->lineEdit_SourcePort1->setText(form.sourcePort1);
    ui->lineEdit_SourcePort2->setText(form.sourcePort2);
    ui->lineEdit_DestPort1->setText(form.destPort1);
    ui->lineEdit_DestPort2->setText(form.destPort2);
    ui->lineEdit_CameraIP->setText(form.cameraIp);

    // Lines beyond the fourth have no editor; an upload sends them back as
    // the device sent them.
    if (form.streams.size() > ParamCodec::StreamEditors)
        qCDebug(lcWindow).noquote() << mwTr("stream num error,%1").arg(form.streams.size());
    const auto editors = FormGroups::streamEditors(*ui);
    for (int i = 0; i < ParamCodec::StreamEditors; ++i)
        editors[size_t(i)]->setPlainText(form.streams.value(i));

    ui->comboBox_StreamType->setCurrentIndex(form.streamType);
    if (device.streamType != 1)
        FormGroups::setStreamsEditable(*ui, false);

    shownForm = readParameterForm(*ui);
    shownRecord = device;
    parametersShown = true;
}
