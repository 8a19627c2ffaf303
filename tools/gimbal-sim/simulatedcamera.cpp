/*
 * Draws a test picture from a pose on a Qt timer and pushes it into GStreamer pipelines that an
 * RTSP server builds for its players. Drawing, start() and stop() belong to the Qt thread, while a
 * second thread runs the GLib loop the server is attached to from construction to destruction. The
 * two sides meet in CameraFeeds, a locked list of picture sources: pipelineConfigured() adds one
 * when a pipeline is set up, and pushFrame() feeds those listed. The sound pipeline makes its own
 * tone and needs nothing from the timer. start() and stop() may alternate, each start with a new
 * server and a new list.
 */
#include "simulatedcamera.h"

#include "timestampband.h"

#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

// GLib's headers name struct members "signals", which Qt defines as a word
// of its own.
#pragma push_macro("signals")
#undef signals
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#pragma pop_macro("signals")

namespace {

const char pictureMount[] = "/main.264";
const char soundMount[] = "/sound.l16";

// What the camera sees at zoom 1.
constexpr double verticalFieldDegrees = 90;
constexpr double horizontalFieldDegrees = 120;

// The segments of a seven-segment digit: a b c d e f g.
constexpr quint8 digitSegments[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// Numbers in seven-segment digits: the camera draws without fonts, as the
// simulator has no windowing system to take them from.
void drawNumber(QPainter &painter, QPointF topLeft, double height, const QString &digits, const QColor &colour)
{
    // A digit is half as wide as it is high. Strokes keep at least one pixel, so small numbers
    // stay visible: a height of 40 gives 20 wide and 5 thick.
    const double width = height / 2;
    const double thickness = qMax(1.0, height / 8);
    for (const QChar character : digits) {
        const int digit = character.digitValue();
        if (digit >= 0) {
            const quint8 on = digitSegments[digit];
            const double x = topLeft.x(), y = topLeft.y(), half = height / 2;
            // The order matters: bit n of the mask switches on entry n here.
            const QRectF segments[] = {
                {x, y, width, thickness},                            // a
                {x + width - thickness, y, thickness, half},          // b
                {x + width - thickness, y + half, thickness, half},   // c
                {x, y + height - thickness, width, thickness},       // d
                {x, y + half, thickness, half},                      // e
                {x, y, thickness, half},                             // f
                {x, y + half - thickness / 2, width, thickness},     // g
            };
            for (int segment = 0; segment < 7; ++segment) {
                if (on & (1 << segment))
                    painter.fillRect(segments[segment], colour);
            }
        } else if (character == QLatin1Char('-')) {
            painter.fillRect(QRectF(topLeft.x(), topLeft.y() + height / 2 - thickness / 2, width, thickness), colour);
        }
        // Characters that are neither a digit nor a minus draw nothing but still take their place.
        topLeft.rx() += width * 1.4;
    }
}

void drawHorizon(QPainter &painter, const ControllerModel::Pose &pose, QSizeF size)
{
    // At 720 pixels high and zoom 1 a degree is 8 pixels, so a pitch of -10 puts the horizon at y
    // = -80, which is 80 pixels above the middle. Zoom 2 doubles that.
    const double pixelsPerDegree = size.height() / verticalFieldDegrees * pose.zoom;
    painter.save();
    painter.translate(size.width() / 2, size.height() / 2);
    // The origin is moved to the middle first, so the scene turns about the middle and not about a
    // corner.
    painter.rotate(-pose.roll);
    // Looking down puts the horizon above the middle of the picture.
    const double horizon = double(pose.pitch) * pixelsPerDegree;
    const double reach = 2 * (size.width() + size.height());
    painter.fillRect(QRectF(-reach, horizon - reach, 2 * reach, reach), QColor(110, 160, 220));
    painter.fillRect(QRectF(-reach, horizon, 2 * reach, reach), QColor(110, 90, 50));
    painter.fillRect(QRectF(-reach, horizon - 1.5, 2 * reach, 3), Qt::white);
    // Back to plain picture coordinates: the cross stays level and in place whatever the pose.
    painter.restore();
    // The middle of the picture.
    const QPointF middle(size.width() / 2, size.height() / 2);
    painter.setPen(QPen(Qt::yellow, 2));
    painter.drawLine(middle - QPointF(20, 0), middle + QPointF(20, 0));
    painter.drawLine(middle - QPointF(0, 10), middle + QPointF(0, 10));
}

void drawHeadingScale(QPainter &painter, const ControllerModel::Pose &pose, QSizeF size)
{
    const double scaleHeight = size.height() / 12;
    const double pixelsPerDegree = size.width() / horizontalFieldDegrees * pose.zoom;
    painter.fillRect(QRectF(0, 0, size.width(), scaleHeight), QColor(20, 20, 20));
    painter.setPen(QPen(Qt::white, 2));
    const double middle = size.width() / 2;
    // Degrees visible on either side of the middle: 60 at zoom 1, 30 at zoom 2.
    const double reachDegrees = middle / pixelsPerDegree;
    // Starts at the multiple of 5 at or below the left edge. floor() rounds downwards for negative
    // headings too: yaw 12 with a reach of 60 gives -48 / 5 = -9.6, so -10, and the first mark is
    // -50.
    for (int heading = int(std::floor((pose.yaw - reachDegrees) / 5)) * 5; heading <= pose.yaw + reachDegrees;
         heading += 5) {
        const double x = middle + (heading - double(pose.yaw)) * pixelsPerDegree;
        const bool labelled = heading % 30 == 0;
        painter.drawLine(QPointF(x, 0), QPointF(x, scaleHeight * (labelled ? 0.45 : 0.25)));
        if (labelled) {
            // The remainder of a negative number is negative in C++, hence the second step: -30
            // becomes 330, 390 becomes 30, and 360 becomes 0.
            const int shown = (heading % 360 + 360) % 360;
            drawNumber(painter, QPointF(x - scaleHeight * 0.3, scaleHeight * 0.5), scaleHeight * 0.4,
                       QString::number(shown), Qt::white);
        }
    }
    painter.setPen(QPen(Qt::yellow, 3));
    painter.drawLine(QPointF(middle, 0), QPointF(middle, scaleHeight));
}

void drawZoomScale(QPainter &painter, const ControllerModel::Pose &pose, QSizeF size)
{
    const QRectF bar(size.width() * 0.95, size.height() * 0.2, size.width() * 0.015, size.height() * 0.6);
    painter.fillRect(bar, QColor(20, 20, 20));
    // 0 at zoom 1 and 1 at the highest zoom; the bar fills from the bottom up.
    const double share = (pose.zoom - 1) / (ControllerModel::maxZoom - 1);
    const double y = bar.bottom() - share * bar.height();
    painter.fillRect(QRectF(bar.left(), y, bar.width(), bar.bottom() - y), Qt::yellow);
    // Tenths, as drawNumber() has no decimal point: zoom 2.5 shows as 25.
    drawNumber(painter, QPointF(bar.left() - bar.width() * 3, bar.bottom() + 8), bar.width() * 1.5,
               QString::number(qRound(pose.zoom * 10)), Qt::yellow);
}

// Called by the server for each client it has; this answer makes it drop the client.
GstRTSPFilterResult removeClient(GstRTSPServer *, GstRTSPClient *, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

} // namespace

// The picture sources one start of the camera feeds.
struct CameraFeeds
{
    // Releases sources that were added after stop() had already emptied the list.
    ~CameraFeeds() { clear(); }

    // Takes over the caller's reference to `source`.
    void add(GstElement *source)
    {
        QMutexLocker lock(&mutex);
        sources.push_back(source);
    }
    // A source that is not listed is ignored: clear() may have released it before its pipeline
    // ended. The pointer is only compared until it is found, so it may be stale.
    void remove(GstElement *source)
    {
        QMutexLocker lock(&mutex);
        const auto found = std::find(sources.begin(), sources.end(), source);
        if (found == sources.end())
            return;
        sources.erase(found);
        gst_object_unref(source);
    }
    // Ends the stream for the players still connected and gives up the references.
    void clear()
    {
        QMutexLocker lock(&mutex);
        for (GstElement *source : sources) {
            gst_app_src_end_of_stream(GST_APP_SRC(source));
            gst_object_unref(source);
        }
        sources.clear();
    }

    // pushFrame() holds this while it pushes, so no source is released under it.
    QMutex mutex;
    // Each entry owns one reference.
    std::vector<GstElement *> sources;
};

namespace {

// Signal data that holds the feeds for as long as the signal is connected.
using FeedsRef = std::shared_ptr<CameraFeeds>;
// GLib carries signal data as a bare pointer, so the shared pointer is copied to the heap;
// releaseFeeds() deletes that copy when the handler is disconnected.
gpointer holdFeeds(const FeedsRef &feeds)
{
    return new FeedsRef(feeds);
}
void releaseFeeds(gpointer data, GClosure *)
{
    delete static_cast<FeedsRef *>(data);
}

// What the "unprepared" handler needs. `source` holds no reference here; the one in the feeds'
// list counts.
struct Unprepared
{
    FeedsRef feeds;
    GstElement *source;
};

// Finds the pipeline's appsrc by the name given in the launch line of start() and lists it until
// the media is unprepared.
void pipelineConfigured(GstRTSPMediaFactory *, GstRTSPMedia *media, gpointer data)
{
    const FeedsRef &feeds = *static_cast<FeedsRef *>(data);
    GstElement *bin = gst_rtsp_media_get_element(media);
    GstElement *source = gst_bin_get_by_name(GST_BIN(bin), "picture");
    // Both getters return a reference of their own. The bin's is dropped here, the source's passes
    // to the feeds.
    gst_object_unref(bin);
    if (!source)
        return;
    feeds->add(source);
    // The handler has its own hold on the feeds, so it still works after stop() has let go of the
    // camera's.
    g_signal_connect_data(
        media, "unprepared", G_CALLBACK(+[](GstRTSPMedia *, gpointer data) {
            const auto *unprepared = static_cast<Unprepared *>(data);
            unprepared->feeds->remove(unprepared->source);
        }),
        new Unprepared{feeds, source}, [](gpointer data, GClosure *) { delete static_cast<Unprepared *>(data); },
        GConnectFlags(0));
}

} // namespace

SimulatedCamera::SimulatedCamera(const CameraOptions &options, PoseSource pose, QObject *parent)
    : QObject(parent), options(options), pose(std::move(pose)), servedPort(options.port)
{
    gst_init(nullptr, nullptr);
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    loopThread = std::thread([this] {
        // GLib code in this thread that asks for the default context gets this one, not the
        // program's global one.
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    frameTimer.setTimerType(Qt::PreciseTimer);
    // Whole milliseconds: 30 frames a second give 33. At least 1 is used as divisor, so a rate of
    // 0 does not divide by zero.
    frameTimer.setInterval(1000 / qMax(1, options.framesPerSecond));
    connect(&frameTimer, &QTimer::timeout, this, &SimulatedCamera::pushFrame);
}

SimulatedCamera::~SimulatedCamera()
{
    // The server goes first, while the context it is attached to still exists.
    stop();
    g_main_loop_quit(loop);
    // The thread uses loop and context until it returns, so it is joined before they are released.
    loopThread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

QString SimulatedCamera::addressOf(const char *mount) const
{
    // With an option port of 0 the real port is known only after the first successful start.
    return QStringLiteral("rtsp://127.0.0.1:%1%2").arg(servedPort).arg(QLatin1String(mount));
}

QString SimulatedCamera::pictureAddress() const
{
    return addressOf(pictureMount);
}

QString SimulatedCamera::soundAddress() const
{
    return addressOf(soundMount);
}

bool SimulatedCamera::start(QString *error)
{
    if (server)
        return true;
    server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, QByteArray::number(servedPort).constData());

    const QSize size = options.size;
    const int fps = options.framesPerSecond;
    // About 0.15 bit a pixel; a key frame every half second, so that a
    // picture broken by a lost packet (RTP over UDP) mends soon.
    const int kilobits = qMax(300, int(qint64(size.width()) * size.height() * fps * 15 / 100 / 1000));
    // The source keeps at most two pictures and drops the oldest, so a slow encoder loses pictures
    // instead of falling behind. It also stamps the buffers, which is why pushFrame() sets no
    // times. For 1280x720 at 30 frames the values filled in are a key frame every 15 frames and
    // 4147 kbit/s.
    const QByteArray picture =
        QStringLiteral("( appsrc name=picture is-live=true format=time do-timestamp=true max-buffers=2 "
                       "leaky-type=downstream caps=video/x-raw,format=BGRx,width=%1,height=%2,framerate=%3/1 "
                       "! videoconvert ! video/x-raw,format=I420 "
                       "! x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=%4 bitrate=%5 "
                       "! video/x-h264,profile=constrained-baseline "
                       "! rtph264pay name=pay0 pt=96 config-interval=-1 )")
            .arg(size.width())
            .arg(size.height())
            .arg(fps)
            .arg(qMax(1, fps / 2))
            .arg(kilobits)
            .toUtf8();
    GstRTSPMediaFactory *pictureFactory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(pictureFactory, picture.constData());
    // Each player gets an encoder of its own, which starts with a key frame:
    // one that joins a shared stream would wait for the next.
    gst_rtsp_media_factory_set_shared(pictureFactory, FALSE);
    // Must exist before the handler below is connected, as that takes its own copy of the pointer.
    feeds = std::make_shared<CameraFeeds>();
    g_signal_connect_data(pictureFactory, "media-configure", G_CALLBACK(pipelineConfigured), holdFeeds(feeds),
                          releaseFeeds, GConnectFlags(0));

    GstRTSPMediaFactory *soundFactory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(soundFactory,
                                      "( audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1 "
                                      "! audioconvert ! rtpL16pay name=pay0 pt=97 )");
    gst_rtsp_media_factory_set_shared(soundFactory, TRUE);

    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, pictureMount, pictureFactory);
    gst_rtsp_mount_points_add_factory(mounts, soundMount, soundFactory);
    // Only the mount points are released here: adding a factory hands its reference over to them.
    g_object_unref(mounts);

    serverSource = gst_rtsp_server_attach(server, context);
    if (serverSource == 0) {
        *error = QStringLiteral("camera: cannot serve RTSP on 127.0.0.1:%1").arg(servedPort);
        g_object_unref(server);
        server = nullptr;
        return false;
    }
    // Replaces a 0 by the port the system chose, so the next start asks for the same one.
    servedPort = quint16(gst_rtsp_server_get_bound_port(server));
    frameTimer.start();
    return true;
}

void SimulatedCamera::stop()
{
    if (!server)
        return;
    // Comes first, as pushFrame() uses `feeds`, which is null at the end of this method.
    frameTimer.stop();
    gst_rtsp_server_client_filter(server, &removeClient, nullptr);
    // Looked up in this context because g_source_remove() searches only the default one.
    if (GSource *source = g_main_context_find_source_by_id(context, serverSource))
        g_source_destroy(source);
    g_object_unref(server);
    server = nullptr;
    feeds->clear();
    feeds.reset();
}

void SimulatedCamera::pushFrame()
{
    // Counts on while nobody watches and across stop() and start(), so a number is not reused
    // until it wraps.
    const quint32 frame = frameNumber++;
    QMutexLocker lock(&feeds->mutex);
    // Nobody watches: nothing to draw.
    if (feeds->sources.empty())
        return;
    const QImage image = render(pose(), options.size, frame);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(image.sizeInBytes()), nullptr);
    gst_buffer_fill(buffer, 0, image.constBits(), gsize(image.sizeInBytes()));
    // Each push consumes a reference, so every source gets an extra one and ours is released after
    // the loop.
    for (GstElement *source : feeds->sources)
        gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_ref(buffer));
    gst_buffer_unref(buffer);
}

QImage SimulatedCamera::render(const ControllerModel::Pose &pose, QSize size, quint32 frame)
{
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        drawHorizon(painter, pose, size);
        drawHeadingScale(painter, pose, size);
        drawZoomScale(painter, pose, size);
        const double digitHeight = size.height() / 18.0;
        // At 720 high the digits are 40 high, and their lower edge is 20 above the band.
        drawNumber(painter, QPointF(digitHeight, size.height() - TimestampBand::height(size.height()) - digitHeight * 1.5),
                   digitHeight, QString::number(frame), Qt::white);
    }
    // Drawn last, with the clock read after the rest is painted, so the stamp leaves out the time
    // spent on painting.
    TimestampBand::draw(image, {TimestampBand::nowMillis(), frame});
    return image;
}
