// The parameter form between the controller and the operator: how a
// controller's messages 20 and 21 fill it, what an edit of each widget sends
// back in them, and the command buttons each gimbal model enables.

#include <QStatusBar>
#include <QValidator>
#include <QtTest>
#include <cstring>

#include "paramtestsupport.h"

Q_DECLARE_METATYPE(DeviceData)

namespace {

const QString verified = QStringLiteral("Parameters stored and verified");
const QString cutEnglish = QStringLiteral("Stream text too long, cut to 384 bytes");
const QString cutChinese = QStringLiteral("码流地址过长，已截断为384字节");

} // namespace

class TestParamWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;

    Form &ui() { return rig->ui(); }
    MainWindow &window() { return rig->w(); }
    void press(const char *button) { rig->press(QString::fromLatin1(button)); }

    // The rig's controller becomes one of model `model` holding `record`'s
    // parameters, and the window reads and shows them.
    void show(quint8 model, const DeviceData &record)
    {
        rig->setController(model, record);
        if (!window().currentSession()) {
            QVERIFY(rig->connect(*peer));
        } else {
            press("pushButton_DownParamAll");
            QVERIFY(rig->settle(*peer));
        }
        rig->takeCaught();
    }
    void show(const DeviceData &record) { show(1, record); }

    // Settles; the last payload of message `msgId` that went out meanwhile.
    QByteArray settleAndTakeLast(quint16 msgId)
    {
        rig->takeCaught();
        if (!rig->settle(*peer))
            return QByteArray("did not settle");
        const QList<QByteArray> payloads = WindowRig::payloadsOf(rig->takeCaught(), msgId);
        return payloads.isEmpty() ? QByteArray("nothing sent") : payloads.last();
    }

    QList<int> enabledModelButtons()
    {
        QList<int> enabled;
        for (int n = 1; n <= 16; ++n) {
            // The service pages are disabled as a whole; what counts is the
            // button's own state.
            const auto *button = window().findChild<QPushButton *>(QStringLiteral("pushButton_CmdOperation_%1").arg(n));
            if (button->isEnabledTo(ui().tabWidget_2))
                enabled.append(n);
        }
        return enabled;
    }

private slots:
    void init()
    {
        // The Upload and Download buttons are on the service pages.
        rig = std::make_unique<WindowRig>(QStringList{"3,Cam3,7,8,14,20", "5,First,2", "5,Second,13", "6,Bare"},
                                          serviceModeSettings);
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
    }
    void cleanup()
    {
        rig.reset();
        peer.reset();
    }

    // --- What an edit sends ---------------------------------------------------

    // The widgets are set, an entry is left: the sequence uploads message 20
    // with the form's values, the controller's own in every other field.
    void editSendsTheParameterBlock_data()
    {
        QTest::addColumn<QStringList>("widgets");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("S.BUS None and 7") << QStringList{"comboBox_sbus_map3=None", "comboBox_sbus_map4=7"} << 16
                                          << QByteArray::fromHex("ff06");
        QTest::newRow("S.BUS function 13 on 18") << QStringList{"comboBox_sbus_map13=18"} << 26
                                                 << QByteArray::fromHex("11");
        QTest::newRow("mask /16 as shown") << QStringList{"lineEdit_SubnetMask=255.255.  0.  0"} << 37
                                           << QByteArray::fromHex("10");
        QTest::newRow("mask /32") << QStringList{"lineEdit_SubnetMask=255.255.255.255"} << 37
                                  << QByteArray::fromHex("20");
        QTest::newRow("address as shown") << QStringList{"lineEdit_SelfIP=192.168.  1. 20"} << 33
                                          << QByteArray::fromHex("c0a80114");
        QTest::newRow("gateway") << QStringList{"lineEdit_GatewayIP=192.168.1.1"} << 38
                                 << QByteArray::fromHex("c0a80101");
        QTest::newRow("port as shown") << QStringList{"lineEdit_SourcePort1=80  "} << 52 << QByteArray::fromHex("5000");
        QTest::newRow("highest port") << QStringList{"lineEdit_DestPort1=65535"} << 56 << QByteArray::fromHex("ffff");
        QTest::newRow("second service ports") << QStringList{"lineEdit_SourcePort2=14550", "lineEdit_DestPort2=5760"}
                                              << 54 << QByteArray::fromHex("d638 d638 8016");
        QTest::newRow("inversion 1 and 13") << QStringList{"checkBox_Inverse_1=1", "checkBox_Inverse_13=1"} << 60
                                            << QByteArray::fromHex("01100000");
        QTest::newRow("negative offset") << QStringList{"lineEdit_imudist_z=-25"} << 12 << QByteArray::fromHex("e7ff");
        QTest::newRow("lowest offset") << QStringList{"lineEdit_gpsdist_x=-32768"} << 1 << QByteArray::fromHex("0080");
        QTest::newRow("IMU mounting") << QStringList{"comboBox_imuinstallation=BQJQ_BYJZ"} << 7
                                      << QByteArray::fromHex("02");
        QTest::newRow("service types") << QStringList{"comboBox_ServiceType1=NONE", "comboBox_ServiceType2=TCP_CLIENT"}
                                       << 42 << QByteArray::fromHex("0003");
        QTest::newRow("DHCP") << QStringList{"radioButton_DHCPFlag=1"} << 32 << QByteArray::fromHex("01");
        // The second service keeps its own destination.
        QTest::newRow("both destinations") << QStringList{"lineEdit_DestIP1=10.0.0.5", "lineEdit_DestIP2=10.0.0.9"}
                                           << 44 << QByteArray::fromHex("0a0000050a000009");
    }
    void editSendsTheParameterBlock()
    {
        QFETCH(QStringList, widgets);
        QFETCH(int, offset);
        QFETCH(QByteArray, expected);
        show(controllerDefaults());
        setWidgetValues(window(), widgets);
        rig->finishEditing();
        const QByteArray sent = settleAndTakeLast(MsgId::ParameterBlock);
        QCOMPARE(sent.mid(offset, expected.size()), expected);
        // Everything else as the controller sent it.
        QByteArray others = parameterBlockOf(controllerDefaults());
        others.replace(offset, expected.size(), expected);
        QCOMPARE(sent, others);
        QCOMPARE(rig->statusText(), verified);
    }

    // The stream editors settle: message 21 with the camera entries and the
    // editors' lines, joined, without line breaks at the end.
    void editSendsTheStreamBlock_data()
    {
        QTest::addColumn<QStringList>("widgets");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("logLine"); // the debug line of the upload, where checked
        const QByteArray camera = QByteArray::fromHex("c0a8901900"); // the controller's: 192.168.144.25, automatic
        const auto editors = [](const char *one, const char *two, const char *three, const char *four) {
            return QStringList{QStringLiteral("textEdit_Stream1=") + one, QStringLiteral("textEdit_Stream2=") + two,
                               QStringLiteral("textEdit_Stream3=") + three, QStringLiteral("textEdit_Stream4=") + four};
        };
        QTest::newRow("all empty") << editors("", "", "", "") << camera << ";;;";
        QTest::newRow("eight characters") << editors("rtsp://a", "", "", "") << camera + "rtsp://a" << "rtsp://a;;;";
        QTest::newRow("trailing breaks") << editors("a", "b\n\n", "", "") << camera + "a\nb" << QString();
        // Lines typed or pasted into one editor go one to each editor from there on.
        QTest::newRow("lines split over the editors")
            << QStringList{"textEdit_Stream1=a", "textEdit_Stream2=", "textEdit_Stream3=c\nd"} << camera + "a\n\nc\nd"
            << QString();
        QTest::newRow("camera and type")
            << editors("", "", "", "x") + QStringList{"lineEdit_CameraIP=192.168.144.108", "comboBox_StreamType=Manual"}
            << QByteArray::fromHex("c0a8906c01") + QByteArray("\n\n\nx") << ";;;x";
    }
    void editSendsTheStreamBlock()
    {
        QFETCH(QStringList, widgets);
        QFETCH(QByteArray, expected);
        QFETCH(QString, logLine);
        show(controllerDefaults());
        setWidgetValues(window(), widgets);
        rig->finishEditing();
        DebugLogCapture log;
        QCOMPARE(settleAndTakeLast(MsgId::StreamBlock), expected);
        QCOMPARE(rig->statusText(), verified);
        if (!logLine.isEmpty())
            QVERIFY2(log.lines().contains(logLine), qPrintable(log.lines().join(QLatin1Char('|'))));
    }

    // One editor holds one stream: Return confirms the line and moves on,
    // instead of putting an empty stream between the lines; text of more
    // lines than the editors from there on hold is not taken, and the
    // window says why.
    void returnConfirmsAStreamLine()
    {
        show(controllerDefaults());
        setWidgetValues(window(), {QStringLiteral("comboBox_StreamType=Manual")});
        rig->finishEditing();
        settleAndTakeLast(MsgId::StreamBlock);
        ui().textEdit_Stream1->clear();
        QTest::keyClicks(ui().textEdit_Stream1, QStringLiteral("rtsp://x"));
        QVERIFY(rig->w().parameterEditor().streamEditWaiting());
        QTest::keyClick(ui().textEdit_Stream1, Qt::Key_Return);
        QCOMPARE(ui().textEdit_Stream1->toPlainText(), QStringLiteral("rtsp://x"));
        QVERIFY(!rig->w().parameterEditor().streamEditWaiting());
        QVERIFY(settleAndTakeLast(MsgId::StreamBlock).mid(5).startsWith("rtsp://x\n"));
        QCOMPARE(rig->statusText(), verified);
    }
    void linesBeyondTheEditorsAreRefused_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("English") << true << "The stream text has 3 lines, only 2 fit from this editor on; not taken";
        QTest::newRow("Chinese") << false << "粘贴的码流地址有3行，从此编辑框起只能放下2行，未采用";
    }
    void linesBeyondTheEditorsAreRefused()
    {
        QFETCH(bool, english);
        QFETCH(QString, refusal);
        show(controllerDefaults());
        window().setEnglish(english);
        ui().textEdit_Stream3->setPlainText(QStringLiteral("kept"));
        ui().textEdit_Stream3->setPlainText(QStringLiteral("a\nb\nc"));
        QCOMPARE(ui().textEdit_Stream3->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(ui().textEdit_Stream4->toPlainText(), QString());
        QCOMPARE(rig->statusText(), refusal);
    }

    // A text longer than the controller keeps goes out cut, and the window
    // says so: with the sequence's final message, or at once for an upload
    // of the Upload button, which has none.
    void overlongStreamTextIsCut_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("final");
        QTest::newRow("English, edit") << true << false << cutEnglish << verified + "; " + cutEnglish;
        QTest::newRow("Chinese, edit") << false << false << cutChinese << "参数已保存并校验; " + cutChinese;
        QTest::newRow("English, Upload button") << true << true << cutEnglish << verified + "; " + cutEnglish;
        QTest::newRow("Chinese, Upload button") << false << true << cutChinese << "参数已保存并校验; " + cutChinese;
    }
    void overlongStreamTextIsCut()
    {
        QFETCH(bool, english);
        QFETCH(bool, button);
        QFETCH(QString, cut);
        QFETCH(QString, final);
        show(controllerDefaults());
        window().setEnglish(english);
        ui().textEdit_Stream1->setPlainText(QString(300, QLatin1Char('a')));
        ui().textEdit_Stream2->setPlainText(QString(300, QLatin1Char('b')));
        rig->finishEditing();
        if (button) {
            // The sequence has uploaded and stores; the button uploads again.
            QVERIFY(rig->runUntil(*peer, [&] { return rig->state() == Session::State::Storing; }));
            QVERIFY(!rig->statusHistory().contains(cut));
            press("pushButton_UpParamAll");
            rig->tick();
            QCOMPARE(rig->statusText(), cut);
            for (const SentFrame &sent : peer->takeFrames(1))
                rig->answer(sent);
        }
        const QByteArray sent = settleAndTakeLast(MsgId::StreamBlock);
        QCOMPARE(sent.size(), 5 + 384);
        QCOMPARE(sent.mid(5), QByteArray(300, 'a') + '\n' + QByteArray(83, 'b'));
        QCOMPARE(rig->statusText(), final);
        // Told once with the sequence: its final message would overwrite it.
        QCOMPARE(rig->statusHistory().filter(cut).size(), button ? 2 : 1);
    }

    void streamTextThatFitsIsNotCut()
    {
        show(controllerDefaults());
        ui().textEdit_Stream1->setPlainText(QString(384, QLatin1Char('a')));
        ui().textEdit_Stream2->clear();
        rig->finishEditing();
        QCOMPARE(settleAndTakeLast(MsgId::StreamBlock).size(), 5 + 384);
        QCOMPARE(rig->statusText(), verified);
        QVERIFY(rig->statusHistory().filter(cutEnglish).isEmpty());
    }

    // The validators come from the fields' ranges: numbers as typed, with a
    // sign where the field is signed; addresses of four octets.
    void entryValidators_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::newRow("negative offset") << "lineEdit_imudist_x" << "-25" << int(QValidator::Acceptable);
        QTest::newRow("lowest offset") << "lineEdit_gpsdist_z" << "-32768" << int(QValidator::Acceptable);
        QTest::newRow("a sign typed") << "lineEdit_imudist_y" << "-" << int(QValidator::Intermediate);
        QTest::newRow("plus sign") << "lineEdit_gpsdist_y" << "+5" << int(QValidator::Invalid);
        QTest::newRow("offset beyond its range") << "lineEdit_imudist_x" << "40000" << int(QValidator::Intermediate);
        QTest::newRow("offset of six digits") << "lineEdit_imudist_x" << "400000" << int(QValidator::Invalid);
        QTest::newRow("decimal point") << "lineEdit_gpsdist_x" << "1.5" << int(QValidator::Invalid);
        QTest::newRow("highest port") << "lineEdit_DestPort1" << "65535" << int(QValidator::Acceptable);
        QTest::newRow("port as shown") << "lineEdit_SourcePort1" << "80  " << int(QValidator::Acceptable);
        QTest::newRow("port beyond its range") << "lineEdit_DestPort2" << "65536" << int(QValidator::Intermediate);
        QTest::newRow("negative port") << "lineEdit_SourcePort2" << "-" << int(QValidator::Invalid);
        QTest::newRow("letters") << "lineEdit_SourcePort1" << "8a" << int(QValidator::Invalid);
        QTest::newRow("address") << "lineEdit_SelfIP" << "192.168.1.20" << int(QValidator::Acceptable);
        QTest::newRow("address as shown") << "lineEdit_DestIP2" << " 10.  0.  0.  9" << int(QValidator::Acceptable);
        QTest::newRow("partial address") << "lineEdit_GatewayIP" << "192.168." << int(QValidator::Intermediate);
        QTest::newRow("octet beyond 255") << "lineEdit_CameraIP" << "256.1.1.1" << int(QValidator::Invalid);
    }
    void entryValidators()
    {
        QFETCH(QString, widget);
        QFETCH(QString, text);
        QFETCH(int, state);
        const QValidator *validator = window().findChild<QLineEdit *>(widget)->validator();
        QVERIFY(validator);
        int position = 0;
        QCOMPARE(int(validator->validate(text, position)), state);
    }

    // --- How a controller's parameters fill the form ------------------------------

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
        DeviceData data = controllerDefaults();
        std::memset(data.sbusMap, entry, sizeof data.sbusMap);
        data.sbusInverseMask = 0x1FFF;
        show(data);
        for (int k = 1; k <= 13; ++k) {
            QCOMPARE(window().findChild<QComboBox *>(QStringLiteral("comboBox_sbus_map%1").arg(k))->currentText(), shown);
            // The reversal comes after the channels, which would untick it.
            QVERIFY(window().findChild<QCheckBox *>(QStringLiteral("checkBox_Inverse_%1").arg(k))->isChecked());
        }
        QCOMPARE(rig->state(), Session::State::Ready);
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
        DeviceData data = controllerDefaults();
        std::memset(data.streamText, 0, sizeof data.streamText);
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
        const quint8 self[4] = {192, 168, 1, 20};
        std::memcpy(data.selfIp, self, 4);
        data.subnetPrefixLength = 24;
        data.sourcePort1 = 80;
        data.imuOffsetX = -5;
        rig->setVersions(15, 123);
        show(3, data);
        QCOMPARE(ui().label_system_type->text(), QStringLiteral("3 "));
        QCOMPARE(ui().label_GimbalModel->text(), QStringLiteral("Cam3"));
        QCOMPARE(ui().label_ControllerVertion->text(), QStringLiteral("V1.5"));
        QCOMPARE(ui().label_GimbalVertion->text(), QStringLiteral("V12.3"));
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.  1. 20"));
        QCOMPARE(ui().lineEdit_SubnetMask->text(), QStringLiteral("255.255.255.  0"));
        QCOMPARE(ui().lineEdit_GatewayIP->text(), QStringLiteral("  0.  0.  0.  0"));
        QCOMPARE(ui().lineEdit_SourcePort1->text(), QStringLiteral("80  "));
        QCOMPARE(ui().lineEdit_imudist_x->text(), QStringLiteral("-5"));
        QCOMPARE(int(rig->parameters()->systemType), 3);
        QCOMPARE(rig->parameters()->controllerVersion, quint16(15));
        QCOMPARE(rig->parameters()->gimbalVersion, quint16(123));
    }

    void prefixAbove32ShowsAFullMask()
    {
        DeviceData data = controllerDefaults();
        data.subnetPrefixLength = 40;
        show(data);
        QCOMPARE(ui().lineEdit_SubnetMask->text(), QStringLiteral("255.255.255.255"));
    }

    void unknownModelShowsNoName()
    {
        show(3, controllerDefaults());
        QCOMPARE(ui().label_GimbalModel->text(), QStringLiteral("Cam3"));
        show(42, controllerDefaults());
        QCOMPARE(ui().label_GimbalModel->text(), QString());
        QCOMPARE(ui().label_system_type->text(), QStringLiteral("42"));
    }

    void lastRecordOfAModelNamesIt()
    {
        show(5, controllerDefaults());
        QCOMPARE(ui().label_GimbalModel->text(), QStringLiteral("Second"));
    }

    // Any byte but 0 ticks the box; an upload gives the controller back
    // the byte it holds.
    void dhcpFlagFollowsTheDevice()
    {
        DeviceData data = controllerDefaults();
        data.dhcpEnabled = 7;
        show(data);
        QVERIFY(ui().radioButton_DHCPFlag->isChecked());
        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
        rig->finishEditing();
        QCOMPARE(settleAndTakeLast(MsgId::ParameterBlock).at(32), char(7));

        data.dhcpEnabled = 0;
        show(data);
        QVERIFY(!ui().radioButton_DHCPFlag->isChecked());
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
        DeviceData data = controllerDefaults();
        data.streamType = 1;
        show(data);
        data.streamType = quint8(streamType);
        show(data);
        for (QTextEdit *edit : {ui().textEdit_Stream1, ui().textEdit_Stream4})
            QCOMPARE(!edit->isReadOnly(), editable);
    }

    // Filling the form sets off the change handlers, which must not take it
    // for an operator's edit.
    void fillingMarksNoEdit_data()
    {
        QTest::addColumn<bool>("refill");
        QTest::newRow("first fill") << false;
        QTest::newRow("refill") << true;
    }
    void fillingMarksNoEdit()
    {
        QFETCH(bool, refill);
        // Before anything is shown the box is the operator's to tick; the
        // filling unticks it.
        ui().checkBox_Inverse_2->setChecked(true);
        if (refill)
            show(controllerDefaults());
        DeviceData data = controllerDefaults();
        data.sbusMap[1] = 4;
        data.sbusInverseMask = 0x1;
        data.streamType = 1;
        data.imuInstallation = 3;
        std::strcpy(data.streamText, "a\nb");
        rig->setController(1, data);
        if (refill)
            press("pushButton_DownParamAll");
        else
            QVERIFY(rig->openUdp() && rig->addPeer(*peer));
        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        QVERIFY(WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock).isEmpty());
        QCOMPARE(rig->state(), Session::State::Ready);
        QVERIFY(rig->parameters());
        QVERIFY(!ui().checkBox_Inverse_2->isChecked());
        QVERIFY(ui().checkBox_Inverse_1->isChecked());
        QCOMPARE(ui().textEdit_Stream2->toPlainText(), QStringLiteral("b"));
        QVERIFY(!window().parameterEditor().streamEditWaiting());
        QVERIFY(!rig->statusHistory().contains(QStringLiteral("This controller's parameters are not read yet")));
    }

    // --- Round trip ---------------------------------------------------------

    // What the console sends, stored by the controller, read back and shown
    // again, goes out unchanged.
    void formSurvivesTheDevice()
    {
        show(controllerDefaults());
        setWidgetValues(window(), {"comboBox_imuinstallation=BQJY_BYJS", "lineEdit_imudist_x=-300",
                                   "lineEdit_imudist_y=12", "lineEdit_imudist_z=0", "lineEdit_gpsdist_x=7",
                                   "lineEdit_gpsdist_y=-1", "lineEdit_gpsdist_z=32767", "comboBox_sbus_map1=1",
                                   "comboBox_sbus_map2=18", "comboBox_sbus_map7=5", "comboBox_sbus_map13=13",
                                   "checkBox_Inverse_2=1", "checkBox_Inverse_13=1", "radioButton_DHCPFlag=1",
                                   "lineEdit_SelfIP=192.168.144.20", "lineEdit_SubnetMask=255.255.240.0",
                                   "lineEdit_GatewayIP=192.168.144.1", "comboBox_ServiceType1=TCP_SERVER",
                                   "comboBox_ServiceType2=UDP", "lineEdit_DestIP1=10.0.0.5",
                                   "lineEdit_DestIP2=10.0.0.9", "lineEdit_SourcePort1=80",
                                   "lineEdit_SourcePort2=65535", "lineEdit_DestPort1=5760", "lineEdit_DestPort2=14550",
                                   "lineEdit_CameraIP=192.168.144.108", "comboBox_StreamType=Manual",
                                   "textEdit_Stream1=rtsp://192.168.144.108/main", "textEdit_Stream2=",
                                   "textEdit_Stream3=rtsp://192.168.144.108/sub\n", "textEdit_Stream4="});
        rig->finishEditing();
        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        const QList<SentFrame> sequence = rig->takeCaught();
        QCOMPARE(rig->statusText(), verified);
        const QByteArray block = WindowRig::payloadsOf(sequence, MsgId::ParameterBlock).value(0);
        const QByteArray stream = WindowRig::payloadsOf(sequence, MsgId::StreamBlock).value(0);
        QCOMPARE(stream, QByteArray::fromHex("c0a8906c01")
                             + QByteArray("rtsp://192.168.144.108/main\n\nrtsp://192.168.144.108/sub"));
        QCOMPARE(rig->controllerModel().parameterBlock(), block);
        QCOMPARE(rig->storedParameterBlock(), block);
        QCOMPARE(rig->storedStreamBlock(), stream);

        // The form shows what came back.
        QCOMPARE(ui().lineEdit_DestIP2->text(), QStringLiteral(" 10.  0.  0.  9"));
        QCOMPARE(ui().lineEdit_SubnetMask->text(), QStringLiteral("255.255.240.  0"));
        QCOMPARE(ui().textEdit_Stream3->toPlainText(), QStringLiteral("rtsp://192.168.144.108/sub"));
        press("pushButton_UpParamAll");
        QVERIFY(rig->settle(*peer));
        const QList<SentFrame> again = rig->takeCaught();
        QCOMPARE(WindowRig::payloadsOf(again, MsgId::ParameterBlock).value(0), block);
        QCOMPARE(WindowRig::payloadsOf(again, MsgId::StreamBlock).value(0), stream);
    }

    // A controller's record with values no widget can show: uploaded
    // without an edit it goes back byte for byte; one edit changes only its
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
        row("DHCP byte 7", [](DeviceData &d) { d.dhcpEnabled = 7; });
        row("S.BUS entries 18 and 254", [](DeviceData &d) { d.sbusMap[0] = 18, d.sbusMap[12] = 254; });
        row("functions 14 to 18", [](DeviceData &d) {
            for (int k = 13; k < 18; ++k)
                d.sbusMap[k] = quint8(k);
        });
        row("reversal bits 13 to 31", [](DeviceData &d) { d.sbusInverseMask = 0xFFFFE001u; });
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
                                           std::pair{ui().comboBox_gpsinstallation, int(data.gpsInstallation)},
                                           std::pair{ui().comboBox_ServiceType1, int(data.serviceType1)},
                                           std::pair{ui().comboBox_StreamType, int(data.streamType)}}) {
            if (value >= combo->count())
                QCOMPARE(combo->currentIndex(), -1);
        }
        const QByteArray block = parameterBlockOf(data);
        const QByteArray stream = streamBlockOf(data);
        press("pushButton_UpParamAll");
        QVERIFY(rig->settle(*peer));
        QList<SentFrame> sent = rig->takeCaught();
        QCOMPARE(WindowRig::payloadsOf(sent, MsgId::ParameterBlock).value(0), block);
        QCOMPARE(WindowRig::payloadsOf(sent, MsgId::StreamBlock).value(0), stream);

        ui().lineEdit_imudist_y->setText(QStringLiteral("-2"));
        rig->finishEditing();
        QVERIFY(rig->settle(*peer));
        sent = rig->takeCaught();
        QByteArray edited = block;
        edited[10] = char(0xFE), edited[11] = char(0xFF);
        QCOMPARE(WindowRig::payloadsOf(sent, MsgId::ParameterBlock).value(0), edited);
        QCOMPARE(WindowRig::payloadsOf(sent, MsgId::StreamBlock).value(0), stream);
        QCOMPARE(rig->statusText(), verified);
    }

    // --- Model availability -------------------------------------------------

    void startupWithoutModelZeroRecord()
    {
        QCOMPARE(enabledModelButtons(), (QList<int>{13, 14, 15, 16}));
    }

    void modelEnablesItsFunctions()
    {
        DebugLogCapture log;
        show(3, controllerDefaults());
        QCOMPARE(enabledModelButtons(), (QList<int>{1, 2, 13, 14, 15, 16}));
        QCOMPARE(log.count(QStringLiteral("unknown gimbal function: 20")), 1);
    }

    void modelListedTwiceOffersBothLists()
    {
        show(5, controllerDefaults());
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
        show(5, controllerDefaults());
        show(quint8(model), controllerDefaults());
        QCOMPARE(enabledModelButtons(), (QList<int>{13, 14, 15, 16}));
    }
};

QTEST_MAIN(TestParamWindow)

#include "tst_paramwindow.moc"
