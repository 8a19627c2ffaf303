// The stream preview against the simulated camera: pictures arrive and their
// time stamp band reads back, the picture follows the gimbal the window
// steers, the camera restarting is survived, and an address that does not
// play (not one of a stream, refused, a stream without video, a server that
// never answers) gives a message in the preview window and nothing else.

#include <QComboBox>
#include <QMenu>
#include <QTcpServer>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "previewwindow.h"
#include "windowrig.h"
#ifdef QC_WITH_CAMERA
#include "simulatedcamera.h"
#endif

namespace {

#ifdef QC_WITH_CAMERA
const QSize pictureSize(640, 360);

// The first row of ground below the heading scale, beside the middle's
// mark; -1 when the column shows no ground.
int horizonRow(const QImage &picture)
{
    const int column = picture.width() / 2 + picture.width() / 8;
    for (int row = picture.height() / 12 + 2; row < picture.height() - TimestampBand::height(picture.height()); ++row) {
        const QColor colour = picture.pixelColor(column, row);
        if (colour.red() > colour.blue() + 30)
            return row;
    }
    return -1;
}
#endif

// A port on loopback where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

#ifdef QC_WITH_CAMERA
    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;
    std::unique_ptr<SimulatedCamera> camera;

    // The window's controller, with its camera, read by the window.
    void connectController()
    {
        rig = std::make_unique<WindowRig>();
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
        ControllerModel *model = &rig->controllerModel();
        camera = std::make_unique<SimulatedCamera>(CameraOptions{pictureSize, 30, 0}, [model] { return model->pose(); });
        QString error;
        if (!camera->start(&error))
            QSKIP(qPrintable(QStringLiteral("the simulated camera cannot serve here: %1").arg(error)));
        model->setCameraStreams(camera->pictureAddress().toLatin1());
        QVERIFY(rig->connect(*peer));
    }

    static bool playing(const PreviewWindow &preview, int paintedBefore = 0)
    {
        return preview.picturesPainted() > paintedBefore && !preview.delays().empty();
    }
#endif

private slots:
#ifdef QC_WITH_CAMERA
    void init() { connectController(); }
    void cleanup()
    {
        rig.reset();
        camera.reset();
        peer.reset();
    }

    void firstPictureAndItsBand()
    {
        PreviewWindow *preview = rig->w().openPreview(1);
        QVERIFY(preview);
        // The address the controller holds, in a window named after it.
        QCOMPARE(preview->address(), camera->pictureAddress());
        QVERIFY(preview->windowTitle().contains(rig->session().name()));
        QTRY_VERIFY_WITH_TIMEOUT(playing(*preview), 15000);
        QCOMPARE(preview->picture().size(), pictureSize);
        const std::optional<TimestampBand::Stamp> stamp = TimestampBand::read(preview->picture());
        QVERIFY(stamp);
        QVERIFY(TimestampBand::delayMillis(*stamp, TimestampBand::nowMillis()));
        QTRY_VERIFY_WITH_TIMEOUT(preview->statusText().contains(QStringLiteral("640×360 H264")), 5000);
        QVERIFY(preview->statusText().contains(QStringLiteral("delay")));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("snapshot.png"));
        QVERIFY(preview->saveSnapshot(path));
        const QImage saved(path);
        QCOMPARE(saved.size(), pictureSize);
        QVERIFY(TimestampBand::read(saved));
    }

    void playsOverUdp()
    {
        PreviewWindow *preview = rig->w().openPreview(1);
        QTRY_VERIFY_WITH_TIMEOUT(playing(*preview), 15000);
        auto *transport = preview->findChild<QComboBox *>();
        QVERIFY(transport);
        transport->setCurrentText(QStringLiteral("UDP"));
        QCOMPARE(transport->currentIndex(), 1);
        const size_t overTcp = preview->delays().size();
        QTRY_VERIFY_WITH_TIMEOUT(preview->delays().size() > overTcp + 10, 15000);
        QVERIFY(preview->statusText().contains(QStringLiteral("frames/s")));
    }

    void previewFromTheStreamLinesMenu()
    {
        QTextEdit &line = *rig->ui().textEdit_Stream1;
        emit line.customContextMenuRequested(QPoint(5, 5));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        const QList<QAction *> actions = menu->actions();
        const auto preview = std::find_if(actions.begin(), actions.end(),
                                          [](const QAction *action) { return action->text() == QLatin1String("Preview"); });
        QVERIFY(preview != actions.end());
        (*preview)->trigger();
        menu->close();
        QCOMPARE(rig->w().findChildren<PreviewWindow *>().size(), 1);
        QCOMPARE(rig->w().findChildren<PreviewWindow *>().first()->address(), camera->pictureAddress());
    }

    void pictureFollowsTheGimbal()
    {
        PreviewWindow *preview = rig->w().openPreview(1);
        QTRY_VERIFY_WITH_TIMEOUT(playing(*preview), 15000);
        // Looking down: the horizon is above the middle.
        const int before = horizonRow(preview->picture());
        QVERIFY2(before >= 0 && before < pictureSize.height() / 2, qPrintable(QString::number(before)));

        // The operator pulls the pitch slider up until the gimbal looks up.
        auto &slider = *rig->ui().horizontalSlider_PitchControlValue;
        slider.setValue(slider.maximum());
        emit slider.sliderPressed();
        QVERIFY(rig->runUntil(*peer, [&] { return rig->controllerModel().pose().pitch > 0; }));
        emit slider.sliderReleased();

        QTRY_VERIFY_WITH_TIMEOUT(horizonRow(preview->picture()) > pictureSize.height() / 2, 10000);
    }

    void cameraRestartIsSurvived()
    {
        PreviewWindow *preview = rig->w().openPreview(1);
        QTRY_VERIFY_WITH_TIMEOUT(playing(*preview), 15000);
        camera->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!preview->statusText().contains(QStringLiteral("frames/s")), 10000);
        const int paintedWhileOff = preview->picturesPainted();
        QString error;
        QVERIFY2(camera->start(&error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(preview->picturesPainted() > paintedWhileOff + 10, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(preview->statusText().contains(QStringLiteral("frames/s")), 5000);
    }

    void addressThatDoesNotPlay_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong address") << QStringLiteral("rtsp//127.0.0.1/main.264")
                                       << QStringLiteral("Not an address of a stream");
        QTest::newRow("refused") << QStringLiteral("rtsp://127.0.0.1:%1/main.264").arg(closedPort())
                                 << QStringLiteral("Connection refused");
        QTest::newRow("not video") << QStringLiteral("sound") << QStringLiteral("carries no video");
        QTest::newRow("server that never answers") << QStringLiteral("silent") << QStringLiteral("No answer");
    }

    void addressThatDoesNotPlay()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        // A server that takes the connection and says nothing.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        if (address == QLatin1String("sound"))
            address = camera->soundAddress();
        else if (address == QLatin1String("silent"))
            address = QStringLiteral("rtsp://127.0.0.1:%1/main.264").arg(silent.serverPort());
        PreviewWindow *playingPreview = rig->w().openPreview(1);
        QTRY_VERIFY_WITH_TIMEOUT(playing(*playingPreview), 15000);
        const Session::State state = rig->state();
        const QString mainStatus = rig->statusText();

        PreviewWindow failing(address, 2, rig->session().name());
        failing.show();
        QTRY_VERIFY2_WITH_TIMEOUT(failing.statusText().contains(message), qPrintable(failing.statusText()), 15000);
        // Nothing else: no picture there, the other preview plays on, the
        // window and its controller are as they were.
        const int painted = playingPreview->picturesPainted();
        QTRY_VERIFY_WITH_TIMEOUT(playingPreview->picturesPainted() > painted + 5, 10000);
        QVERIFY(failing.isVisible());
        QCOMPARE(failing.picturesPainted(), 0);
        QCOMPARE(rig->state(), state);
        QCOMPARE(rig->statusText(), mainStatus);
    }
#else
    // A build without the camera (Windows) plays one that runs elsewhere,
    // named by QC_PREVIEW_CAMERA: the Windows stage starts the Linux
    // simulator's.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QC_PREVIEW_CAMERA"))
            QSKIP("this build has no simulated camera (GStreamer's RTSP server was not found), and "
                  "QC_PREVIEW_CAMERA names none elsewhere");
    }
    void cameraElsewherePlays_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        QTest::newRow("the camera") << qEnvironmentVariable("QC_PREVIEW_CAMERA") << QString();
        // WSAPoll, which FFmpeg waits for a connection with, does not report
        // one that failed (Wine, as Windows before 10 version 2004): the
        // refusal is told as no answer.
        QTest::newRow("refused") << QStringLiteral("rtsp://127.0.0.1:%1/main.264").arg(closedPort())
                                 << QStringLiteral("No answer");
    }
    void cameraElsewherePlays()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        PreviewWindow preview(address, 1, QStringLiteral("camera"));
        preview.show();
        if (!message.isEmpty()) {
            QTRY_VERIFY2_WITH_TIMEOUT(preview.statusText().contains(message), qPrintable(preview.statusText()), 15000);
            QCOMPARE(preview.picturesPainted(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(preview.picturesPainted() > 0 && !preview.delays().empty(), 15000);
        QVERIFY(TimestampBand::read(preview.picture()));
        QTRY_VERIFY2_WITH_TIMEOUT(preview.statusText().contains(QStringLiteral("frames/s")),
                                  qPrintable(preview.statusText()), 5000);
    }
#endif
};

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
