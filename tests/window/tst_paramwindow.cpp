// The parameter block between the window's form and the payloads of
// messages 20 and 21, and the command buttons each gimbal model enables.

#include <QtTest>
#include <cstring>

#include "paramtestsupport.h"
#include "frame.h"
#include "paramcodec.h"

Q_DECLARE_METATYPE(DeviceData)

class TestParamWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkingDir> scratch;
    std::unique_ptr<MainWindow> window;

    Ui::MainWindow &ui() { return Access::ui(*window); }
    DeviceData &device() { return Access::device(*window); }

    void show(const DeviceData &data)
    {
        device() = data;
        Access::showParameterBlock(*window);
    }

    QList<int> enabledModelButtons()
    {
        QList<int> enabled;
        for (int n = 1; n <= 16; ++n) {
            // The service pages are disabled as a whole; what counts is the
            // button's own state.
            const auto *button = window->findChild<QPushButton *>(QStringLiteral("pushButton_CmdOperation_%1").arg(n));
            if (button->isEnabledTo(ui().tabWidget_2))
                enabled.append(n);
        }
        return enabled;
    }

    // Hands the device's answer to RecvPkgDeal as the receiver would.
    void receive(quint16 msgId, const QByteArray &payload)
    {
        const QByteArray frame = buildFrame(LinkForm::Serial, 1, msgId,
                                            reinterpret_cast<const uchar *>(payload.constData()),
                                            quint16(payload.size()));
        QMetaObject::invokeMethod(window.get(), "RecvPkgDeal", Q_ARG(QByteArray, frame));
    }

private slots:
    void initTestCase()
    {
        scratch = std::make_unique<ScratchWorkingDir>();
        writeModelMap(*scratch, {"3,Cam3,7,8,14,20", "5,First,2", "5,Second,13", "6,Bare"});
    }
    void cleanupTestCase() { scratch.reset(); }
    void init() { window = std::make_unique<TestWindow>(); }
    void cleanup() { window.reset(); }

    // --- Encoding -----------------------------------------------------------

    void encodeParameterBlock_data()
    {
        QTest::addColumn<QStringList>("widgets");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("S.BUS None and 7") << QStringList{"comboBox_sbus_map3=None", "comboBox_sbus_map4=7"} << 16
                                          << QByteArray::fromHex("ff06");
        QTest::newRow("S.BUS function 13 on 18") << QStringList{"comboBox_sbus_map13=18"} << 26
                                                 << QByteArray::fromHex("1100000000");
        QTest::newRow("mask /24") << QStringList{"lineEdit_SubnetMask=255.255.255.0"} << 37 << QByteArray::fromHex("18");
        QTest::newRow("mask with a gap") << QStringList{"lineEdit_SubnetMask=255.0.255.0"} << 37
                                         << QByteArray::fromHex("08");
        QTest::newRow("mask /32") << QStringList{"lineEdit_SubnetMask=255.255.255.255"} << 37
                                  << QByteArray::fromHex("20");
        QTest::newRow("mask as shown") << QStringList{"lineEdit_SubnetMask=255.255.255.  0"} << 37
                                       << QByteArray::fromHex("18");
        QTest::newRow("address as shown") << QStringList{"lineEdit_SelfIP=192.168.  1. 20"} << 33
                                          << QByteArray::fromHex("c0a80114");
        QTest::newRow("gateway") << QStringList{"lineEdit_GatewayIP=192.168.1.1"} << 38
                                 << QByteArray::fromHex("c0a80101");
        QTest::newRow("port as shown") << QStringList{"lineEdit_SourcePort1=80  "} << 52 << QByteArray::fromHex("5000");
        QTest::newRow("port 70000") << QStringList{"lineEdit_DestPort1=70000"} << 56 << QByteArray::fromHex("7011");
        QTest::newRow("second service ports") << QStringList{"lineEdit_SourcePort2=14550", "lineEdit_DestPort2=5760"}
                                              << 54 << QByteArray::fromHex("d6380000 8016");
        QTest::newRow("inversion 1 and 13") << QStringList{"checkBox_Inverse_1=1", "checkBox_Inverse_13=1"} << 60
                                            << QByteArray::fromHex("01100000");
        QTest::newRow("offset 1.5 and empty") << QStringList{"lineEdit_gpsdist_x=1.5", "lineEdit_gpsdist_y="} << 1
                                              << QByteArray::fromHex("00000000");
        QTest::newRow("negative offset") << QStringList{"lineEdit_imudist_z=-25"} << 12 << QByteArray::fromHex("e7ff");
        QTest::newRow("IMU mounting") << QStringList{"comboBox_imuinstallation=BQJQ_BYJZ"} << 7
                                      << QByteArray::fromHex("02");
        QTest::newRow("service types") << QStringList{"comboBox_ServiceType1=UDP", "comboBox_ServiceType2=TCP_CLIENT"}
                                       << 42 << QByteArray::fromHex("0103");
        QTest::newRow("DHCP") << QStringList{"radioButton_DHCPFlag=1"} << 32 << QByteArray::fromHex("01");
        // The second service keeps its own destination.
        QTest::newRow("both destinations") << QStringList{"lineEdit_DestIP1=10.0.0.5", "lineEdit_DestIP2=10.0.0.9"}
                                           << 44 << QByteArray::fromHex("0a0000050a000009");
    }
    void encodeParameterBlock()
    {
        QFETCH(QStringList, widgets);
        QFETCH(int, offset);
        QFETCH(QByteArray, expected);
        setWidgetValues(*window, widgets);
        QCOMPARE(encodedParameterBlock(*window).mid(offset, expected.size()), expected);
    }

    void untouchedFormEncodesNoChannels()
    {
        QByteArray expected(64, '\0');
        for (int k = 0; k < 13; ++k)
            expected[14 + k] = char(0xFF);
        QCOMPARE(encodedParameterBlock(*window), expected);
    }

    void encodeStreamBlock_data()
    {
        QTest::addColumn<QStringList>("widgets");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("all empty") << QStringList{} << QByteArray(5, '\0') << ";;;";
        QTest::newRow("eight characters") << QStringList{"textEdit_Stream1=rtsp://a"} << QByteArray("\0\0\0\0\0rtsp://a", 13)
                                          << "rtsp://a;;;";
        QTest::newRow("trailing breaks") << QStringList{"textEdit_Stream1=a", "textEdit_Stream2=b\n\n"}
                                         << QByteArray("\0\0\0\0\0a\nb", 8) << "a;b\n\n;;";
        QTest::newRow("inner breaks") << QStringList{"textEdit_Stream1=a", "textEdit_Stream3=c\nd"}
                                      << QByteArray("\0\0\0\0\0a\n\nc\nd", 11) << "a;;c\nd;";
        QTest::newRow("camera and type")
            << QStringList{"lineEdit_CameraIP=192.168.144.108", "comboBox_StreamType=手动设置", "textEdit_Stream4=x"}
            << QByteArray::fromHex("c0a8906c01") + QByteArray("\n\n\nx") << ";;;x";
    }
    void encodeStreamBlock()
    {
        QFETCH(QStringList, widgets);
        QFETCH(QByteArray, expected);
        QFETCH(QString, logLine);
        setWidgetValues(*window, widgets);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(logLine));
        QCOMPARE(encodedStreamBlock(*window), expected);
    }

    void overlongStreamTextIsCut_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("sequence");
        QTest::addColumn<QString>("status");
        const QString english = QStringLiteral("Stream text too long, cut to 384 bytes");
        const QString chinese = QStringLiteral("码流地址过长，已截断为384字节");
        QTest::newRow("English, edit") << true << true << english;
        QTest::newRow("Chinese, edit") << false << true << chinese;
        QTest::newRow("English, Upload button") << true << false << english;
        QTest::newRow("Chinese, Upload button") << false << false << chinese;
    }
    void overlongStreamTextIsCut()
    {
        QFETCH(bool, english);
        QFETCH(bool, sequence);
        QFETCH(QString, status);
        Access::englishUi(*window) = english;
        Access::uploadStep(*window) = sequence ? FlashSequence::UploadDue : FlashSequence::Idle;
        ui().textEdit_Stream1->setPlainText(QString(300, QLatin1Char('a')));
        ui().textEdit_Stream2->setPlainText(QString(300, QLatin1Char('b')));
        window->statusBar()->showMessage(QStringLiteral("before"));
        const QByteArray sent = encodedStreamBlock(*window);
        QCOMPARE(sent.size(), 5 + 384);
        QCOMPARE(sent.mid(5), QByteArray(300, 'a') + '\n' + QByteArray(83, 'b'));
        if (!sequence) {
            // A lone upload has no final message: it is told at once.
            QCOMPARE(window->statusBar()->currentMessage(), status);
            return;
        }
        // Told with the sequence's final message, which would overwrite it.
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("before"));
        Access::reportStoredParameters(*window);
        QVERIFY2(window->statusBar()->currentMessage().endsWith(status),
                 qPrintable(window->statusBar()->currentMessage()));
    }

    void streamTextThatFitsLeavesTheStatusBar()
    {
        window->statusBar()->showMessage(QStringLiteral("before"));
        ui().textEdit_Stream1->setPlainText(QString(384, QLatin1Char('a')));
        QCOMPARE(encodedStreamBlock(*window).size(), 5 + 384);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("before"));
    }

    // --- Display ------------------------------------------------------------

    void showSbusMap_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no channel") << 0xFF << "None";
        QTest::newRow("channel 1") << 0 << "1";
        QTest::newRow("channel 18") << 17 << "18";
    }
    void showSbusMap()
    {
        QFETCH(int, entry);
        QFETCH(QString, shown);
        DeviceData data;
        std::memset(data.sbusMap, entry, sizeof data.sbusMap);
        data.sbusInverseMask = 0x1FFF;
        show(data);
        for (int k = 1; k <= 13; ++k) {
            QCOMPARE(window->findChild<QComboBox *>(QStringLiteral("comboBox_sbus_map%1").arg(k))->currentText(), shown);
            // The inversion comes after the maps, which would untick it.
            QVERIFY(window->findChild<QCheckBox *>(QStringLiteral("checkBox_Inverse_%1").arg(k))->isChecked());
        }
    }

    void showStreamLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("editors");
        QTest::newRow("no text") << QByteArray() << QStringList{"", "", "", ""};
        QTest::newRow("one line") << QByteArray("rtsp://one") << QStringList{"rtsp://one", "", "", ""};
        QTest::newRow("three lines") << QByteArray("a\n\nc") << QStringList{"a", "", "c", ""};
        QTest::newRow("five lines") << QByteArray("1\n2\n3\n4\n5") << QStringList{"1", "2", "3", "4"};
        QTest::newRow("markup") << QByteArray("<b>x</b>&amp;<br>") << QStringList{"<b>x</b>&amp;<br>", "", "", ""};
    }
    void showStreamLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, editors);
        const auto edits = {ui().textEdit_Stream1, ui().textEdit_Stream2, ui().textEdit_Stream3, ui().textEdit_Stream4};
        int n = 1;
        for (QTextEdit *edit : edits)
            edit->setPlainText(QStringLiteral("old%1").arg(n++));
        DeviceData data;
        std::memcpy(data.streamText, text.constData(), size_t(text.size()));
        if (text.count('\n') > 3)
            QTest::ignoreMessage(QtDebugMsg, "stream num error,5");
        show(data);
        QStringList shown;
        for (QTextEdit *edit : edits)
            shown << edit->toPlainText();
        QCOMPARE(shown, editors);
    }

    void showIdentityAndAddresses()
    {
        DeviceData data;
        data.systemType = 3;
        data.controllerVersion = 15;
        data.gimbalVersion = 123;
        const quint8 self[4] = {192, 168, 1, 20};
        std::memcpy(data.selfIp, self, 4);
        data.subnetPrefixLength = 24;
        data.sourcePort1 = 80;
        data.imuOffsetX = -5;
        show(data);
        QCOMPARE(ui().label_system_type->text(), QStringLiteral("3 "));
        QCOMPARE(ui().label_GimbalModel->text(), QStringLiteral("Cam3"));
        QCOMPARE(ui().label_ControllerVertion->text(), QStringLiteral("V1.5"));
        QCOMPARE(ui().label_GimbalVertion->text(), QStringLiteral("V12.3"));
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.  1. 20"));
        QCOMPARE(ui().lineEdit_SubnetMask->text(), QStringLiteral("255.255.255.  0"));
        QCOMPARE(ui().lineEdit_GatewayIP->text(), QStringLiteral("  0.  0.  0.  0"));
        QCOMPARE(ui().lineEdit_SourcePort1->text(), QStringLiteral("80  "));
        QCOMPARE(ui().lineEdit_imudist_x->text(), QStringLiteral("-5"));
        QVERIFY(Access::parametersShown(*window));
    }

    void prefixAbove32ShowsAFullMask()
    {
        DeviceData data;
        data.subnetPrefixLength = 40;
        show(data);
        QCOMPARE(ui().lineEdit_SubnetMask->text(), QStringLiteral("255.255.255.255"));
    }

    void unknownModelShowsNoName()
    {
        DeviceData data;
        data.systemType = 3;
        show(data);
        data.systemType = 42;
        show(data);
        QCOMPARE(ui().label_GimbalModel->text(), QString());
        QCOMPARE(ui().label_system_type->text(), QStringLiteral("42"));
    }

    void lastRecordOfAModelNamesIt()
    {
        DeviceData data;
        data.systemType = 5;
        show(data);
        QCOMPARE(ui().label_GimbalModel->text(), QStringLiteral("Second"));
    }

    void dhcpFlagFollowsTheDevice()
    {
        DeviceData data;
        data.dhcpEnabled = 7;
        show(data);
        QVERIFY(ui().radioButton_DHCPFlag->isChecked());
        data.dhcpEnabled = 0;
        show(data);
        QVERIFY(!ui().radioButton_DHCPFlag->isChecked());
        QCOMPARE(encodedParameterBlock(*window).at(32), '\0');
    }

    void streamTypeDecidesEditing_data()
    {
        QTest::addColumn<int>("streamType");
        QTest::addColumn<bool>("editable");
        QTest::newRow("automatic") << 0 << false;
        QTest::newRow("manual") << 1 << true;
        QTest::newRow("unknown") << 5 << false;
    }
    void streamTypeDecidesEditing()
    {
        QFETCH(int, streamType);
        QFETCH(bool, editable);
        DeviceData data;
        data.streamType = 1;
        show(data);
        data.streamType = quint8(streamType);
        show(data);
        for (QTextEdit *edit : {ui().textEdit_Stream1, ui().textEdit_Stream4})
            QCOMPARE(!edit->isReadOnly(), editable);
    }

    // Filling the form sets off the change handlers, which must not start an
    // upload of their own.
    void fillingMarksNoEdit_data()
    {
        QTest::addColumn<int>("stepBefore");
        QTest::addColumn<bool>("shownBefore");
        QTest::newRow("idle, first fill") << int(FlashSequence::Idle) << false;
        QTest::newRow("idle, refill") << int(FlashSequence::Idle) << true;
        QTest::newRow("save due") << int(FlashSequence::SaveDue) << true;
    }
    void fillingMarksNoEdit()
    {
        QFETCH(int, stepBefore);
        QFETCH(bool, shownBefore);
        ui().checkBox_Inverse_2->setChecked(true);
        Access::parametersShown(*window) = shownBefore;
        Access::uploadStep(*window) = quint8(stepBefore);
        DeviceData data;
        data.sbusMap[1] = 4;
        data.sbusInverseMask = 0x1;
        data.streamType = 1;
        data.imuInstallation = 3;
        std::strcpy(data.streamText, "a\nb");
        show(data);
        QCOMPARE(int(Access::uploadStep(*window)), stepBefore);
        QVERIFY(Access::parametersShown(*window));
        QVERIFY(!ui().checkBox_Inverse_2->isChecked());
        QVERIFY(!Access::textEditTimer(*window).isActive());
    }

    // --- Round trip ---------------------------------------------------------

    // What the console sends, read back by a device and shown again, is sent
    // unchanged.
    void formSurvivesTheDevice()
    {
        setWidgetValues(*window, {"comboBox_imuinstallation=BQJY_BYJS", "lineEdit_imudist_x=-300",
                                  "lineEdit_imudist_y=12", "lineEdit_imudist_z=0", "lineEdit_gpsdist_x=7",
                                  "lineEdit_gpsdist_y=-1", "lineEdit_gpsdist_z=32767", "comboBox_sbus_map1=1",
                                  "comboBox_sbus_map2=18", "comboBox_sbus_map7=5", "comboBox_sbus_map13=13",
                                  "checkBox_Inverse_2=1", "checkBox_Inverse_13=1", "radioButton_DHCPFlag=1",
                                  "lineEdit_SelfIP=192.168.144.20", "lineEdit_SubnetMask=255.255.240.0",
                                  "lineEdit_GatewayIP=192.168.144.1", "comboBox_ServiceType1=TCP_SERVER",
                                  "comboBox_ServiceType2=UDP", "lineEdit_DestIP1=10.0.0.5",
                                  "lineEdit_DestIP2=10.0.0.9", "lineEdit_SourcePort1=80",
                                  "lineEdit_SourcePort2=65535", "lineEdit_DestPort1=5760", "lineEdit_DestPort2=14550",
                                  "lineEdit_CameraIP=192.168.144.108", "comboBox_StreamType=手动设置",
                                  "textEdit_Stream1=rtsp://192.168.144.108/main", "textEdit_Stream2=",
                                  "textEdit_Stream3=rtsp://192.168.144.108/sub\n", "textEdit_Stream4="});
        QTest::ignoreMessage(QtDebugMsg, "rtsp://192.168.144.108/main;;rtsp://192.168.144.108/sub\n;");
        const QByteArray block = encodedParameterBlock(*window);
        const QByteArray stream = encodedStreamBlock(*window);

        // A device answering a download with what it stored.
        device() = DeviceData{};
        device().pendingOperation = Operation::Download;
        device().operationStep = TransferStep::InfoReceived;
        receive(MsgId::ParameterBlock, block);
        receive(MsgId::StreamBlock, stream);
        // The download is complete and the form shows what came back.
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("下载参数成功"));

        QCOMPARE(ui().lineEdit_DestIP2->text(), QStringLiteral(" 10.  0.  0.  9"));
        QCOMPARE(encodedParameterBlock(*window), block);
        QTest::ignoreMessage(QtDebugMsg, "rtsp://192.168.144.108/main;;rtsp://192.168.144.108/sub;");
        QCOMPARE(encodedStreamBlock(*window), stream);
    }

    // A device block with values no widget can show: shown, then sent
    // without an edit, it goes back byte for byte; one edit changes only its
    // own field.
    void shownBlockGoesBackUnchanged_data()
    {
        QTest::addColumn<DeviceData>("data");
        DeviceData base;
        base.subnetPrefixLength = 24;
        base.sourcePort1 = 80;
        std::strcpy(base.streamText, "rtsp://a\n\nrtsp://c");
        const auto row = [&](const char *name, auto change) {
            DeviceData d = base;
            change(d);
            QTest::newRow(name) << d;
        };
        row("GNSS mounting 3", [](DeviceData &d) { d.gpsInstallation = 3; });
        row("GNSS mounting -1", [](DeviceData &d) { d.gpsInstallation = -1; });
        row("IMU mounting 24", [](DeviceData &d) { d.imuInstallation = 24; });
        row("IMU mounting 127", [](DeviceData &d) { d.imuInstallation = 127; });
        row("service types 4 and 200", [](DeviceData &d) { d.serviceType1 = 4, d.serviceType2 = 200; });
        row("stream type 2", [](DeviceData &d) { d.streamType = 2; });
        row("S.BUS entries 18 and 254", [](DeviceData &d) { d.sbusMap[0] = 18, d.sbusMap[12] = 254; });
        row("functions 14 to 18", [](DeviceData &d) {
            for (int k = 13; k < 18; ++k)
                d.sbusMap[k] = quint8(k);
        });
        row("inversion bits 13 to 31", [](DeviceData &d) { d.sbusInverseMask = 0xFFFFE001u; });
        row("prefix 33", [](DeviceData &d) { d.subnetPrefixLength = 33; });
        row("five stream lines", [](DeviceData &d) { std::strcpy(d.streamText, "1\n2\n3\n4\n5"); });
        row("384-byte text", [](DeviceData &d) { std::memset(d.streamText, 's', 384); });
    }
    void shownBlockGoesBackUnchanged()
    {
        QFETCH(DeviceData, data);
        DebugLogCapture log;
        show(data);
        // A value a combo box does not list selects no item.
        for (const auto &[combo, value] : {std::pair{ui().comboBox_imuinstallation, int(data.imuInstallation)},
                                           std::pair{ui().comboBox_ServiceType1, int(data.serviceType1)},
                                           std::pair{ui().comboBox_StreamType, int(data.streamType)}}) {
            if (value >= combo->count())
                QCOMPARE(combo->currentIndex(), -1);
        }
        QByteArray block(64, '\0'), stream(5 + 384, '\0');
        ParamCodec::writeParameterBlock(data, reinterpret_cast<uchar *>(block.data()));
        stream.truncate(ParamCodec::writeStreamBlock(data, reinterpret_cast<uchar *>(stream.data())));
        QCOMPARE(encodedParameterBlock(*window), block);
        QCOMPARE(encodedStreamBlock(*window), stream);

        ui().lineEdit_imudist_y->setText(QStringLiteral("-2"));
        QByteArray edited = block;
        edited[10] = char(0xFE), edited[11] = char(0xFF);
        QCOMPARE(encodedParameterBlock(*window), edited);
        QCOMPARE(encodedStreamBlock(*window), stream);
    }

    // --- Model availability -------------------------------------------------

    void startupWithoutModelZeroRecord()
    {
        QCOMPARE(enabledModelButtons(), (QList<int>{13, 14, 15, 16}));
    }

    void modelEnablesItsFunctions()
    {
        DebugLogCapture log;
        DeviceData data;
        data.systemType = 3;
        show(data);
        QCOMPARE(enabledModelButtons(), (QList<int>{1, 2, 13, 14, 15, 16}));
        QCOMPARE(log.count(QStringLiteral("unknown gimbal function: 20")), 1);
    }

    void modelListedTwiceOffersBothLists()
    {
        DeviceData data;
        data.systemType = 5;
        show(data);
        QCOMPARE(enabledModelButtons(), (QList<int>{7, 12, 13, 14, 15, 16}));
    }

    void modelWithoutFunctionsDisablesTheRest_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("empty list") << 6;
        QTest::newRow("not in the table") << 42;
    }
    void modelWithoutFunctionsDisablesTheRest()
    {
        QFETCH(int, model);
        DeviceData data;
        data.systemType = 5;
        show(data);
        data.systemType = quint8(model);
        show(data);
        QCOMPARE(enabledModelButtons(), (QList<int>{13, 14, 15, 16}));
    }

    void modelNumberOutsideAByteMatchesNothing()
    {
        QMetaObject::invokeMethod(window.get(), "PushBtnEnableSwitch", Q_ARG(int, 3));
        QCOMPARE(enabledModelButtons(), (QList<int>{1, 2, 13, 14, 15, 16}));
        QMetaObject::invokeMethod(window.get(), "PushBtnEnableSwitch", Q_ARG(int, 259));
        QCOMPARE(enabledModelButtons(), (QList<int>{13, 14, 15, 16}));
    }
};

QTEST_MAIN(TestParamWindow)

#include "tst_paramwindow.moc"
