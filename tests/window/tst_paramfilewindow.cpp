// Saving a controller's parameters to a file and loading a file into the
// form and the controller, and the service pages' own window.

#include <QStatusBar>
#include <QtTest>
#include <cstring>

#include "paramfile.h"
#include "paramtestsupport.h"

namespace {

// The reference state of these tests: the simulated controller starts with it, files are built
// from changed copies of it, and saved files are compared against it. A test that changes one
// field here shifts the expected counts of differing fields elsewhere.
DeviceData shownController()
{
    DeviceData d;
    const quint8 self[4] = {192, 168, 1, 20};
    std::memcpy(d.selfIp, self, 4);
    std::memcpy(d.cameraIp, self, 4);
    d.subnetPrefixLength = 24;
    for (quint8 &entry : d.sbusMap)
        entry = 0xFF;
    // Entries count functions and channels from zero, with 0xFF for none: index 2 holding 4 is
    // logged as function3_channel 5.
    d.sbusMap[2] = 4;
    d.destPort1 = 5760;
    std::strcpy(d.streamText, "rtsp://192.168.1.20/main");
    return d;
}

// Maps model 3 to the name Cam3, which the saved file's header and proposed file name must carry.
const QStringList modelMap{"3,Cam3,7,8"};
const QString verified = QStringLiteral("Parameters stored and verified");

} // namespace

// Each test drives a real main window against a simulated controller reached through a loopback
// peer. A test sets the answers the window will get (chosenFile, answer), presses a button, then
// checks the status text, the form, the blocks that went out, and the controller's memory and
// stored copy. The file and confirmation questions are replaced by callbacks into this object, so
// no dialog opens.
class TestParamFileWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;
    // Built on the UDP port of the current rig, so it has to be made anew whenever the rig or its
    // window is.
    std::unique_ptr<LoopbackPeer> peer;
    QStringList questions;
    bool answer = true;
    QString chosenFile;
    QString proposedFile;
    // Tells a refusal before the file question from one after it; chosenFile alone cannot show
    // whether the window asked.
    bool asked = false;

    Form &ui() { return rig->ui(); }
    QString status() { return rig->statusText(); }
    void press(const char *button) { rig->press(QString::fromLatin1(button)); }

    // The window of a rig made anew answers the file questions of the test.
    // The file buttons are on the service pages.
    void makeRig(const QByteArray &settings = serviceModeSettings)
    {
        // The rig before goes first: its working directory is left as it was.
        peer.reset();
        rig.reset();
        rig = std::make_unique<WindowRig>(modelMap, settings);
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
        // Model 3 has to agree with modelMap and with the default model of savedFile(); otherwise
        // loading would raise the question about another model.
        rig->setController(3, shownController());
        rig->setVersions(21, 9);
        answerTheQuestions();
    }
    void answerTheQuestions()
    {
        // Saving and loading get the same answer, so a test must set chosenFile before it presses
        // either button. The callbacks read the members when called, so later changes to
        // chosenFile or answer still count.
        rig->w().setFileQuestion([this](bool, const QString &proposal) {
            asked = true;
            proposedFile = proposal;
            return chosenFile;
        });
        rig->w().setConfirmation([this](const QString &question) {
            questions << question;
            return answer;
        });
    }

    // Builds file content without going through the window. Passing a model other than 3 makes a
    // file that the window must ask about before loading it.
    QByteArray savedFile(const DeviceData &data, quint8 model = 3)
    {
        ParamFile::Contents contents;
        contents.header.model = model;
        contents.header.saved = QDateTime::currentDateTime();
        ParamTable::copyParameters(data, contents.parameters);
        return ParamFile::write(contents);
    }

    ParamFile::Contents readFile(const QString &path)
    {
        ParamFile::Contents contents;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // QVERIFY would not do here, as it returns without a value. The failure is recorded,
            // but the caller goes on with whatever contents hold.
            QTest::qFail(qPrintable(QStringLiteral("no file %1").arg(path)), __FILE__, __LINE__);
            return contents;
        }
        ParamFile::Error error;
        if (!ParamFile::read(file.readAll(), &contents, &error))
            QTest::qFail(qPrintable(QStringLiteral("%1 does not read back").arg(path)), __FILE__, __LINE__);
        return contents;
    }

    void writeChosenFile(const QByteArray &content)
    {
        chosenFile = QDir::current().filePath(QStringLiteral("chosen.ini"));
        QFile file(chosenFile);
        // A failure here leaves only this helper; the calling test carries on. The file is closed
        // when the helper returns, so the window reads the full content afterwards.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Settles; the payloads of message 20 that went out meanwhile.
    QList<QByteArray> settleAndTakeUploads()
    {
        // Drops what was caught before the call, so that the result covers only the frames sent
        // while settling.
        rig->takeCaught();
        // A marker instead of an empty list: tests that expect no upload would otherwise pass when
        // the link never settles.
        if (!rig->settle(*peer))
            return {QByteArray("did not settle")};
        return WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
    }

private slots:
    // Qt Test runs this before each test function and each data row, all on the same object, so
    // answers and records left by one test must be cleared for the next.
    void init()
    {
        questions.clear();
        answer = true;
        asked = false;
        chosenFile.clear();
        proposedFile.clear();
        makeRig();
    }
    void cleanup()
    {
        rig.reset();
        peer.reset();
    }

    // The file holds what the controller holds, as last read: an edit not
    // stored yet is no value of the controller's; once stored and read
    // back, it is.
    void saveWritesWhatTheControllerHolds()
    {
        QVERIFY(rig->connect(*peer));
        // setText() does not emit editingFinished, so the edit has to be finished explicitly
        // before the window takes it as the operator's.
        ui().lineEdit_DestPort1->setText(QStringLiteral("1"));
        rig->finishEditing();
        // A folder other than the working directory, so that the proposal checked at the end can
        // only come from the folder remembered.
        QDir().mkdir(QStringLiteral("kept"));
        chosenFile = QDir::current().filePath(QStringLiteral("kept/out.ini"));
        press("pushButton_SaveParamToFile");

        QCOMPARE(QFileInfo(proposedFile).fileName(),
                 QStringLiteral("Cam3-192.168.1.20-%1.ini").arg(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(status(), QStringLiteral("Parameters saved to %1").arg(QDir::toNativeSeparators(chosenFile)));
        ParamFile::Contents back = readFile(chosenFile);
        QCOMPARE(back.header.model, quint8(3));
        QCOMPARE(back.header.modelName, QStringLiteral("Cam3"));
        QCOMPARE(back.header.controllerVersion, quint16(21));
        // The file must still hold port 5760, although the form shows 1 and the upload of it is
        // pending.
        QVERIFY(ParamFile::differences(back.parameters, shownController()).isEmpty());
        // The form still shows the edit, which goes out.
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("1"));

        // Settling lets the upload, the storing and the read-back finish; from then on the value 1
        // counts as the controller's own and the second save must contain it.
        QVERIFY(rig->settle(*peer));
        QCOMPARE(status(), verified);
        chosenFile = QDir::current().filePath(QStringLiteral("kept/stored.ini"));
        press("pushButton_SaveParamToFile");
        back = readFile(chosenFile);
        DeviceData stored = shownController();
        stored.destPort1 = 1;
        QVERIFY(ParamFile::differences(back.parameters, stored).isEmpty());

        // The next save proposes the folder used last, also after a restart.
        const QString kept = QFileInfo(QStringLiteral("kept")).absoluteFilePath();
        // The restarted window has neither a peer nor the test's callbacks, so both are set up
        // again, and the parameters must be read once more before a save is possible.
        peer.reset();
        rig->restartWindow();
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
        answerTheQuestions();
        QVERIFY(rig->connect(*peer));
        // Only the proposal matters from here, so the question is answered with an empty path.
        chosenFile.clear();
        press("pushButton_SaveParamToFile");
        QCOMPARE(QFileInfo(proposedFile).absolutePath(), kept);
    }

    // One row has no link at all, the other a controller that is heard but not read. The two rows
    // also cover both languages of the messages.
    void nothingToSaveOrLoadBeforeParametersAreRead_data()
    {
        QTest::addColumn<bool>("heard");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("saveText");
        QTest::addColumn<QString>("loadText");
        QTest::newRow("no link, Chinese") << false << false << "尚未读取控制器参数，无法保存"
                                          << "尚未读取该控制器的参数";
        QTest::newRow("controller not read yet") << true << true << "No parameters read from a controller to save"
                                                 << "This controller's parameters are not read yet";
    }
    void nothingToSaveOrLoadBeforeParametersAreRead()
    {
        QFETCH(bool, heard);
        QFETCH(bool, english);
        QFETCH(QString, saveText);
        QFETCH(QString, loadText);
        // Adds the peer without waiting for the download, unlike connect(), so the buttons are
        // pressed while the parameters are still unread.
        if (heard)
            QVERIFY(rig->openUdp() && rig->addPeer(*peer));
        rig->w().setEnglish(english);
        chosenFile = QDir::current().filePath(QStringLiteral("never.ini"));
        press("pushButton_SaveParamToFile");
        QCOMPARE(status(), saveText);
        QVERIFY(!QFile::exists(chosenFile));
        // A valid file of the right model, so the refusal can only be due to the unread
        // parameters.
        writeChosenFile(savedFile(shownController()));
        press("pushButton_LoadParamFromFile");
        QCOMPARE(status(), loadText);
        // Covers both presses: the refusal comes before the operator is asked for a file.
        QVERIFY(!asked);
        // The read goes on, and nothing is written.
        if (heard)
            QVERIFY(settleAndTakeUploads().isEmpty());
    }

    void faultyFileChangesNothing()
    {
        QVERIFY(rig->connect(*peer));
        rig->w().setEnglish(false);
        QByteArray file = savedFile(shownController());
        // 70000 does not fit the 16-bit port, whose largest value is 65535. The rest of the file
        // stays valid, so this line alone must cause the whole file to be rejected.
        file.replace("service1_destination_port=5760", "service1_destination_port=70000");
        writeChosenFile(file);
        const QString portShown = ui().lineEdit_DestPort1->text();

        press("pushButton_LoadParamFromFile");
        const int line = file.left(file.indexOf("service1_destination_port")).count('\n') + 1;
        QCOMPARE(status(), QStringLiteral("%1，第%2行，service1_destination_port：数值超出范围或格式错误：70000")
                               .arg(QDir::toNativeSeparators(chosenFile))
                               .arg(line));
        QCOMPARE(ui().lineEdit_DestPort1->text(), portShown);
        // The form alone would not prove it: the session's intended values are what an upload
        // would send, so they must be unchanged too.
        QCOMPARE(rig->session().intended().destPort1, quint16(5760));
        QCOMPARE(rig->state(), Session::State::Ready);
        QVERIFY(settleAndTakeUploads().isEmpty());
    }

    // Another console uploaded these values and never stored them: a file
    // of them is stored without an upload, and the flash holds them then.
    void fileTheMemoryHoldsIsStoredAlone()
    {
        QVERIFY(rig->connect(*peer));
        DeviceData unstored = shownController();
        unstored.destPort1 = 14550;
        // Hands the block straight to the simulated controller, which changes its memory but not
        // its stored copy.
        rig->controllerModel().receive(MsgId::ParameterBlock, parameterBlockOf(unstored));
        // Reads the parameters again, so that the session knows port 14550. Without this it would
        // still compare the file with 5760 and upload.
        press("pushButton_DownParamAll");
        QVERIFY(rig->settle(*peer));
        QCOMPARE(rig->session().intended().destPort1, quint16(14550));
        // Makes sure that memory and stored copy really differ before the load; otherwise the
        // final comparison would prove nothing.
        QVERIFY(rig->storedParameterBlock() != parameterBlockOf(unstored));

        writeChosenFile(savedFile(unstored));
        press("pushButton_LoadParamFromFile");
        QCOMPARE(status(), QStringLiteral("Storing the parameters of %1: the controller's memory holds them already")
                               .arg(QDir::toNativeSeparators(chosenFile)));
        QVERIFY(settleAndTakeUploads().isEmpty());
        QCOMPARE(rig->storedParameterBlock(), parameterBlockOf(unstored));
    }

    void validFileFillsTheFormAndGoesOut()
    {
        QVERIFY(rig->connect(*peer));
        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        // Second of the two differing fields the status must count, and a change from a channel to
        // none.
        fromFile.sbusMap[2] = 0xFF;
        writeChosenFile(savedFile(fromFile));
        // Has to exist before the press, because the differences are logged while the file is
        // being loaded.
        DebugLogCapture log;
        press("pushButton_LoadParamFromFile");
        QVERIFY(questions.isEmpty());
        QCOMPARE(status(), QStringLiteral("Writing the parameters of %1 (2 fields differ)")
                               .arg(QDir::toNativeSeparators(chosenFile)));
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("14550"));
        // The first entry of the list stands for no channel, the 0xFF of the file.
        QCOMPARE(ui().comboBox_sbus_map3->currentIndex(), 0);
        // The upload starts with the press itself, before any tick of the rig.
        QCOMPARE(rig->state(), Session::State::Uploading);
        QVERIFY2(log.lines().contains(QStringLiteral("service1_destination_port: 5760 -> 14550")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(log.lines().contains(QStringLiteral("function3_channel: 5 -> none")));

        const QList<QByteArray> uploads = settleAndTakeUploads();
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.last(), parameterBlockOf(fromFile));
        // Memory and stored copy are checked apart: the upload reaches the first, and only the
        // storing after it reaches the second.
        QCOMPARE(rig->controllerModel().parameterBlock(), parameterBlockOf(fromFile));
        QCOMPARE(rig->storedParameterBlock(), parameterBlockOf(fromFile));
        QCOMPARE(status(), verified);
    }

    // Loaded while a sequence runs: the file goes out whole after it, its
    // values over the operator's.
    void fileLoadedDuringASequenceGoesOutAfterIt()
    {
        QVERIFY(rig->connect(*peer));
        ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.1.77"));
        rig->finishEditing();
        rig->takeCaught();
        // Runs until the operator's address has been uploaded and is being stored, so that the
        // file arrives in the middle of a sequence.
        QVERIFY(rig->runUntil(*peer, [&] { return rig->state() == Session::State::Storing; }));
        const QList<QByteArray> first = WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
        QVERIFY(!first.isEmpty());
        // The controller's address takes four bytes from offset 33 of the block: c0 a8 01 4d is
        // 192.168.1.77.
        QCOMPARE(first.last().mid(33, 4), QByteArray::fromHex("c0a8014d"));

        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        writeChosenFile(savedFile(fromFile));
        press("pushButton_LoadParamFromFile");
        // Counted against the operator's values: the port goes from 5760 to 14550 and the address
        // from .77 back to .20.
        QCOMPARE(status(), QStringLiteral("Writing the parameters of %1 (2 fields differ)")
                               .arg(QDir::toNativeSeparators(chosenFile)));
        // The field pads each part of the address to three places, hence the blanks.
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.  1. 20"));

        const QList<QByteArray> uploads = settleAndTakeUploads();
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.last(), parameterBlockOf(fromFile));
        QCOMPARE(rig->controllerModel().parameterBlock(), parameterBlockOf(fromFile));
        QCOMPARE(rig->storedParameterBlock(), parameterBlockOf(fromFile));
        QCOMPARE(status(), verified);
        // Checked again after the read-back, so that the finished first sequence cannot have
        // brought .77 back into the form.
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.  1. 20"));
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("14550"));
    }

    void fileOfAnotherModelAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }
    void fileOfAnotherModelAsksFirst()
    {
        QFETCH(bool, confirmed);
        QVERIFY(rig->connect(*peer));
        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        // Model 7 against the controller's 3 is what raises the question.
        writeChosenFile(savedFile(fromFile, 7));
        answer = confirmed;
        press("pushButton_LoadParamFromFile");
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("7")), qPrintable(questions.first()));
        // Checked before settling: the form takes the file's port at once when confirmed, and
        // keeps 5760 when declined.
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QString::number(confirmed ? 14550 : 5760));
        const QList<QByteArray> uploads = settleAndTakeUploads();
        if (confirmed) {
            QVERIFY(!uploads.isEmpty());
            QCOMPARE(rig->storedParameterBlock(), parameterBlockOf(fromFile));
        } else {
            QVERIFY(uploads.isEmpty());
            QCOMPARE(rig->storedParameterBlock(), parameterBlockOf(shownController()));
        }
    }

    // The answer to the question about a file of another model holds for
    // the controller asked about: when another is shown by then, nothing
    // is written, to either.
    void answerForAControllerNoLongerShownWritesNothing()
    {
        // Shares the rig's UDP port with the first peer, so the window sees two controllers and
        // shows a tab for each.
        LoopbackPeer second(rig->udpPort());
        QVERIFY(rig->connect(*peer));
        QVERIFY(rig->addPeer(second));
        QCOMPARE(ui().tabWidget->currentIndex(), 0);
        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        writeChosenFile(savedFile(fromFile, 7));
        // Both taken before the press, as the baseline for showing that neither memory nor stored
        // copy was written.
        const QByteArray held = rig->controllerModel().parameterBlock();
        const QByteArray stored = rig->storedParameterBlock() + rig->storedStreamBlock();

        // While the question is open the first controller falls silent: its
        // tab goes, and the second one's is current.
        rig->w().setConfirmation([&](const QString &question) {
            questions << question;
            // Ticks from inside the question, as time would pass while a dialog is open. The bound
            // of 100 ends the loop if the tab never goes; the tab count below then fails the test.
            for (int tick = 0; tick < 100 && ui().tabWidget->count() == 2; ++tick)
                rig->tick();
            // Takes what the first peer received up to now, so that the silence checked at the end
            // concerns what follows the answer.
            peer->takeFrames(0);
            // The operator agrees, so only the change of controller can stop the write.
            return true;
        });
        press("pushButton_LoadParamFromFile");
        QCOMPARE(questions.size(), 1);
        QCOMPARE(ui().tabWidget->count(), 1);
        QCOMPARE(ui().tabWidget->tabText(0), second.tabText());
        QVERIFY(rig->statusHistory().contains(QStringLiteral("Connection is losted")));
        QCOMPARE(status(), QStringLiteral("The controller asked about is no longer the one shown; nothing was written"));

        // The second controller is read and shown; nothing is written to it.
        rig->takeCaught();
        // Settles with the second peer alone; frames sent meanwhile are its reading, and must
        // contain no parameter or stream block.
        QVERIFY(rig->settle(second));
        const QList<SentFrame> toSecond = rig->takeCaught();
        QVERIFY(WindowRig::payloadsOf(toSecond, MsgId::ParameterBlock).isEmpty());
        QVERIFY(WindowRig::payloadsOf(toSecond, MsgId::StreamBlock).isEmpty());
        QCOMPARE(rig->controllerModel().parameterBlock(), held);
        QCOMPARE(rig->storedParameterBlock() + rig->storedStreamBlock(), stored);
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("5760"));
        QVERIFY(peer->silent());
    }

    void serviceModeShowsTheServicePagesInTheirOwnWindow()
    {
        // Without the service setting the window is not even created, and the service pages stay
        // hidden with their buttons disabled.
        makeRig(QByteArray());
        QVERIFY(!rig->w().findChild<QWidget *>(QStringLiteral("serviceWindow")));
        QVERIFY(ui().tabWidget_2->isHidden());
        QVERIFY(!ui().pushButton_UpParamAll->isEnabled());

        makeRig("[General]\nWindows_title=Pod\nservice_mode=true\n");
        MainWindow &window = rig->w();
        QWidget *service = window.findChild<QWidget *>(QStringLiteral("serviceWindow"));
        QVERIFY(service);
        QCOMPARE(service->windowTitle(), QStringLiteral("Pod – Service"));
        // window() gives the top-level widget around the pages, which proves that they were moved
        // out of the main window.
        QCOMPARE(ui().tabWidget_2->window(), service);
        QVERIFY(ui().tabWidget_2->isEnabled());
        QCOMPARE(window.size(), window.minimumSize());

        // Showing or closing the main window must show or hide the service window with it, which
        // is checked here and at the end.
        window.show();
        QVERIFY(service->isVisible());
        // Its widgets act on the controller shown as the main window's do.
        QVERIFY(rig->connect(*peer));
        QVERIFY(ui().pushButton_UpParamAll->isVisible());
        press("pushButton_UpParamAll");
        // The frame is expected after one tick, not directly from the press.
        rig->tick();
        const QList<SentFrame> sent = peer->takeFrames(1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(int(sent.first().msgId), int(MsgId::ParameterBlock));
        window.close();
        QVERIFY(!service->isVisible());
    }
};

// Generates main() with an application object, which the widgets need, and runs the private slots
// as tests. The moc file has to be included below because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestParamFileWindow)

#include "tst_paramfilewindow.moc"
