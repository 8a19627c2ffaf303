// The operator's buttons, sliders and parameter widgets: what they ask of the
// session of the controller shown, the frames that follow, and the texts the
// window shows about them.

#include <QStatusBar>
#include <QtTest>

#include "frame.h"
#include "livedisplay.h"
#include "paramtestsupport.h"

namespace {

// The first nine bytes of message 4 as they go out: code, command
// sequence, arguments.
QByteArray command(quint8 code, quint8 sequence, const QByteArray &arguments = {})
{
    const QByteArray leading = QByteArray(1, char(code)) + char(sequence) + arguments;
    return leading + QByteArray(9 - leading.size(), '\0');
}

const QString notReadEnglish = QStringLiteral("This controller's parameters are not read yet");
const QString notReadChinese = QStringLiteral("尚未读取该控制器的参数");
const QString verified = QStringLiteral("Parameters stored and verified");

} // namespace

class TestActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;

    Form &ui() { return rig->ui(); }
    Session::State state() { return rig->state(); }
    // What the controller stored: messages 20's and 21's payloads.
    QByteArray stored() { return rig->storedParameterBlock() + rig->storedStreamBlock(); }

    void press(const char *button) { rig->press(QString::fromLatin1(button)); }
    // The one frame the next tick sends.
    SentFrame tickAndCatch()
    {
        rig->tick();
        const QList<SentFrame> frames = peer->takeFrames(1);
        if (frames.size() != 1) {
            QTest::qFail(qPrintable(QStringLiteral("%1 frames on one tick").arg(frames.size())), __FILE__, __LINE__);
            return SentFrame{0, 0xFFFF, {}};
        }
        return frames.first();
    }
    // The next tick sends the control message with these positions; the
    // controller answers it.
    void verifySteering(qint16 pitch, qint16 heading)
    {
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Command));
        QCOMPARE(int(sent.byte(0)), int(CommandCode::Control));
        QCOMPARE(int(sent.byte(9)), 1);
        QCOMPARE(sent.int16At(12), pitch);
        QCOMPARE(sent.int16At(14), heading);
        rig->answer(sent);
    }
    // The controller is heard on the UDP link; its parameters are not read.
    void hearController()
    {
        QVERIFY(rig->openUdp());
        QVERIFY(rig->addPeer(*peer));
    }
    // The edit the form passes on for `widget`: an entry left, or a stream
    // editor's pause.
    void finishEdit(const QString &widget)
    {
        if (widget.startsWith(QLatin1String("textEdit")))
            rig->w().parameterEditor().streamEditSettled();
        else
            rig->finishEditing();
    }

private slots:
    void init()
    {
        rig = std::make_unique<WindowRig>(QStringList{everyFunctionOfModel1}, serviceModeSettings);
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
    }
    void cleanup()
    {
        rig.reset();
        peer.reset();
    }

    // --- Buttons --------------------------------------------------------------

    void requestButtons_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<int>("msgId");
        QTest::addColumn<int>("first"); // the command code or the requested message
        const int command = MsgId::Command;
        struct Row
        {
            const char *button;
            int msgId;
            int first;
        };
        const Row rows[] = {
            {"pushButton_CmdOperation_1", command, 1},     {"pushButton_CmdOperation_2", command, 2},
            {"pushButton_CmdOperation_3", command, 3},     {"pushButton_CmdOperation_4", command, 4},
            {"pushButton_CmdOperation_5", command, 5},     {"pushButton_CmdOperation_6", command, 6},
            {"pushButton_CmdOperation_12", command, 10},   {"pushButton_UpParamAll", MsgId::ParameterBlock, 0},
            {"pushButton_DownParamAll", MsgId::Request, 0}, {"pushButton_SaveParam", command, 200},
            {"pushButton_ChipReset", command, 201},        {"pushButton_CalibSystem", command, 202},
            {"pushButton_CalibMag", command, 203},         {"pushButton_ControlRun", command, 204},
            {"pushButton_ControlStop", command, 205},      {"pushButton_CalibrationGyro", command, 206},
            {"pushButton_ResetParam", command, 207},
        };
        for (const Row &row : rows)
            QTest::newRow(row.button) << QByteArray(row.button) << row.msgId << row.first;
    }
    void requestButtons()
    {
        QFETCH(QByteArray, button);
        QFETCH(int, msgId);
        QFETCH(int, first);
        QVERIFY(rig->connect(*peer));
        press(button.constData());
        // The click sends nothing; the next tick sends its first frame.
        QVERIFY(peer->silent());

        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), msgId);
        if (msgId == MsgId::Command)
            QCOMPARE(int(sent.byte(0)), first);
        else if (msgId == MsgId::Request)
            QCOMPARE(int(sent.requestedId()), first);
        else
            QCOMPARE(sent.payload.size(), ParamCodec::ParameterBlockSize);
    }

    void secondRequestOfATickWins()
    {
        QVERIFY(rig->connect(*peer));
        press("pushButton_CmdOperation_1");
        press("pushButton_DownParamAll");
        QVERIFY(peer->silent());
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        QCOMPARE(int(sent.requestedId()), 0);
    }

    void queuedButtons_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("arguments");
        QTest::newRow("lock") << QByteArray("pushButton_CmdOperation_7") << 7 << QByteArray::fromHex("01");
        QTest::newRow("follow") << QByteArray("pushButton_CmdOperation_8") << 7 << QByteArray::fromHex("00");
        QTest::newRow("look down") << QByteArray("pushButton_CmdOperation_9") << 7 << QByteArray::fromHex("02");
        QTest::newRow("gaze") << QByteArray("pushButton_CmdOperation_11") << 7 << QByteArray::fromHex("04");
        QTest::newRow("zoom in") << QByteArray("pushButton_CmdOperation_13") << 9 << QByteArray::fromHex("000100");
        QTest::newRow("zoom stop") << QByteArray("pushButton_CmdOperation_14") << 9 << QByteArray::fromHex("000000");
        QTest::newRow("zoom out") << QByteArray("pushButton_CmdOperation_15") << 9 << QByteArray::fromHex("00ffff");
        QTest::newRow("centre") << QByteArray("pushButton_CmdOperation_16") << 16 << QByteArray::fromHex("07");
    }
    void queuedButtons()
    {
        QFETCH(QByteArray, button);
        QFETCH(int, code);
        QFETCH(QByteArray, arguments);
        QVERIFY(rig->connect(*peer));
        // A round of polls has started: the button's command replaces the rest.
        QCOMPARE(int(tickAndCatch().requestedId()), int(MsgId::DeviceInfo));

        press(button.constData());
        SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Command));
        const quint8 sequence = sent.byte(1);
        QCOMPARE(sent.payload.left(9), command(quint8(code), sequence, arguments));

        // Pressed again once answered: a new command, with the next sequence.
        rig->answer(sent);
        press(button.constData());
        sent = tickAndCatch();
        QCOMPARE(sent.payload.left(9), command(quint8(code), quint8(sequence + 1), arguments));
    }

    // Command 7 with track, then command 17, each once the controller
    // answered the one before, with consecutive command sequences.
    void trackQueuesTwoCommands()
    {
        QVERIFY(rig->connect(*peer));
        press("pushButton_CmdOperation_10");

        SentFrame sent = tickAndCatch();
        const quint8 sequence = sent.byte(1);
        QCOMPARE(sent.payload.left(9), command(7, sequence, QByteArray::fromHex("03")));
        // Unanswered, it goes out again before the second.
        sent = tickAndCatch();
        QCOMPARE(sent.payload.left(9), command(7, sequence, QByteArray::fromHex("03")));
        rig->answer(sent);
        sent = tickAndCatch();
        QCOMPARE(sent.payload.left(9), command(17, quint8(sequence + 1), QByteArray::fromHex("2e2d36370200")));
    }

    // --- Sliders --------------------------------------------------------------

    void absoluteZoomSlider()
    {
        QVERIFY(rig->connect(*peer));
        QTest::ignoreMessage(QtDebugMsg, "slidder value change {2500}");
        ui().horizontalSlider_ZoomValue->setValue(2500);
        const SentFrame sent = tickAndCatch();
        QCOMPARE(sent.payload.left(9), command(9, sent.byte(1), QByteArray::fromHex("03c409")));
    }

    void zoomControlSlider()
    {
        QVERIFY(rig->connect(*peer));
        QTest::ignoreMessage(QtDebugMsg, "Zoom value: 40");
        ui().verticalSlider_zoom->setValue(40);
        SentFrame sent = tickAndCatch();
        const quint8 sequence = sent.byte(1);
        QCOMPARE(sent.payload.left(9), command(9, sequence, QByteArray::fromHex("000100")));
        // Each move replaces the command not answered yet.
        QTest::ignoreMessage(QtDebugMsg, "Zoom value: -7");
        ui().verticalSlider_zoom->setValue(-7);
        sent = tickAndCatch();
        QCOMPARE(sent.payload.left(9), command(9, quint8(sequence + 1), QByteArray::fromHex("00ffff")));

        QTest::ignoreMessage(QtDebugMsg, "Zoom value: 0");
        emit ui().verticalSlider_zoom->sliderReleased();
        QCOMPARE(ui().verticalSlider_zoom->value(), 0);
        sent = tickAndCatch();
        QCOMPARE(sent.payload.left(9), command(9, quint8(sequence + 2), QByteArray::fromHex("000000")));
        // And answered, the polls follow.
        rig->answer(sent);
        sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
    }

    void steeringSliders()
    {
        QVERIFY(rig->connect(*peer));
        MainWindow &window = rig->w();
        window.setClockRunning(true);
        ui().horizontalSlider_PitchControlValue->setValue(-300);
        ui().horizontalSlider_HeadingControlValue->setValue(900);

        // While a slider is held, the control message goes out in place of
        // the polls, with both sliders' positions.
        emit ui().horizontalSlider_PitchControlValue->sliderPressed();
        QCOMPARE(window.tickInterval(), 20);
        verifySteering(-300, 900);
        emit ui().horizontalSlider_HeadingControlValue->sliderPressed();
        QCOMPARE(window.tickInterval(), 20);
        verifySteering(-300, 900);
        emit ui().horizontalSlider_HeadingControlValue->sliderReleased();
        QCOMPARE(ui().horizontalSlider_HeadingControlValue->value(), 0);
        // Back at 50 ms although the pitch slider is still held.
        QCOMPARE(window.tickInterval(), 50);
        QVERIFY(window.clockRunning());
        verifySteering(-300, 0);

        emit ui().horizontalSlider_PitchControlValue->sliderReleased();
        QCOMPARE(ui().horizontalSlider_PitchControlValue->value(), 0);
        QCOMPARE(window.tickInterval(), 50);
        window.setClockRunning(false);
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        QCOMPARE(int(sent.requestedId()), int(MsgId::DeviceInfo));
    }

    // --- Parameter widgets ----------------------------------------------------

    // The controller reverses functions 5 and 6; function 5 loses its
    // channel, and with it its reversal.
    void sbusMapChangeUnticksItsBox()
    {
        DeviceData record = controllerDefaults();
        record.sbusInverseMask = 0x30;
        rig->setController(1, record);
        QVERIFY(rig->connect(*peer));
        QVERIFY(ui().checkBox_Inverse_5->isChecked());
        QVERIFY(ui().checkBox_Inverse_6->isChecked());

        ui().comboBox_sbus_map5->setCurrentIndex(0);
        QVERIFY(!ui().checkBox_Inverse_5->isChecked());
        QVERIFY(ui().checkBox_Inverse_6->isChecked());
        QCOMPARE(state(), Session::State::Uploading);

        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        const QList<QByteArray> uploads = WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.last().at(14 + 4), char(0xFF));
        QCOMPARE(uploads.last().mid(60, 4), QByteArray::fromHex("20000000"));
        QCOMPARE(rig->storedParameterBlock(), uploads.last());
        QCOMPARE(rig->statusText(), verified);
    }

    // Before the parameters are read the change is refused, but the box
    // still loses its tick.
    void sbusMapChangeUnticksItsBoxBeforeTheRead()
    {
        hearController();
        ui().checkBox_Inverse_5->setChecked(true);
        ui().checkBox_Inverse_6->setChecked(true);
        ui().comboBox_sbus_map5->setCurrentIndex(3);
        QVERIFY(!ui().checkBox_Inverse_5->isChecked());
        QVERIFY(ui().checkBox_Inverse_6->isChecked());
        QCOMPARE(state(), Session::State::Reading);
        QCOMPARE(rig->statusText(), notReadEnglish);
    }

    // Each edit signal passes the form's changes to the session, which
    // starts the upload, store and read-back.
    void editSignalsStartTheSequence_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("value");
        QTest::newRow("S.BUS map") << "comboBox_sbus_map2" << "7";
        QTest::newRow("inversion box") << "checkBox_Inverse_3" << "1";
        QTest::newRow("address, left") << "lineEdit_SelfIP" << "192.168.144.77";
        QTest::newRow("stream type") << "comboBox_StreamType" << "Manual";
        QTest::newRow("stream text, settled") << "textEdit_Stream2" << "rtsp://other";
    }
    void editSignalsStartTheSequence()
    {
        QFETCH(QString, widget);
        QFETCH(QString, value);
        QVERIFY(rig->connect(*peer));
        const QByteArray before = stored();
        QVERIFY(setWidgetValue(rig->w(), widget, value));
        if (widget.startsWith(QLatin1String("lineEdit")) || widget.startsWith(QLatin1String("textEdit")))
            finishEdit(widget);
        QCOMPARE(state(), Session::State::Uploading);
        QVERIFY(rig->settle(*peer));
        QCOMPARE(rig->statusText(), verified);
        QVERIFY(stored() != before);
        QCOMPARE(stored(), rig->controllerModel().parameterBlock() + rig->controllerModel().streamBlock());
    }

    // Before the controller's parameters are read there is nothing to edit
    // them against: the window says so, and the download replaces the entry.
    void editsBeforeTheParametersAreReadAreRefused_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("button"); // "finish": the entry is finished
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("S.BUS map") << "comboBox_sbus_map2" << "7" << QByteArray() << true << notReadEnglish;
        QTest::newRow("inversion box") << "checkBox_Inverse_3" << "1" << QByteArray() << false << notReadChinese;
        QTest::newRow("address, left") << "lineEdit_SelfIP" << "10.0.0.1" << QByteArray("finish") << true
                                       << notReadEnglish;
        QTest::newRow("stream type") << "comboBox_StreamType" << "Manual" << QByteArray() << true << notReadEnglish;
        QTest::newRow("stream text, settled")
            << "textEdit_Stream1" << "rtsp://x" << QByteArray("finish") << false << notReadChinese;
        QTest::newRow("Upload") << QString() << QString() << QByteArray("pushButton_UpParamAll") << true << notReadEnglish;
        QTest::newRow("Save") << QString() << QString() << QByteArray("pushButton_SaveParam") << false << notReadChinese;
    }
    void editsBeforeTheParametersAreReadAreRefused()
    {
        QFETCH(QString, widget);
        QFETCH(QString, value);
        QFETCH(QByteArray, button);
        QFETCH(bool, english);
        QFETCH(QString, text);
        hearController();
        rig->w().setEnglish(english);
        DebugLogCapture log;
        if (!widget.isEmpty())
            QVERIFY(setWidgetValue(rig->w(), widget, value));
        if (button == "finish")
            finishEdit(widget);
        else if (!button.isEmpty())
            press(button.constData());
        QCOMPARE(rig->statusText(), text);
        // The debug log keeps English.
        QVERIFY2(log.lines().contains(notReadEnglish), qPrintable(log.lines().join(QLatin1Char('|'))));
        // The read goes on.
        QCOMPARE(state(), Session::State::Reading);

        // Nothing is written; the download fills the form.
        QVERIFY(rig->settle(*peer));
        const QList<SentFrame> sent = rig->takeCaught();
        QVERIFY(WindowRig::payloadsOf(sent, MsgId::ParameterBlock).isEmpty());
        QVERIFY(WindowRig::payloadsOf(sent, MsgId::StreamBlock).isEmpty());
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144.108"));
        QCOMPARE(ui().comboBox_sbus_map2->currentIndex(), 2);
    }

    // Entries changed and not finished go out with the next edit, and not
    // before; a selector of the service pages is such an edit at once.
    void unfinishedEntriesGoOutWithTheNextEdit()
    {
        QVERIFY(rig->connect(*peer));
        ui().lineEdit_DestIP2->setText(QStringLiteral("1.2.3.4"));
        ui().lineEdit_imudist_x->setText(QStringLiteral("-7"));
        QCOMPARE(state(), Session::State::Ready);
        QVERIFY(rig->settle(*peer));
        QVERIFY(WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock).isEmpty());

        ui().comboBox_imuinstallation->setCurrentIndex(4);
        QCOMPARE(state(), Session::State::Uploading);
        QVERIFY(rig->settle(*peer));
        const QList<QByteArray> uploads = WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(int(uploads.last().at(7)), 4);
        QCOMPARE(uploads.last().mid(8, 2), QByteArray::fromHex("f9ff"));
        QCOMPARE(uploads.last().mid(48, 4), QByteArray::fromHex("01020304"));
        QCOMPARE(rig->storedParameterBlock(), uploads.last());
    }

    void streamEditMarksOnceAfterTheLastKey()
    {
        QVERIFY(rig->connect(*peer));
        ParameterEditor &editor = rig->w().parameterEditor();
        ui().textEdit_Stream2->setPlainText(QStringLiteral("rt"));
        QVERIFY(editor.streamEditWaiting());
        ui().textEdit_Stream2->setPlainText(QStringLiteral("rts"));
        QVERIFY(editor.streamEditWaiting());
        QCOMPARE(state(), Session::State::Ready);

        // The wait ends: one mark, and nothing left to mark again.
        editor.streamEditSettled();
        QCOMPARE(state(), Session::State::Uploading);
        QVERIFY(!editor.streamEditWaiting());
        QVERIFY(rig->settle(*peer));
        const QList<QByteArray> streams = WindowRig::payloadsOf(rig->takeCaught(), MsgId::StreamBlock);
        QVERIFY(!streams.isEmpty());
        QCOMPARE(streams.last().mid(5), QByteArray("rtsp://192.168.144.25:8554/main.264\nrts"));
    }

    void streamTypeSwitchesEditing()
    {
        rig->w().parameterEditor().streamTypeChanged(1);
        QCOMPARE(ui().textEdit_Stream3->textInteractionFlags(), Qt::TextEditorInteraction);
        QVERIFY(!ui().textEdit_Stream3->isReadOnly());
        rig->w().parameterEditor().streamTypeChanged(0);
        QCOMPARE(ui().textEdit_Stream3->textInteractionFlags(), Qt::TextBrowserInteraction);
        QVERIFY(ui().textEdit_Stream1->isReadOnly());
    }

    // The controller restores its defaults (command 207) once its
    // parameters are read, so that the journal holds what they were; the
    // form then shows them, read afresh, with nothing written. Before the
    // read nothing is sent.
    void resetParam_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("parameters shown") << true;
        QTest::newRow("parameters not read yet") << false;
    }
    void resetParam()
    {
        QFETCH(bool, shown);
        DeviceData record = controllerDefaults();
        record.destPort1 = 1234;
        rig->setController(1, record);
        if (shown) {
            QVERIFY(rig->connect(*peer));
            QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("1234"));
        } else {
            hearController();
        }
        press("pushButton_ResetParam");
        QVERIFY(peer->silent());
        if (!shown) {
            QCOMPARE(rig->statusText(), notReadEnglish);
            QVERIFY(rig->settle(*peer));
            for (const SentFrame &frame : rig->takeCaught())
                QVERIFY(frame.msgId != MsgId::Command || frame.byte(0) != CommandCode::RestoreDefaults);
            QCOMPARE(rig->parameters()->destPort1, quint16(1234));
            return;
        }
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Command));
        QCOMPARE(int(sent.byte(0)), int(CommandCode::RestoreDefaults));
        rig->answer(sent);

        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        const QList<SentFrame> after = rig->takeCaught();
        QVERIFY(WindowRig::payloadsOf(after, MsgId::ParameterBlock).isEmpty());
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("14550"));
        QCOMPARE(rig->parameters()->destPort1, quint16(14550));
    }

    // --- Tabs -----------------------------------------------------------------

    // A controller shown again starts afresh: nothing known of it is kept,
    // and its parameters are read again.
    void tabChangeForgetsTheDevice()
    {
        LoopbackPeer second(rig->udpPort());
        QVERIFY(rig->connect(*peer));
        QVERIFY(rig->addPeer(second));
        QVERIFY(rig->runUntil(*peer, [&] {
            const Telemetry live = rig->telemetry();
            return live.complete() && live.values.gimbalPitch != 0 && live.values.sbusChannels[4] != 0;
        }));
        QCOMPARE(int(rig->identity()->model), 1);
        rig->tick();
        QVERIFY(peer->takeFrames(1).first().sequence != 0);
        QVERIFY(ui().label_GimbalPitch->text() != livedisplay::liveTexts(DeviceData{}).gimbalAngles[1]);

        ui().tabWidget->setCurrentIndex(1);
        ui().tabWidget->setCurrentIndex(0);
        QVERIFY(!rig->identity());
        QVERIFY(!rig->parameters());
        const Telemetry live = rig->telemetry();
        QVERIFY(!live.gimbalStateHeard && !live.carrierStateHeard);
        QCOMPARE(live.values.gimbalPitch, 0.0f);
        QCOMPARE(int(live.values.sbusChannels[4]), 0);
        QCOMPARE(rig->state(), Session::State::Reading);
        // The live display shows the zeros at once.
        QCOMPARE(ui().label_GimbalPitch->text(), livedisplay::liveTexts(DeviceData{}).gimbalAngles[1]);
        // The frames count from 0 again, and the parameters are read first.
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.sequence), 0);
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        QCOMPARE(int(sent.requestedId()), int(MsgId::DeviceInfo));
        rig->answer(sent);
        QCOMPARE(int(tickAndCatch().requestedId()), int(MsgId::ParameterBlock));
    }

    // An edit meant for the previous controller never reaches the new one,
    // nor the old one when it is shown again; the window says what was left
    // behind: edits not uploaded are gone, uploaded ones the controller
    // holds without having stored them.
    void tabChangeDropsThePendingEdit_data()
    {
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("heldAddress"); // what the controller holds when read again
        QTest::newRow("not uploaded") << false << "Parameter edits not uploaded yet were dropped"
                                      << "192.168.144.108";
        QTest::newRow("uploaded, not stored") << true << "Controller %1 holds uploaded parameters that are not stored"
                                              << "192.168.144. 77";
    }
    void tabChangeDropsThePendingEdit()
    {
        QFETCH(bool, uploaded);
        QFETCH(QString, text);
        QFETCH(QString, heldAddress);
        LoopbackPeer second(rig->udpPort());
        QVERIFY(rig->connect(*peer));
        QVERIFY(rig->addPeer(second));
        const QByteArray before = stored();
        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
        rig->finishEditing();
        if (uploaded)
            QVERIFY(rig->runUntil(*peer, [&] { return state() == Session::State::Storing; }));
        else
            QCOMPARE(state(), Session::State::Uploading);
        ui().textEdit_Stream1->setPlainText(QStringLiteral("rtsp://typing"));
        QVERIFY(rig->w().parameterEditor().streamEditWaiting());

        ui().tabWidget->setCurrentIndex(1);
        QCOMPARE(rig->statusText(), text.arg(peer->tabText()));
        QVERIFY(!rig->w().parameterEditor().streamEditWaiting());
        QCOMPARE(state(), Session::State::Reading);

        ui().tabWidget->setCurrentIndex(0);
        QCOMPARE(state(), Session::State::Reading);
        QVERIFY(!rig->parameters());
        // Until the controller's values are read again, edits are refused.
        rig->finishEditing();
        QCOMPARE(rig->statusText(), notReadEnglish);
        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        QVERIFY(WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock).isEmpty());
        QCOMPARE(ui().lineEdit_SelfIP->text(), heldAddress);
        QCOMPARE(ui().textEdit_Stream1->toPlainText(), QStringLiteral("rtsp://192.168.144.25:8554/main.264"));
        QCOMPARE(stored(), before);
    }

    // --- Entries that hold no value ---------------------------------------------

    // While an entry cannot be read as a value of its field, nothing is
    // written: the window names the field, and the edit goes out once the
    // entry holds a value again.
    void entryWithoutAValueHoldsTheUpload_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("status");
        const QString notYet = QStringLiteral(", parameters not uploaded yet");
        QTest::newRow("empty address") << "lineEdit_SelfIP" << "" << true << "Controller IP is incomplete" + notYet;
        QTest::newRow("partial address, Chinese") << "lineEdit_GatewayIP" << "192.168." << false
                                                  << "默认网关 不完整，参数暂不上传";
        QTest::newRow("partial mask") << "lineEdit_SubnetMask" << "255.255" << true
                                      << "Subnet Mask is incomplete" + notYet;
        QTest::newRow("mask with a hole") << "lineEdit_SubnetMask" << "255.255.0.255" << true
                                          << "Subnet Mask is no subnet mask" + notYet;
        QTest::newRow("service page address") << "lineEdit_DestIP2" << "10.0" << true
                                              << "Service 2 destination IP is incomplete" + notYet;
        QTest::newRow("empty port") << "lineEdit_DestPort1" << "" << true
                                    << "Service 1 destination port is incomplete" + notYet;
        QTest::newRow("port 65536") << "lineEdit_SourcePort1" << "65536" << true
                                    << "Service 1 source port is out of range (0 to 65535)" + notYet;
        QTest::newRow("empty service port, Chinese") << "lineEdit_SourcePort2" << "" << false
                                                     << "服务2源端口 不完整，参数暂不上传";
        QTest::newRow("offset 1.5") << "lineEdit_gpsdist_x" << "1.5" << true << "GPS dist_x(mm) is incomplete" + notYet;
        QTest::newRow("offset beyond 16 bits") << "lineEdit_imudist_z" << "-40000" << true
                                               << "IMU dist_z(mm) is out of range (-32768 to 32767)" + notYet;
        QTest::newRow("stream text beyond Latin-1") << "textEdit_Stream1" << "rtsp://相机" << true
                                                    << "Stream address holds characters the controller cannot store"
                                                           + notYet;
        QTest::newRow("stream text beyond Latin-1, Chinese") << "textEdit_Stream3" << "Ω" << false
                                                             << "码流地址 含有控制器无法保存的字符，参数暂不上传";
    }
    void entryWithoutAValueHoldsTheUpload()
    {
        QFETCH(QString, widget);
        QFETCH(QString, text);
        QFETCH(bool, english);
        QFETCH(QString, status);
        QVERIFY(rig->connect(*peer));
        rig->w().setEnglish(english);
        auto *line = rig->w().findChild<QLineEdit *>(widget);
        auto *editor = rig->w().findChild<QTextEdit *>(widget);
        const QString whole = line ? line->text() : editor->toPlainText();
        QVERIFY(setWidgetValue(rig->w(), widget, text));
        finishEdit(widget);
        QCOMPARE(state(), Session::State::Uploading);

        // Neither the sequence nor the buttons start a write.
        rig->takeCaught();
        rig->runUntil(*peer, [] { return false; }, 5);
        QCOMPARE(rig->statusText(), status);
        press("pushButton_UpParamAll");
        QCOMPARE(rig->statusText(), status);
        press("pushButton_SaveParam");
        QCOMPARE(rig->statusText(), status);
        rig->runUntil(*peer, [] { return false; }, 5);
        const QList<SentFrame> held = rig->takeCaught();
        QVERIFY(WindowRig::payloadsOf(held, MsgId::ParameterBlock).isEmpty());
        QVERIFY(WindowRig::payloadsOf(held, MsgId::StreamBlock).isEmpty());
        QCOMPARE(state(), Session::State::Uploading);

        // Whole again: nothing goes while the entry is not finished; once it
        // is, its values are the controller's own, which its memory holds:
        // they are stored without an upload.
        QVERIFY(setWidgetValue(rig->w(), widget, whole));
        rig->runUntil(*peer, [] { return false; }, 5);
        QVERIFY(WindowRig::payloadsOf(rig->takeCaught(), MsgId::Command).isEmpty());
        finishEdit(widget);
        QVERIFY(rig->settle(*peer));
        const QList<SentFrame> released = rig->takeCaught();
        QVERIFY(WindowRig::payloadsOf(released, MsgId::ParameterBlock).isEmpty());
        const QList<QByteArray> commands = WindowRig::payloadsOf(released, MsgId::Command);
        QCOMPARE(commands.size(), 1);
        QCOMPARE(quint8(commands.first().at(0)), quint8(CommandCode::SaveParameters));
    }

    // A held entry typed into key by key goes out only when it is finished:
    // the keystroke that makes it whole does not release it, and a read-back
    // meanwhile does not overwrite what is typed.
    void heldEntryGoesWhenFinishedNotOnAKeystroke_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("byReturn"); // else the focus leaves the line
        QTest::newRow("controller address, Return")
            << "lineEdit_SelfIP" << "127.0.0." << "150" << "address" << true;
        QTest::newRow("service 2 address, focus out")
            << "lineEdit_DestIP2" << "10.1.2." << "50" << "service2_destination" << false;
        QTest::newRow("source port, Return") << "lineEdit_SourcePort2" << "" << "1001" << "service2_source_port" << true;
    }
    void heldEntryGoesWhenFinishedNotOnAKeystroke()
    {
        QFETCH(QString, widget);
        QFETCH(QString, held);
        QFETCH(QString, rest);
        QFETCH(QString, key);
        QFETCH(bool, byReturn);
        QVERIFY(rig->connect(*peer));
        rig->w().setEnglish(true);
        const QByteArray stored = rig->storedParameterBlock();
        auto *line = rig->w().findChild<QLineEdit *>(widget);
        const auto finish = [line, byReturn] {
            if (byReturn) {
                QTest::keyClick(line, Qt::Key_Return);
                return;
            }
            QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(line, &left);
        };
        line->setFocus();
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, held);
        finish();
        rig->runUntil(*peer, [] { return false; }, 3);
        QVERIFY2(rig->statusText().contains(QStringLiteral("incomplete")), qPrintable(rig->statusText()));
        // Marked with the palette's highlight while it holds the write.
        const auto marked = [line] { return line->palette().color(QPalette::Base) == line->palette().color(QPalette::Highlight); };
        QVERIFY(marked());

        // Typed on, a key at a time, with ticks and a read-back between.
        rig->takeCaught();
        for (const QChar typed : rest) {
            QTest::keyClicks(line, QString(typed));
            rig->runUntil(*peer, [] { return false; }, 3);
        }
        rig->w().parameterEditor().showParameters(QString());
        QCOMPARE(line->text().remove(QLatin1Char(' ')), held + rest);
        QVERIFY(WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock).isEmpty());
        QCOMPARE(rig->storedParameterBlock(), stored);

        finish();
        QVERIFY(rig->settle(*peer));
        DeviceData expected = *rig->parameters();
        const ParamTable::Field &field = *ParamTable::find(key);
        ParamTable::setValue(expected, field, ParamTable::read(field, held + rest).value);
        QCOMPARE(rig->storedParameterBlock(), parameterBlockOf(expected));
        QCOMPARE(ParamTable::entryText(field, ParamTable::value(*rig->parameters(), field)).remove(QLatin1Char(' ')),
                 held + rest);
        QVERIFY(!marked());
    }

    // --- Edits and the sequence --------------------------------------------------

    // Another console stored a change while this window showed the
    // controller: the window's next edit keeps it rather than sending its
    // own old record back.
    void anotherConsolesChangeIsKept()
    {
        QVERIFY(rig->connect(*peer));
        QByteArray theirs = rig->controllerModel().parameterBlock();
        theirs[38] = char(10), theirs[39] = char(9), theirs[40] = char(9), theirs[41] = char(1); // gateway
        rig->controllerModel().receive(MsgId::ParameterBlock, theirs);
        rig->controllerModel().receive(MsgId::Command, QByteArray::fromHex("c8f10000000000000000000000000000"));
        QCOMPARE(rig->storedParameterBlock(), theirs);
        rig->runUntil(*peer, [] { return false; }, 30);

        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
        rig->finishEditing();
        QVERIFY(rig->settle(*peer));
        QCOMPARE(rig->statusText(), verified);
        QCOMPARE(rig->storedParameterBlock().mid(33, 4), QByteArray::fromHex("c0a8904d"));
        QCOMPARE(rig->storedParameterBlock().mid(38, 4), QByteArray::fromHex("0a090901"));
        QCOMPARE(ui().lineEdit_GatewayIP->text(), QStringLiteral(" 10.  9.  9.  1"));
    }

    // An upload's values are fixed when it is queued: what the operator
    // changes while its frames go out again waits for the next sequence,
    // and the read-back in between does not overwrite it.
    void editDuringSequenceGoesOutNext()
    {
        QVERIFY(rig->connect(*peer));
        const int downloadsBefore = rig->statusHistory().count(QStringLiteral("Download parameter success"));
        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
        rig->finishEditing();

        SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        rig->answer(sent);
        const SentFrame upload = tickAndCatch();
        QCOMPARE(int(upload.msgId), int(MsgId::ParameterBlock));
        QCOMPARE(upload.payload.mid(33, 4), QByteArray::fromHex("c0a8904d"));

        // Unanswered: sent again, with the values it was queued with.
        ui().lineEdit_GatewayIP->setText(QStringLiteral("10.1.1.1"));
        rig->finishEditing();
        sent = tickAndCatch();
        QCOMPARE(sent.payload, upload.payload);
        rig->answer(sent);

        // The first sequence reads back; the form keeps the gateway edit.
        QVERIFY(rig->runUntil(*peer, [&] {
            return rig->statusHistory().count(QStringLiteral("Download parameter success")) > downloadsBefore;
        }));
        QCOMPARE(ui().lineEdit_GatewayIP->text(), QStringLiteral(" 10.  1.  1.  1"));
        QCOMPARE(state(), Session::State::Uploading);
        QVERIFY(!rig->statusHistory().contains(verified));

        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        const QList<QByteArray> uploads = WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.last().mid(33, 4), QByteArray::fromHex("c0a8904d"));
        QCOMPARE(uploads.last().mid(38, 4), QByteArray::fromHex("0a010101"));
        QCOMPARE(rig->statusText(), verified);
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144. 77"));
        QCOMPARE(ui().lineEdit_GatewayIP->text(), QStringLiteral(" 10.  1.  1.  1"));
        QCOMPARE(rig->controllerModel().parameterBlock(), uploads.last());
        QCOMPARE(rig->storedParameterBlock(), uploads.last());
    }

    // Message 0 tells the controller's current address (a DHCP lease,
    // say); an upload still sends the configured address the form was
    // filled with, which the operator did not change.
    void uploadStartsFromTheShownRecord()
    {
        QVERIFY(rig->connect(*peer));
        QByteArray info(38, '\0');
        info[16] = char(1);
        info.replace(33, 4, QByteArray::fromHex("0a000063")); // 10.0.0.99
        rig->deliver(MsgId::DeviceInfo, info);
        QCOMPARE(rig->identity()->addressInUse[0], quint8(10));
        QCOMPARE(rig->parameters()->selfIp[0], quint8(192));
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144.108"));

        ui().lineEdit_GatewayIP->setText(QStringLiteral("192.168.144.254"));
        rig->finishEditing();
        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        const QList<QByteArray> uploads = WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.first().mid(33, 4), QByteArray::fromHex("c0a8906c"));
        QCOMPARE(uploads.first().mid(38, 4), QByteArray::fromHex("c0a890fe"));
    }

    // The controller fails command 200: the window says so and shows the
    // controller's values read afresh.
    void refusedStoreIsReported_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << true << "Controller refused to store the parameters";
        QTest::newRow("Chinese") << false << "控制器拒绝保存参数";
    }
    void refusedStoreIsReported()
    {
        QFETCH(bool, english);
        QFETCH(QString, text);
        QVERIFY(rig->connect(*peer));
        rig->w().setEnglish(english);
        rig->controllerModel().refuseStore();
        const QByteArray before = stored();
        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
        rig->finishEditing();
        DebugLogCapture log;
        rig->takeCaught();
        QVERIFY(rig->settle(*peer));

        QVERIFY2(rig->statusHistory().contains(text), qPrintable(rig->statusHistory().join(QLatin1Char('|'))));
        // The debug log keeps English.
        QVERIFY(log.lines().contains(QStringLiteral("Controller refused to store the parameters")));
        QVERIFY(!rig->statusHistory().contains(verified));
        QVERIFY(!rig->statusHistory().contains(QStringLiteral("参数已保存并校验")));
        // Read afresh after the refusal, and nothing stored.
        QList<int> afterRefusal;
        bool refused = false;
        for (const SentFrame &sent : rig->takeCaught()) {
            if (sent.msgId == MsgId::Command && sent.byte(0) == CommandCode::SaveParameters)
                refused = true;
            else if (refused && sent.msgId == MsgId::Request)
                afterRefusal << sent.requestedId();
        }
        QCOMPARE(afterRefusal.mid(0, 3), (QList<int>{0, 20, 21}));
        QCOMPARE(stored(), before);
        // The read afresh does not take the refusal off the status bar.
        QVERIFY2(rig->statusText().contains(text), qPrintable(rig->statusText()));
    }

    // Parameters uploaded and not stored yet when the operator closes the
    // link: the status bar says so beside the link's news, and keeps it.
    void unstoredUploadIsToldOnClosing()
    {
        QVERIFY(rig->connect(*peer));
        rig->w().setEnglish(true);
        rig->controllerModel().slowStore(60);
        ui().lineEdit_DestPort1->setText(QStringLiteral("6666"));
        rig->finishEditing();
        QVERIFY(rig->runUntil(*peer, [this] { return state() == Session::State::Storing; }));
        press("pushButton_DebugSwitch");
        QVERIFY(!rig->w().linkPanel().link().isOpen());
        QVERIFY2(rig->statusText().contains(QStringLiteral("holds uploaded parameters that are not stored")),
                 qPrintable(rig->statusText()));
    }

    // New texts on the stream-type items are no choice of the operator's.
    void languageSwitchMarksNoEdit()
    {
        DeviceData record = controllerDefaults();
        record.streamType = 1;
        rig->setController(1, record);
        QVERIFY(rig->connect(*peer));
        QCOMPARE(ui().comboBox_StreamType->currentIndex(), 1);
        press("pushButton_Language");
        press("pushButton_Language");
        QCOMPARE(state(), Session::State::Ready);
        QCOMPARE(ui().comboBox_StreamType->currentIndex(), 1);
        rig->takeCaught();
        QVERIFY(rig->settle(*peer));
        QVERIFY(WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock).isEmpty());
    }
};

QTEST_MAIN(TestActions)

#include "tst_actions.moc"
