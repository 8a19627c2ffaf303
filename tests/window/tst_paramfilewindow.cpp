// Saving a controller's parameters to a file and loading a file into the
// form and the controller, and the service pages' own window.

#include <QStatusBar>
#include <QtTest>
#include <cstring>

#include "paramfile.h"
#include "paramtestsupport.h"

namespace {

DeviceData shownController()
{
    DeviceData d;
    const quint8 self[4] = {192, 168, 1, 20};
    std::memcpy(d.selfIp, self, 4);
    std::memcpy(d.cameraIp, self, 4);
    d.subnetPrefixLength = 24;
    for (quint8 &entry : d.sbusMap)
        entry = 0xFF;
    d.sbusMap[2] = 4;
    d.destPort1 = 5760;
    std::strcpy(d.streamText, "rtsp://192.168.1.20/main");
    return d;
}

const QStringList modelMap{"3,Cam3,7,8"};
const QString verified = QStringLiteral("Parameters stored and verified");

} // namespace

class TestParamFileWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;
    QStringList questions;
    bool answer = true;
    QString chosenFile;
    QString proposedFile;
    bool asked = false;

    Form &ui() { return rig->ui(); }
    QString status() { return rig->statusText(); }
    void press(const char *button) { rig->press(QString::fromLatin1(button)); }

    // The window of a rig made anew answers the file questions of the test.
    void makeRig(const QByteArray &settings = {})
    {
        peer.reset();
        rig = std::make_unique<WindowRig>(modelMap, settings);
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
        rig->setController(3, shownController());
        rig->setVersions(21, 9);
        answerTheQuestions();
    }
    void answerTheQuestions()
    {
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

    QByteArray savedFile(const DeviceData &data, quint8 model = 3)
    {
        ParamFile::Contents contents;
        contents.header.model = model;
        contents.header.saved = QDateTime::currentDateTime();
        ParamTable::copyParameters(data, contents.parameters);
        return ParamFile::write(contents);
    }

    void writeChosenFile(const QByteArray &content)
    {
        chosenFile = QDir::current().filePath(QStringLiteral("chosen.ini"));
        QFile file(chosenFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Settles; the payloads of message 20 that went out meanwhile.
    QList<QByteArray> settleAndTakeUploads()
    {
        rig->takeCaught();
        if (!rig->settle(*peer))
            return {QByteArray("did not settle")};
        return WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
    }

private slots:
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

    // The file holds what the form shows: the controller's values with what
    // the operator set on them.
    void saveWritesTheFormsValues()
    {
        QVERIFY(rig->connect(*peer));
        ui().lineEdit_DestPort1->setText(QStringLiteral("1"));
        rig->finishEditing();
        QDir().mkdir(QStringLiteral("kept"));
        chosenFile = QDir::current().filePath(QStringLiteral("kept/out.ini"));
        press("pushButton_SaveParamToFile");

        QCOMPARE(QFileInfo(proposedFile).fileName(),
                 QStringLiteral("Cam3-192.168.1.20-%1.ini").arg(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(status(), QStringLiteral("Parameters saved to %1").arg(QDir::toNativeSeparators(chosenFile)));
        QFile file(chosenFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ParamFile::Contents back;
        ParamFile::Error error;
        QVERIFY(ParamFile::read(file.readAll(), &back, &error));
        QCOMPARE(back.header.model, quint8(3));
        QCOMPARE(back.header.modelName, QStringLiteral("Cam3"));
        QCOMPARE(back.header.controllerVersion, quint16(21));
        DeviceData expected = shownController();
        expected.destPort1 = 1;
        QVERIFY(ParamFile::differences(back.parameters, expected).isEmpty());

        // The next save proposes the folder used last, also after a restart.
        const QString kept = QFileInfo(QStringLiteral("kept")).absoluteFilePath();
        peer.reset();
        rig->restartWindow();
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
        answerTheQuestions();
        QVERIFY(rig->connect(*peer));
        chosenFile.clear();
        press("pushButton_SaveParamToFile");
        QCOMPARE(QFileInfo(proposedFile).absolutePath(), kept);
    }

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
        if (heard)
            QVERIFY(rig->openUdp() && rig->addPeer(*peer));
        rig->w().setEnglish(english);
        chosenFile = QDir::current().filePath(QStringLiteral("never.ini"));
        press("pushButton_SaveParamToFile");
        QCOMPARE(status(), saveText);
        QVERIFY(!QFile::exists(chosenFile));
        writeChosenFile(savedFile(shownController()));
        press("pushButton_LoadParamFromFile");
        QCOMPARE(status(), loadText);
        QVERIFY(!asked);
        if (heard)
            QCOMPARE(rig->flashStep(), int(FlashSequence::Idle));
    }

    void faultyFileChangesNothing()
    {
        QVERIFY(rig->connect(*peer));
        rig->w().setEnglish(false);
        QByteArray file = savedFile(shownController());
        file.replace("service1_destination_port=5760", "service1_destination_port=70000");
        writeChosenFile(file);
        const QString portShown = ui().lineEdit_DestPort1->text();

        press("pushButton_LoadParamFromFile");
        const int line = file.left(file.indexOf("service1_destination_port")).count('\n') + 1;
        QCOMPARE(status(), QStringLiteral("%1，第%2行，service1_destination_port：数值超出范围或格式错误：70000")
                               .arg(QDir::toNativeSeparators(chosenFile))
                               .arg(line));
        QCOMPARE(ui().lineEdit_DestPort1->text(), portShown);
        QCOMPARE(rig->session().intended().destPort1, quint16(5760));
        QCOMPARE(rig->flashStep(), int(FlashSequence::Idle));
        QVERIFY(settleAndTakeUploads().isEmpty());
    }

    void unchangedFileSendsNothing()
    {
        QVERIFY(rig->connect(*peer));
        writeChosenFile(savedFile(shownController()));
        press("pushButton_LoadParamFromFile");
        QCOMPARE(status(), QStringLiteral("The controller already holds the file's values"));
        QCOMPARE(rig->flashStep(), int(FlashSequence::Idle));
        QVERIFY(settleAndTakeUploads().isEmpty());
    }

    void validFileFillsTheFormAndGoesOut()
    {
        QVERIFY(rig->connect(*peer));
        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        fromFile.sbusMap[2] = 0xFF;
        writeChosenFile(savedFile(fromFile));
        DebugLogCapture log;
        press("pushButton_LoadParamFromFile");
        QVERIFY(questions.isEmpty());
        QCOMPARE(status(), QStringLiteral("Writing the parameters of %1 (2 fields differ)")
                               .arg(QDir::toNativeSeparators(chosenFile)));
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("14550"));
        QCOMPARE(ui().comboBox_sbus_map3->currentIndex(), 0);
        QCOMPARE(rig->flashStep(), int(FlashSequence::UploadDue));
        QVERIFY2(log.lines().contains(QStringLiteral("service1_destination_port: 5760 -> 14550")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(log.lines().contains(QStringLiteral("function3_channel: 5 -> none")));

        const QList<QByteArray> uploads = settleAndTakeUploads();
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.last(), parameterBlockOf(fromFile));
        QCOMPARE(rig->controllerModel().parameterBlock(), parameterBlockOf(fromFile));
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
        QVERIFY(rig->runUntil(*peer, [&] { return rig->flashStep() == FlashSequence::SaveDue; }));
        const QList<QByteArray> first = WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock);
        QVERIFY(!first.isEmpty());
        QCOMPARE(first.last().mid(33, 4), QByteArray::fromHex("c0a8014d"));

        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        writeChosenFile(savedFile(fromFile));
        press("pushButton_LoadParamFromFile");
        QCOMPARE(status(), QStringLiteral("Writing the parameters of %1 (2 fields differ)")
                               .arg(QDir::toNativeSeparators(chosenFile)));
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.  1. 20"));

        const QList<QByteArray> uploads = settleAndTakeUploads();
        QVERIFY(!uploads.isEmpty());
        QCOMPARE(uploads.last(), parameterBlockOf(fromFile));
        QCOMPARE(rig->controllerModel().parameterBlock(), parameterBlockOf(fromFile));
        QCOMPARE(status(), verified);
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
        writeChosenFile(savedFile(fromFile, 7));
        answer = confirmed;
        press("pushButton_LoadParamFromFile");
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("7")), qPrintable(questions.first()));
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QString::number(confirmed ? 14550 : 5760));
        QCOMPARE(rig->flashStep(), int(confirmed ? FlashSequence::UploadDue : FlashSequence::Idle));
    }

    void serviceModeShowsTheServicePagesInTheirOwnWindow()
    {
        QVERIFY(!rig->w().findChild<QWidget *>(QStringLiteral("serviceWindow")));
        QVERIFY(ui().tabWidget_2->isHidden());

        makeRig("[General]\nWindows_title=Pod\nservice_mode=true\n");
        MainWindow &window = rig->w();
        QWidget *service = window.findChild<QWidget *>(QStringLiteral("serviceWindow"));
        QVERIFY(service);
        QCOMPARE(service->windowTitle(), QStringLiteral("Pod – Service"));
        QCOMPARE(ui().tabWidget_2->window(), service);
        QVERIFY(ui().tabWidget_2->isEnabled());
        QCOMPARE(window.size(), window.minimumSize());

        window.show();
        QVERIFY(service->isVisible());
        // Its widgets act on the controller shown as the main window's do.
        QVERIFY(rig->connect(*peer));
        QTest::mouseClick(ui().pushButton_UpParamAll, Qt::LeftButton);
        QCOMPARE(rig->device().pendingOperation, quint8(Operation::Upload));
        window.close();
        QVERIFY(!service->isVisible());
    }
};

QTEST_MAIN(TestParamFileWindow)

#include "tst_paramfilewindow.moc"
