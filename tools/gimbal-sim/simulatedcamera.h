#pragma once

#include "controllermodel.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GstRTSPServer GstRTSPServer;
typedef struct _GstElement GstElement;
struct CameraFeeds;

struct CameraOptions
{
    QSize size{1280, 720};
    int framesPerSecond = 30;
    // 0: one the system chooses at the first start, kept for the next.
    quint16 port = 0;
};

// The gimbal's camera: an RTSP server on loopback (GStreamer's) that serves
// an H.264 picture drawn from the gimbal's pose: a horizon tilted by its
// roll and moved by its pitch, a heading scale moved by its yaw, the zoom as
// a scale, the frame number, and the time stamp band along the bottom. It
// also serves a test tone, a stream without video, as a camera's
// microphone would.
class SimulatedCamera : public QObject
{
    Q_OBJECT

public:
    using PoseSource = std::function<ControllerModel::Pose()>;

    SimulatedCamera(const CameraOptions &options, PoseSource pose, QObject *parent = nullptr);
    ~SimulatedCamera() override;

    // Serves, on the port it had before if it was started already.
    bool start(QString *error);
    // Drops its clients and closes its port, as a camera switched off.
    void stop();

    QString pictureAddress() const;
    QString soundAddress() const;

    // One picture of the camera, band included.
    static QImage render(const ControllerModel::Pose &pose, QSize size, quint32 frame);

private:
    void pushFrame();
    // rtsp://127.0.0.1:PORT followed by `mount`.
    QString addressOf(const char *mount) const;

    const CameraOptions options;
    const PoseSource pose;
    quint16 servedPort;
    quint32 frameNumber = 0;
    QTimer frameTimer;

    // The server runs in a GLib main loop of its own thread.
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    std::thread loopThread;
    GstRTSPServer *server = nullptr;
    unsigned serverSource = 0;

    // The picture sources of the pipelines playing now, fed from the Qt
    // thread, added and removed from the server's. Each start has its own:
    // a pipeline of the server before may end after the camera is gone.
    std::shared_ptr<CameraFeeds> feeds;
};
