// Saving a controller's parameters to a file and loading a file into the
// form, and the service pages' own window.

#include <QStatusBar>
#include <QtTest>
#include <cstring>

#include "paramfile.h"
#include "apptests.h"
#include "paramtestsupport.h"

namespace {

DeviceData shownController()
{
    DeviceData d;
    d.systemType = 3;
    d.controllerVersion = 21;
    d.gimbalVersion = 9;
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

} // namespace

class TestParamFileWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkingDir> scratch;
    std::unique_ptr<MainWindow> window;
    QStringList questions;
    bool answer = true;
    QString chosenFile;
    QString proposedFile;

    Ui::MainWindow &ui() { return Access::ui(*window); }
    DeviceData &device() { return Access::device(*window); }
    QString status() { return window->statusBar()->currentMessage(); }

    void showController(const DeviceData &data)
    {
        device() = data;
        Access::showParameterBlock(*window);
    }

    void makeWindow()
    {
        window = std::make_unique<TestWindow>();
        Access::parameterFileDialog(*window) = [this](bool, const QString &proposal) {
            proposedFile = proposal;
            return chosenFile;
        };
        Access::parameterFileConfirm(*window) = [this](const QString &question) {
            questions << question;
            return answer;
        };
    }

    QByteArray savedFile(const DeviceData &data, quint8 model = 3)
    {
        ParamFile::Contents contents;
        contents.header.model = model;
        contents.header.saved = QDateTime::currentDateTime();
        ParamFile::copyParameters(data, contents.parameters);
        return ParamFile::write(contents);
    }

    void writeChosenFile(const QByteArray &content)
    {
        chosenFile = scratch->file(QStringLiteral("chosen.ini"));
        QFile file(chosenFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchWorkingDir>();
        writeModelMap(*scratch, {"3,Cam3,7,8"});
        questions.clear();
        answer = true;
        chosenFile.clear();
        makeWindow();
    }
    void cleanup()
    {
        window.reset();
        scratch.reset();
    }

    void saveWritesTheControllersValues()
    {
        showController(shownController());
        // An edit not yet uploaded is not the controller's.
        ui().lineEdit_DestPort1->setText(QStringLiteral("1"));
        QDir().mkdir(scratch->file(QStringLiteral("kept")));
        chosenFile = scratch->file(QStringLiteral("kept/out.ini"));
        QMetaObject::invokeMethod(window.get(), "SaveParamToFile");

        QCOMPARE(QFileInfo(proposedFile).fileName(),
                 QStringLiteral("Cam3-192.168.1.20-%1.ini").arg(QDate::currentDate().toString(Qt::ISODate)));
        QVERIFY2(status().contains(QDir::toNativeSeparators(chosenFile)), qPrintable(status()));
        QFile file(chosenFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ParamFile::Contents back;
        ParamFile::Error error;
        QVERIFY(ParamFile::read(file.readAll(), &back, &error));
        QCOMPARE(back.header.model, quint8(3));
        QCOMPARE(back.header.modelName, QStringLiteral("Cam3"));
        QCOMPARE(back.header.controllerVersion, quint16(21));
        QVERIFY(ParamFile::differences(back.parameters, shownController()).isEmpty());

        // The next save proposes the folder used last, also after a restart.
        window.reset();
        makeWindow();
        showController(shownController());
        chosenFile.clear();
        QMetaObject::invokeMethod(window.get(), "SaveParamToFile");
        QCOMPARE(QFileInfo(proposedFile).absolutePath(), QFileInfo(scratch->file(QStringLiteral("kept"))).absoluteFilePath());
    }

    void nothingToSaveOrLoadBeforeParametersAreShown()
    {
        chosenFile = scratch->file(QStringLiteral("never.ini"));
        QMetaObject::invokeMethod(window.get(), "SaveParamToFile");
        QVERIFY(!QFile::exists(chosenFile));
        QCOMPARE(status(), QStringLiteral("尚未读取控制器参数，无法保存"));
        QMetaObject::invokeMethod(window.get(), "LoadParamFromFile");
        QCOMPARE(Access::uploadStep(*window), quint8(FlashSequence::Idle));
    }

    void faultyFileChangesNothing()
    {
        showController(shownController());
        QByteArray file = savedFile(shownController());
        file.replace("service1_destination_port=5760", "service1_destination_port=70000");
        writeChosenFile(file);
        const QString portShown = ui().lineEdit_DestPort1->text();

        QMetaObject::invokeMethod(window.get(), "LoadParamFromFile");
        const int line = file.left(file.indexOf("service1_destination_port")).count('\n') + 1;
        QCOMPARE(status(), QStringLiteral("%1，第%2行，service1_destination_port：数值超出范围或格式错误：70000")
                               .arg(QDir::toNativeSeparators(chosenFile))
                               .arg(line));
        QCOMPARE(ui().lineEdit_DestPort1->text(), portShown);
        QCOMPARE(device().destPort1, quint16(5760));
        QCOMPARE(Access::uploadStep(*window), quint8(FlashSequence::Idle));
    }

    void unchangedFileSendsNothing()
    {
        showController(shownController());
        writeChosenFile(savedFile(shownController()));
        QMetaObject::invokeMethod(window.get(), "LoadParamFromFile");
        QCOMPARE(status(), QStringLiteral("控制器已保存该文件中的参数"));
        QCOMPARE(Access::uploadStep(*window), quint8(FlashSequence::Idle));
    }

    void validFileFillsTheFormAndMarksTheEdit()
    {
        showController(shownController());
        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        fromFile.sbusMap[2] = 0xFF;
        writeChosenFile(savedFile(fromFile));
        DebugLogCapture log;
        QMetaObject::invokeMethod(window.get(), "LoadParamFromFile");
        QVERIFY(questions.isEmpty());
        QCOMPARE(ui().lineEdit_DestPort1->text().trimmed(), QStringLiteral("14550"));
        QCOMPARE(ui().comboBox_sbus_map3->currentIndex(), 0);
        QCOMPARE(Access::uploadStep(*window), quint8(FlashSequence::UploadDue));
        QVERIFY2(log.lines().contains(QStringLiteral("service1_destination_port: 5760 -> 14550")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(log.lines().contains(QStringLiteral("function3_channel: 5 -> none")));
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
        showController(shownController());
        DeviceData fromFile = shownController();
        fromFile.destPort1 = 14550;
        writeChosenFile(savedFile(fromFile, 7));
        answer = confirmed;
        QMetaObject::invokeMethod(window.get(), "LoadParamFromFile");
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("7")), qPrintable(questions.first()));
        QCOMPARE(device().destPort1, quint16(confirmed ? 14550 : 5760));
        QCOMPARE(Access::uploadStep(*window), quint8(confirmed ? FlashSequence::UploadDue : FlashSequence::Idle));
    }

    void serviceModeShowsTheServicePagesInTheirOwnWindow()
    {
        QVERIFY(!Access::serviceWindow(*window));
        QVERIFY(ui().tabWidget_2->isHidden());

        window.reset();
        writeFile(QStringLiteral("setting.ini"), "[General]\nWindows_title=Pod\nservice_mode=true\n");
        makeWindow();
        QWidget *service = Access::serviceWindow(*window);
        QVERIFY(service);
        QCOMPARE(service->windowTitle(), QStringLiteral("Pod – Service"));
        QCOMPARE(ui().tabWidget_2->window(), service);
        QVERIFY(ui().tabWidget_2->isEnabled());
        QCOMPARE(window->size(), window->minimumSize());

        window->show();
        QVERIFY(service->isVisible());
        // Its widgets act on the window's state as before (an upload needs
        // the form's addresses whole, as a controller's values make them).
        Access::showParameterBlock(*window);
        QTest::mouseClick(ui().pushButton_UpParamAll, Qt::LeftButton);
        QCOMPARE(device().pendingOperation, quint8(Operation::Upload));
        window->close();
        QVERIFY(!service->isVisible());
    }
};

QTEST_MAIN(TestParamFileWindow)

#include "tst_paramfilewindow.moc"
