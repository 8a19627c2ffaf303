#include "streamdecoder.h"

#include <QElapsedTimer>
#include <QUrl>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// How long opening may take, and how long a playing stream may stay
// silent, before it counts as failed.
constexpr int openTimeoutMs = 5000;
constexpr int silenceTimeoutMs = 3000;
// The pause before the next attempt.
constexpr int retryMs = 300;

QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

StreamDecoder::Problem openProblem(int error)
{
    if (error == AVERROR(ECONNREFUSED))
        return StreamDecoder::Problem::Refused;
    if (error == AVERROR_HTTP_NOT_FOUND || error == AVERROR_STREAM_NOT_FOUND)
        return StreamDecoder::Problem::NotFound;
    if (error == AVERROR_PROTOCOL_NOT_FOUND || error == AVERROR_INVALIDDATA || error == AVERROR_DEMUXER_NOT_FOUND)
        return StreamDecoder::Problem::NotVideo;
    return StreamDecoder::Problem::Unreachable;
}

// What a second of frames and bytes came to.
class RateMeter
{
public:
    void add(qint64 nowMs, int bytes)
    {
        events.push_back({nowMs, bytes});
        totalBytes += bytes;
        while (!events.empty() && events.front().atMs <= nowMs - 1000) {
            totalBytes -= events.front().bytes;
            events.pop_front();
        }
    }
    double count() const { return double(events.size()); }
    double kilobits() const { return double(totalBytes) * 8 / 1000; }

private:
    struct Event
    {
        qint64 atMs;
        int bytes;
    };
    std::deque<Event> events;
    qint64 totalBytes = 0;
};

} // namespace

// What one connection holds; freed in the right order whichever way it ends.
struct StreamDecoder::Session
{
    explicit Session(const std::atomic<bool> &stopping) : stopping(stopping) {}
    ~Session()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }

    // Blocking calls of FFmpeg return when the decoder stops or the
    // operation under way runs out of time.
    static int interrupted(void *opaque)
    {
        const auto *session = static_cast<const Session *>(opaque);
        return session->stopping.load() || session->sinceProgress.hasExpired(session->patienceMs);
    }
    void progress(int patience)
    {
        patienceMs = patience;
        sinceProgress.start();
    }

    const std::atomic<bool> &stopping;
    QElapsedTimer sinceProgress;
    qint64 patienceMs = openTimeoutMs;
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    int videoStream = -1;
};

StreamDecoder::StreamDecoder(QString address, Transport transport, QObject *parent)
    : QObject(parent), streamAddress(std::move(address)), transport(transport)
{
    qRegisterMetaType<StreamDecoder::State>();
    qRegisterMetaType<StreamDecoder::Problem>();
    // What goes wrong is told by stateChanged(), not on standard error.
    av_log_set_level(AV_LOG_FATAL);
}

StreamDecoder::~StreamDecoder()
{
    stopping = true;
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void StreamDecoder::start()
{
    if (!worker.joinable())
        worker = std::thread([this] { run(); });
}

bool StreamDecoder::playableAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    static const QStringList schemes = {QStringLiteral("rtsp"), QStringLiteral("rtsps"), QStringLiteral("rtp"),
                                        QStringLiteral("udp"),  QStringLiteral("http"),  QStringLiteral("https")};
    return url.isValid() && schemes.contains(url.scheme().toLower()) && !url.host().isEmpty();
}

std::optional<StreamDecoder::Picture> StreamDecoder::takePicture()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::optional<Picture> taken;
    taken.swap(waiting);
    return taken;
}

void StreamDecoder::tell(State state, Problem problem, const QString &detail)
{
    QMetaObject::invokeMethod(
        this, [this, state, problem, detail] { emit stateChanged(state, problem, detail); }, Qt::QueuedConnection);
}

void StreamDecoder::hand(Picture picture)
{
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(mutex);
        wasEmpty = !waiting.has_value();
        waiting = std::move(picture);
    }
    if (wasEmpty)
        QMetaObject::invokeMethod(this, [this] { emit pictureReady(); }, Qt::QueuedConnection);
}

bool StreamDecoder::pause(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping.load(); });
    return !stopping;
}

void StreamDecoder::run()
{
    if (!playableAddress(streamAddress)) {
        tell(State::Failed, Problem::BadAddress);
        return;
    }
    Problem last = Problem::None;
    QString lastDetail;
    while (!stopping) {
        if (last == Problem::None)
            tell(State::Connecting);
        QString detail;
        bool played = false;
        const Problem problem = play(&detail, &played);
        if (stopping)
            break;
        // A failure repeated without a picture between is told once.
        if (played || problem != last || detail != lastDetail)
            tell(State::Failed, problem, detail);
        last = problem;
        lastDetail = detail;
        if (!pause(retryMs))
            break;
    }
}

StreamDecoder::Problem StreamDecoder::play(QString *detail, bool *played)
{
    Session session(stopping);
    session.format = avformat_alloc_context();
    session.format->interrupt_callback = {&Session::interrupted, &session};
    AVDictionary *options = nullptr;
    av_dict_set(&options, "rtsp_transport", transport == Transport::Tcp ? "tcp" : "udp", 0);
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "flags", "low_delay", 0);
    av_dict_set(&options, "probesize", "32768", 0);
    av_dict_set(&options, "analyzeduration", "200000", 0);
    // RTP over UDP: no waiting for late packets to put them in order.
    av_dict_set(&options, "max_delay", "0", 0);
    session.progress(openTimeoutMs);
    const QByteArray url = streamAddress.trimmed().toUtf8();
    int result = avformat_open_input(&session.format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        *detail = errorText(result);
        return openProblem(result);
    }

    // RTSP names its streams' codecs in its description, which is enough to
    // start; other inputs are probed, briefly.
    const AVCodec *codec = nullptr;
    session.videoStream = av_find_best_stream(session.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (session.videoStream < 0) {
        session.progress(openTimeoutMs);
        result = avformat_find_stream_info(session.format, nullptr);
        if (result >= 0)
            session.videoStream = av_find_best_stream(session.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    }
    if (session.videoStream < 0 || !codec) {
        *detail = session.format->nb_streams == 0 ? QString() : QString::fromUtf8(avcodec_get_name(
                      session.format->streams[0]->codecpar->codec_id));
        return Problem::NotVideo;
    }
    for (unsigned i = 0; i < session.format->nb_streams; ++i) {
        if (int(i) != session.videoStream)
            session.format->streams[i]->discard = AVDISCARD_ALL;
    }

    session.decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(session.decoder, session.format->streams[session.videoStream]->codecpar);
    session.decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Slices decode side by side without holding frames back, as frame
    // threads would.
    session.decoder->thread_type = FF_THREAD_SLICE;
    session.decoder->thread_count = 4;
    result = avcodec_open2(session.decoder, codec, nullptr);
    if (result < 0) {
        *detail = errorText(result);
        return Problem::NotVideo;
    }
    session.packet = av_packet_alloc();
    session.frame = av_frame_alloc();
    const QString codecName = QString::fromUtf8(codec->name);

    RateMeter frames;
    RateMeter bytes;
    QElapsedTimer clock;
    clock.start();
    while (!stopping) {
        session.progress(silenceTimeoutMs);
        result = av_read_frame(session.format, session.packet);
        if (result < 0)
            break;
        if (session.packet->stream_index != session.videoStream) {
            av_packet_unref(session.packet);
            continue;
        }
        bytes.add(clock.elapsed(), session.packet->size);
        result = avcodec_send_packet(session.decoder, session.packet);
        av_packet_unref(session.packet);
        if (result < 0 && result != AVERROR(EAGAIN))
            continue; // a damaged packet: the next key frame mends it
        while (avcodec_receive_frame(session.decoder, session.frame) >= 0) {
            const AVFrame &frame = *session.frame;
            session.scaler = sws_getCachedContext(session.scaler, frame.width, frame.height,
                                                  AVPixelFormat(frame.format), frame.width, frame.height,
                                                  AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            if (!session.scaler) {
                *detail = QString::fromUtf8(av_get_pix_fmt_name(AVPixelFormat(frame.format)));
                return Problem::NotVideo;
            }
            QImage image(frame.width, frame.height, QImage::Format_RGB32);
            uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
            const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
            sws_scale(session.scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
            av_frame_unref(session.frame);
            frames.add(clock.elapsed(), 0);
            if (!*played) {
                *played = true;
                tell(State::Playing);
            }
            Picture picture;
            picture.stamp = TimestampBand::read(image);
            picture.image = std::move(image);
            picture.codec = codecName;
            picture.framesPerSecond = frames.count();
            picture.kilobitsPerSecond = bytes.kilobits();
            hand(std::move(picture));
        }
    }
    *detail = result < 0 && result != AVERROR_EXIT && result != AVERROR_EOF ? errorText(result) : QString();
    return Problem::Lost;
}
