#include "mainwindow.h"


#include "windowlog.h"
#include "devicedata.h"
#include "paramcodec.h"
#include "protocollog.h"
#include "translate.h"
#include "functionavailability.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"

namespace {

const TextPair streamTextCutText{"码流地址过长，已截断为384字节", "Stream text too long, cut to 384 bytes"};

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

void MainWindow::encodeParameterBlock(uchar *payload) const
{
    ParamCodec::encodeParameterBlock(readParameterForm(*ui), payload);
}

int MainWindow::encodeStreamBlock(uchar *payload)
{
    const ParameterForm form = readParameterForm(*ui);
    qCDebug(lcProtocol).noquote() << ParamCodec::streamLogLine(form.streams);
    const ParamCodec::StreamBlock block = ParamCodec::encodeStreamBlock(form, payload);
    if (block.textCut)
        statusBar()->showMessage(streamTextCutText.pick(englishUi));
    return block.length;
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

    if (form.streams.size() <= ParamCodec::StreamEditors) {
        const auto editors = FormGroups::streamEditors(*ui);
        for (int i = 0; i < ParamCodec::StreamEditors; ++i)
            editors[size_t(i)]->setPlainText(i < form.streams.size() ? form.streams.at(i) : QString());
    } else {
        qCDebug(lcWindow).noquote() << mwTr("stream num error,%1").arg(form.streams.size());
    }

    ui->comboBox_StreamType->setCurrentIndex(form.streamType);
    if (device.streamType != 1)
        FormGroups::setStreamsEditable(*ui, false);

    parametersShown = true;
}
