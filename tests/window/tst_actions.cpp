// The operator's buttons, sliders and parameter widgets: what they record
// for the scheduler and when they mark the parameters as edited.

#include <QStatusBar>
#include <QtTest>

#include "frame.h"
#include "paramtestsupport.h"

namespace {

QByteArray commandBytes(const CommandItem &item)
{
    return QByteArray(reinterpret_cast<const char *>(item.params.data()), int(item.params.size()));
}

// A message 4 item's 16 parameter bytes from the given leading bytes.
QByteArray command(const QByteArray &leading)
{
    return leading + QByteArray(16 - leading.size(), '\0');
}

} // namespace

class TestActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkingDir> scratch;
    std::unique_ptr<MainWindow> window;

    Ui::MainWindow &ui() { return Access::ui(*window); }
    DeviceData &device() { return Access::device(*window); }
    CommandQueue &queue() { return Access::queue(*window); }
    quint8 &uploadStep() { return Access::uploadStep(*window); }

    void invoke(const char *slot) { QVERIFY(QMetaObject::invokeMethod(window.get(), slot)); }
    // The controller's echo of an uploaded message, as the receiver hands it over.
    void echo(quint16 msgId, const QByteArray &payload)
    {
        const QByteArray frame = buildFrame(LinkForm::Serial, 1, msgId,
                                            reinterpret_cast<const uchar *>(payload.constData()),
                                            quint16(payload.size()));
        QVERIFY(QMetaObject::invokeMethod(window.get(), "RecvPkgDeal", Q_ARG(QByteArray, frame)));
    }

private slots:
    void initTestCase() { scratch = std::make_unique<ScratchWorkingDir>(); }
    void cleanupTestCase() { scratch.reset(); }
    void init() { window = std::make_unique<TestWindow>(); }
    void cleanup() { window.reset(); }

    void requestButtons_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<int>("code");
        const QList<QPair<QByteArray, int>> rows = {
            {"CmdOperation1", 1},   {"CmdOperation2", 2},    {"CmdOperation3", 3},    {"CmdOperation4", 4},
            {"CmdOperation5", 5},   {"CmdOperation6", 6},    {"CmdOperation12", 10},  {"UpParamALL", 200},
            {"DownParamALL", 201},  {"SaveParam", 202},      {"ChipReset", 203},      {"CalibSystem", 204},
            {"CalibMag", 205},      {"ControlRun", 207},     {"ControlStop", 208},    {"CalibGimbalGyro", 209},
            {"ResetParam", 210},
        };
        for (const auto &row : rows)
            QTest::newRow(row.first.constData()) << row.first << row.second;
    }
    void requestButtons()
    {
        QFETCH(QByteArray, slot);
        QFETCH(int, code);
        // Upload and save need whole addresses: the form shows a controller's.
        Access::showParameterBlock(*window);
        device().operationStep = TransferStep::Finished;
        queue().append(CommandItem::request(MsgId::GimbalState));
        invoke(slot.constData());
        QCOMPARE(int(device().pendingOperation), code);
        QCOMPARE(int(device().operationStep), int(TransferStep::Requested));
        // The scheduler replaces the queue on its next run; the click does not.
        QCOMPARE(queue().size(), 1);
        QCOMPARE(int(device().commandSequence), 0);
    }

    void fileButtonsDoNothing()
    {
        device().pendingOperation = 3;
        invoke("LoadParamFromFile");
        invoke("SaveParamToFile");
        QCOMPARE(int(device().pendingOperation), 3);
    }

    void secondRequestOfATickWins()
    {
        invoke("CmdOperation1");
        invoke("DownParamALL");
        QCOMPARE(int(device().pendingOperation), int(Operation::Download));
        QCOMPARE(int(device().operationStep), int(TransferStep::Requested));
    }

    void queuedButtons_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("params"); // sequence byte given as 00
        QTest::newRow("lock") << QByteArray("CmdOperation7") << 7 << QByteArray::fromHex("070001");
        QTest::newRow("follow") << QByteArray("CmdOperation8") << 7 << QByteArray::fromHex("070000");
        QTest::newRow("look down") << QByteArray("CmdOperation9") << 7 << QByteArray::fromHex("070002");
        QTest::newRow("gaze") << QByteArray("CmdOperation11") << 7 << QByteArray::fromHex("070004");
        QTest::newRow("zoom in") << QByteArray("CmdOperation13") << 9 << QByteArray::fromHex("0900000100");
        QTest::newRow("zoom stop") << QByteArray("CmdOperation14") << 9 << QByteArray::fromHex("0900000000");
        QTest::newRow("zoom out") << QByteArray("CmdOperation15") << 9 << QByteArray::fromHex("090000ffff");
        QTest::newRow("centre") << QByteArray("CmdOperation16") << 16 << QByteArray::fromHex("100007");
    }
    void queuedButtons()
    {
        QFETCH(QByteArray, slot);
        QFETCH(int, operation);
        QFETCH(QByteArray, params);
        device().commandSequence = 41;
        queue() = {CommandItem::request(MsgId::DeviceInfo), CommandItem::request(MsgId::ParameterBlock)};
        invoke(slot.constData());
        QCOMPARE(int(device().pendingOperation), operation);
        QCOMPARE(int(device().operationStep), int(TransferStep::Queued));
        QCOMPARE(queue().size(), 1);
        QCOMPARE(queue().first().msgId, quint16(MsgId::Command));
        params[1] = char(41);
        QCOMPARE(commandBytes(queue().first()), command(params));
        QCOMPARE(int(device().commandSequence), 42);
    }

    void trackQueuesTwoCommands()
    {
        device().commandSequence = 255;
        invoke("CmdOperation10");
        QCOMPARE(int(device().pendingOperation), 17);
        QCOMPARE(int(device().operationStep), int(TransferStep::Queued));
        QCOMPARE(queue().size(), 2);
        QCOMPARE(commandBytes(queue().at(0)), command(QByteArray::fromHex("07ff03")));
        QCOMPARE(commandBytes(queue().at(1)), command(QByteArray::fromHex("11002e2d36370200")));
        QCOMPARE(int(device().commandSequence), 1);
    }

    void absoluteZoomSlider()
    {
        QTest::ignoreMessage(QtDebugMsg, "slidder value change {2500}");
        ui().horizontalSlider_ZoomValue->setValue(2500);
        QCOMPARE(int(device().pendingOperation), 9);
        QCOMPARE(queue().size(), 1);
        QCOMPARE(commandBytes(queue().first()), command(QByteArray::fromHex("0900" "03c409")));
    }

    void zoomControlSlider()
    {
        QTest::ignoreMessage(QtDebugMsg, "Zoom value: 40");
        ui().verticalSlider_zoom->setValue(40);
        QCOMPARE(commandBytes(queue().first()), command(QByteArray::fromHex("0900" "000100")));
        QTest::ignoreMessage(QtDebugMsg, "Zoom value: -7");
        ui().verticalSlider_zoom->setValue(-7);
        QCOMPARE(queue().size(), 1);
        QCOMPARE(commandBytes(queue().first()), command(QByteArray::fromHex("0901" "00ffff")));

        QTest::ignoreMessage(QtDebugMsg, "Zoom value: 0");
        invoke("sliderZoomReleased");
        QCOMPARE(ui().verticalSlider_zoom->value(), 0);
        QCOMPARE(queue().size(), 1);
        QCOMPARE(commandBytes(queue().first()), command(QByteArray::fromHex("0902" "000000")));
    }

    void steeringSliders()
    {
        QTimer &timer = Access::systemTimer(*window);
        ui().horizontalSlider_PitchControlValue->setValue(-300);
        ui().horizontalSlider_HeadingControlValue->setValue(900);

        invoke("sliderPitchControlPressed");
        QCOMPARE(int(device().pitchControlActive), 1);
        QCOMPARE(timer.interval(), 20);
        invoke("sliderHeadingControlPressed");
        QCOMPARE(int(device().headingControlActive), 1);
        QCOMPARE(timer.interval(), 20);
        invoke("sliderHeadingControlReleased");
        QCOMPARE(int(device().headingControlActive), 0);
        QCOMPARE(ui().horizontalSlider_HeadingControlValue->value(), 0);
        // Back at 50 ms although the pitch slider is still held.
        QCOMPARE(int(device().pitchControlActive), 1);
        QCOMPARE(timer.interval(), 50);
        QVERIFY(timer.isActive());

        invoke("sliderPitchControlReleased");
        QCOMPARE(int(device().pitchControlActive), 0);
        QCOMPARE(ui().horizontalSlider_PitchControlValue->value(), 0);
        QCOMPARE(timer.interval(), 50);
    }

    void sbusMapChangeUnticksItsBox_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("stepAfter");
        QTest::newRow("parameters shown") << true << int(FlashSequence::UploadDue);
        QTest::newRow("before the first download") << false << int(FlashSequence::Idle);
    }
    void sbusMapChangeUnticksItsBox()
    {
        QFETCH(bool, shown);
        QFETCH(int, stepAfter);
        ui().comboBox_sbus_map5->setCurrentIndex(3);
        ui().checkBox_Inverse_5->setChecked(true);
        ui().checkBox_Inverse_6->setChecked(true);
        Access::parametersShown(*window) = shown;
        uploadStep() = FlashSequence::Idle;

        ui().comboBox_sbus_map5->setCurrentIndex(0);
        QVERIFY(!ui().checkBox_Inverse_5->isChecked());
        QVERIFY(ui().checkBox_Inverse_6->isChecked());
        QCOMPARE(int(uploadStep()), stepAfter);
    }

    void editsMarkOnlyWhileShown_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::newRow("inversion box") << QByteArray("CheckBoxStateChanged(int)");
        QTest::newRow("address") << QByteArray("LineEditFinished()");
        QTest::newRow("stream type") << QByteArray("StreamTypeChanged(int)");
        QTest::newRow("stream edit settled") << QByteArray("TextEditTimerTimeout()");
    }
    void editsMarkOnlyWhileShown()
    {
        QFETCH(QByteArray, slot);
        const QByteArray name = slot.left(slot.indexOf('('));
        const bool withArgument = slot.contains("int");
        auto run = [&] {
            if (withArgument)
                QMetaObject::invokeMethod(window.get(), name.constData(), Q_ARG(int, 0));
            else
                QMetaObject::invokeMethod(window.get(), name.constData());
        };
        uploadStep() = FlashSequence::Idle;
        run();
        QCOMPARE(int(uploadStep()), int(FlashSequence::Idle));
        Access::parametersShown(*window) = true;
        uploadStep() = FlashSequence::DownloadDue;
        run();
        QCOMPARE(int(uploadStep()), int(FlashSequence::UploadDue));
    }

    void settingsWithoutMarkKeepTheSequence()
    {
        Access::parametersShown(*window) = true;
        uploadStep() = FlashSequence::Idle;
        ui().comboBox_imuinstallation->setCurrentIndex(4);
        ui().comboBox_gpsinstallation->setCurrentIndex(-1);
        ui().lineEdit_DestIP2->setText(QStringLiteral("1.2.3.4"));
        QMetaObject::invokeMethod(window.get(), "ServiceTypeChanged", Q_ARG(int, 2));
        QCOMPARE(int(uploadStep()), int(FlashSequence::Idle));
    }

    void streamEditMarksOnceAfterTheLastKey()
    {
        QTimer &timer = Access::textEditTimer(*window);
        QVERIFY(timer.isSingleShot());
        QCOMPARE(timer.interval(), 3000);

        ui().textEdit_Stream2->setPlainText(QStringLiteral("r"));
        QVERIFY(!timer.isActive());

        Access::parametersShown(*window) = true;
        uploadStep() = FlashSequence::Idle;
        ui().textEdit_Stream2->setPlainText(QStringLiteral("rt"));
        QVERIFY(timer.isActive());
        // Longer than the slack a coarse timer may add to its 3 s.
        QTest::qWait(400);
        const int remainingBefore = timer.remainingTime();
        ui().textEdit_Stream2->setPlainText(QStringLiteral("rts"));
        QVERIFY(timer.remainingTime() > remainingBefore);
        QCOMPARE(int(uploadStep()), int(FlashSequence::Idle));

        // The wait ends: one mark, and nothing left to mark again.
        timer.stop();
        invoke("TextEditTimerTimeout");
        QCOMPARE(int(uploadStep()), int(FlashSequence::UploadDue));
        QVERIFY(!timer.isActive());
    }

    void streamTypeSwitchesEditing()
    {
        QMetaObject::invokeMethod(window.get(), "StreamTypeChanged", Q_ARG(int, 1));
        QCOMPARE(ui().textEdit_Stream3->textInteractionFlags(), Qt::TextEditorInteraction);
        QVERIFY(!ui().textEdit_Stream3->isReadOnly());
        QMetaObject::invokeMethod(window.get(), "StreamTypeChanged", Q_ARG(int, 0));
        QCOMPARE(ui().textEdit_Stream3->textInteractionFlags(), Qt::TextBrowserInteraction);
        QVERIFY(ui().textEdit_Stream1->isReadOnly());
    }

    void dhcpFlag()
    {
        Access::parametersShown(*window) = true;
        uploadStep() = FlashSequence::Idle;
        QTest::ignoreMessage(QtDebugMsg, "dhcp checked");
        QMetaObject::invokeMethod(window.get(), "DHCPFlag_Changed", Q_ARG(bool, true));
        QCOMPARE(int(device().dhcpEnabled), 1);
        QVERIFY(!ui().lineEdit_SelfIP->isEnabled());
        QVERIFY(!ui().lineEdit_SubnetMask->isEnabled());
        QVERIFY(!ui().lineEdit_GatewayIP->isEnabled());
        QVERIFY(ui().lineEdit_DestIP1->isEnabled());

        QTest::ignoreMessage(QtDebugMsg, "dhcp unchecked");
        QMetaObject::invokeMethod(window.get(), "DHCPFlag_Changed", Q_ARG(bool, false));
        QCOMPARE(int(device().dhcpEnabled), 0);
        QVERIFY(ui().lineEdit_SelfIP->isEnabled());
        QCOMPARE(int(uploadStep()), int(FlashSequence::Idle));
    }

    void resetParam_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("stepAfter");
        QTest::newRow("parameters shown") << true << int(FlashSequence::DownloadDue);
        QTest::newRow("nothing shown yet") << false << int(FlashSequence::Idle);
    }
    void resetParam()
    {
        QFETCH(bool, shown);
        QFETCH(int, stepAfter);
        Access::parametersShown(*window) = shown;
        invoke("ResetParam");
        QCOMPARE(int(device().pendingOperation), 0xD2);
        QCOMPARE(int(device().operationStep), 0);
        QCOMPARE(int(uploadStep()), stepAfter);
    }

    void tabChangeForgetsTheDevice()
    {
        DeviceData &data = device();
        data.frameSequence = 900;
        data.commandSequence = 17;
        data.missedReplies = 19;
        data.systemType = 3;
        data.gimbalPitch = 12.5f;
        data.sbusChannels[4] = -800;
        data.streamText[0] = 'r';
        data.pendingOperation = 7;
        data.operationStep = 1;
        queue().append(CommandItem::request(MsgId::GimbalState));

        QMetaObject::invokeMethod(window.get(), "TabWidgetChanged", Q_ARG(int, 1));
        QCOMPARE(int(data.frameSequence), 0);
        QCOMPARE(int(data.commandSequence), 0);
        QCOMPARE(int(data.missedReplies), 0);
        QCOMPARE(int(data.systemType), 0);
        QCOMPARE(data.gimbalPitch, 0.0f);
        QCOMPARE(int(data.sbusChannels[4]), 0);
        QCOMPARE(data.streamText[0], '\0');
        QCOMPARE(int(data.pendingOperation), int(Operation::Download));
        QCOMPARE(int(data.operationStep), int(TransferStep::Requested));
        QCOMPARE(queue().size(), 1);
    }

    // An edit meant for the previous controller never reaches the new one.
    void tabChangeDropsThePendingEdit()
    {
        Access::showParameterBlock(*window);
        ui().textEdit_Stream1->setPlainText(QStringLiteral("rtsp://typing"));
        QVERIFY(Access::textEditTimer(*window).isActive());
        invoke("TextEditTimerTimeout");
        Access::textEditTimer(*window).start();
        QCOMPARE(int(uploadStep()), int(FlashSequence::UploadDue));

        QMetaObject::invokeMethod(window.get(), "TabWidgetChanged", Q_ARG(int, 1));
        QCOMPARE(int(uploadStep()), int(FlashSequence::Idle));
        QVERIFY(!Access::textEditTimer(*window).isActive());
        QVERIFY(!Access::parametersShown(*window));
        // Until the new controller's values are shown, edits mark nothing.
        invoke("LineEditFinished");
        QCOMPARE(int(uploadStep()), int(FlashSequence::Idle));
    }

    // While an address or port entry cannot be read as one, nothing is
    // written: the edit waits and goes out once the entry is whole.
    void incompleteEntryHoldsTheUpload_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("status");
        QTest::newRow("empty address") << "lineEdit_SelfIP" << "" << true
                                       << "Controller IP is incomplete, parameters not uploaded yet";
        QTest::newRow("partial address") << "lineEdit_GatewayIP" << "192.168." << false << "默认网关 不完整，参数暂不上传";
        QTest::newRow("partial mask") << "lineEdit_SubnetMask" << "255.255" << true
                                      << "Subnet Mask is incomplete, parameters not uploaded yet";
        QTest::newRow("service page address") << "lineEdit_DestIP2" << "10.0" << true
                                              << "Service 2 destination IP is incomplete, parameters not uploaded yet";
        QTest::newRow("empty port") << "lineEdit_DestPort1" << "" << true
                                    << "Service 1 destination port is incomplete, parameters not uploaded yet";
        QTest::newRow("empty service port, Chinese") << "lineEdit_SourcePort2" << "" << false
                                                     << "服务2源端口 不完整，参数暂不上传";
    }
    void incompleteEntryHoldsTheUpload()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(bool, english);
        QFETCH(QString, status);
        Access::englishUi(*window) = english;
        Access::applyLanguage(*window, english);
        Access::showParameterBlock(*window);
        auto *edit = window->findChild<QLineEdit *>(entry);
        const QString whole = edit->text();
        edit->setText(text);
        invoke("LineEditFinished");
        QCOMPARE(int(uploadStep()), int(FlashSequence::UploadDue));

        // Neither the sequence nor the buttons start a write.
        device().pendingOperation = Operation::None;
        invoke("DataSend");
        QCOMPARE(window->statusBar()->currentMessage(), status);
        QCOMPARE(int(device().pendingOperation), int(Operation::None));
        QCOMPARE(int(uploadStep()), int(FlashSequence::UploadDue));
        invoke("UpParamALL");
        invoke("SaveParam");
        QCOMPARE(int(device().pendingOperation), int(Operation::None));

        // Whole again: the pending edit goes out.
        edit->setText(whole);
        queue().clear();
        invoke("DataSend");
        QCOMPARE(int(device().pendingOperation), int(Operation::Upload));
    }

    // An upload's values are fixed when it is queued, and only whole ones:
    // what the operator types while its frames are retransmitted does not
    // go out with them, and an entry made incomplete between the request and
    // the queueing holds the upload.
    void uploadKeepsTheValuesItWasQueuedWith()
    {
        Access::englishUi(*window) = true;
        Access::applyLanguage(*window, true);
        Access::showParameterBlock(*window);
        const DeviceData before = device();
        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
        invoke("LineEditFinished");
        queue().clear();
        invoke("DataSend");
        QCOMPARE(int(device().pendingOperation), int(Operation::Upload));

        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168."));
        invoke("DataSend");
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("Controller IP is incomplete, parameters not uploaded yet"));
        QCOMPARE(int(device().operationStep), int(TransferStep::Requested));

        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.78"));
        invoke("DataSend");
        QCOMPARE(int(device().operationStep), int(TransferStep::Queued));
        QCOMPARE(queue().first().msgId, quint16(MsgId::ParameterBlock));

        // Typing on while the upload waits for its echo.
        ui().lineEdit_SelfIP->setText(QStringLiteral("10."));
        ui().lineEdit_DestPort1->clear();
        ui().lineEdit_GatewayIP->setText(QStringLiteral("10.1.1.1"));
        invoke("DataSend");
        QByteArray payload(ParamCodec::ParameterBlockSize, '\0');
        Access::encodeQueuedParameterBlock(*window, reinterpret_cast<uchar *>(payload.data()));
        DeviceData sent;
        ParamCodec::readParameterBlock(reinterpret_cast<const uchar *>(payload.constData()), sent);
        const auto octets = [](const quint8 *address) { return QByteArray(reinterpret_cast<const char *>(address), 4); };
        QCOMPARE(octets(sent.selfIp), QByteArray::fromHex("c0a8904e")); // 192.168.144.78
        QCOMPARE(octets(sent.gatewayIp), octets(before.gatewayIp));
        QCOMPARE(sent.destPort1, before.destPort1);
    }

    // An edit made while an upload is on its way is not lost when that
    // upload's echo comes back: the form keeps it and it is uploaded next,
    // together with the first edit.
    void editDuringUploadIsUploadedNext()
    {
        Access::showParameterBlock(*window);
        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.78"));
        invoke("LineEditFinished");
        queue().clear();
        invoke("DataSend");
        invoke("DataSend");
        QCOMPARE(int(device().operationStep), int(TransferStep::Queued));

        ui().lineEdit_GatewayIP->setText(QStringLiteral("10.1.1.1"));
        invoke("LineEditFinished");
        QByteArray block(ParamCodec::ParameterBlockSize, '\0');
        Access::encodeQueuedParameterBlock(*window, reinterpret_cast<uchar *>(block.data()));
        QByteArray stream(ParamCodec::StreamBlockMaxSize, '\0');
        stream.truncate(ParamCodec::writeStreamBlock(device(), reinterpret_cast<uchar *>(stream.data())));
        echo(MsgId::ParameterBlock, block);
        echo(MsgId::StreamBlock, stream);
        QCOMPARE(int(device().operationStep), int(TransferStep::Finished));

        QCOMPARE(int(uploadStep()), int(FlashSequence::UploadDue));
        QCOMPARE(ui().lineEdit_GatewayIP->text(), QStringLiteral("10.1.1.1"));
        queue().clear();
        invoke("DataSend");
        invoke("DataSend");
        Access::encodeQueuedParameterBlock(*window, reinterpret_cast<uchar *>(block.data()));
        DeviceData sent;
        ParamCodec::readParameterBlock(reinterpret_cast<const uchar *>(block.constData()), sent);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.selfIp), 4), QByteArray::fromHex("c0a8904e"));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.gatewayIp), 4), QByteArray::fromHex("0a010101"));
    }

    // Message 0 brings the controller's current address (a DHCP lease,
    // say) into the device record; an upload still sends the address the
    // form was filled with, which the operator did not change.
    void uploadStartsFromTheShownRecord()
    {
        const quint8 configured[4] = {192, 168, 1, 20};
        std::copy(configured, configured + 4, device().selfIp);
        Access::showParameterBlock(*window);
        QByteArray info(38, '\0');
        info.replace(33, 4, QByteArray::fromHex("0a000063")); // 10.0.0.99
        echo(MsgId::DeviceInfo, info);
        QCOMPARE(device().selfIp[0], quint8(10));

        ui().lineEdit_GatewayIP->setText(QStringLiteral("192.168.1.254"));
        const QByteArray block = encodedParameterBlock(*window);
        DeviceData sent;
        ParamCodec::readParameterBlock(reinterpret_cast<const uchar *>(block.constData()), sent);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(sent.selfIp), 4), QByteArray::fromHex("c0a80114"));
        QCOMPARE(sent.gatewayIp[3], quint8(254));
    }

    // New texts on the stream-type items are no choice of the operator's.
    void languageSwitchMarksNoEdit()
    {
        Access::showParameterBlock(*window);
        ui().comboBox_StreamType->setCurrentIndex(1);
        uploadStep() = FlashSequence::Idle;
        invoke("LanguageSwitch");
        invoke("LanguageSwitch");
        QCOMPARE(int(uploadStep()), int(FlashSequence::Idle));
        QCOMPARE(ui().comboBox_StreamType->currentIndex(), 1);
    }
};

QTEST_MAIN(TestActions)

#include "tst_actions.moc"
