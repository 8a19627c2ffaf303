#include "streamdecoder.h"

#include <QElapsedTimer>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#ifdef _WIN32
#include <winsock2.h>
#endif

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

bool refused(int error)
{
#ifdef _WIN32
    // FFmpeg's network code on Windows tells the socket's own error numbers.
    if (error == AVERROR(WSAECONNREFUSED))
        return true;
#endif
    return error == AVERROR(ECONNREFUSED);
}

StreamDecoder::Problem openProblem(int error)
{
    if (refused(error))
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

struct StreamDecoder::Shared
{
    Shared(QString address, Transport transport) : address(std::move(address)), transport(transport) {}

    // Runs `call` in the decoder's thread, unless the decoder is gone.
    template <typename Call>
    void post(Call call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (owner)
            QMetaObject::invokeMethod(owner, [owner = owner, call] { call(owner); }, Qt::QueuedConnection);
    }
    void tell(State state, Problem problem = Problem::None, const QString &detail = QString())
    {
        post([state, problem, detail](StreamDecoder *decoder) { emit decoder->stateChanged(state, problem, detail); });
    }
    void hand(Picture picture)
    {
        bool wasEmpty;
        {
            std::lock_guard<std::mutex> lock(mutex);
            wasEmpty = !waiting.has_value();
            waiting = std::move(picture);
        }
        if (wasEmpty)
            post([](StreamDecoder *decoder) { emit decoder->pictureReady(); });
    }
    // Waits this long unless stopped first; false once stopped.
    bool pause(int milliseconds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping.load(); });
        return !stopping;
    }

    const QString address;
    const Transport transport;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by the mutex; null once the decoder is destroyed, and a call
    // posted before that is dropped with the decoder.
    StreamDecoder *owner = nullptr;
    std::optional<Picture> waiting;
};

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
        auto *session = static_cast<Session *>(opaque);
        if (session->sinceProgress.hasExpired(session->patienceMs))
            session->timedOut = true;
        return session->stopping.load() || session->timedOut;
    }
    void progress(int patience)
    {
        patienceMs = patience;
        timedOut = false;
        sinceProgress.start();
    }

    const std::atomic<bool> &stopping;
    QElapsedTimer sinceProgress;
    qint64 patienceMs = openTimeoutMs;
    // The last call was interrupted for taking too long (FFmpeg's error
    // then says little: invalid data, end of file, exit requested).
    bool timedOut = false;
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    SwsContext *scaler = nullptr;
    int videoStream = -1;
};

StreamDecoder::StreamDecoder(QString address, Transport transport, QObject *parent)
    : QObject(parent), shared(std::make_shared<Shared>(std::move(address), transport))
{
    qRegisterMetaType<StreamDecoder::State>();
    qRegisterMetaType<StreamDecoder::Problem>();
    // What goes wrong is told by stateChanged(), not on standard error.
    av_log_set_level(AV_LOG_FATAL);
    shared->owner = this;
}

StreamDecoder::~StreamDecoder()
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->owner = nullptr;
        shared->stopping = true;
    }
    shared->wake.notify_all();
}

void StreamDecoder::start()
{
    if (started)
        return;
    started = true;
    std::thread([shared = shared] { run(shared); }).detach();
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
    std::lock_guard<std::mutex> lock(shared->mutex);
    std::optional<Picture> taken;
    taken.swap(shared->waiting);
    return taken;
}

void StreamDecoder::run(const std::shared_ptr<Shared> &shared)
{
    if (!playableAddress(shared->address)) {
        shared->tell(State::Failed, Problem::BadAddress);
        return;
    }
    Problem last = Problem::None;
    QString lastDetail;
    while (!shared->stopping) {
        if (last == Problem::None)
            shared->tell(State::Connecting);
        QString detail;
        bool played = false;
        const Problem problem = play(*shared, &detail, &played);
        if (shared->stopping)
            break;
        // A failure repeated without a picture between is told once.
        if (played || problem != last || detail != lastDetail)
            shared->tell(State::Failed, problem, detail);
        last = problem;
        lastDetail = detail;
        if (!shared->pause(retryMs))
            break;
    }
}

StreamDecoder::Problem StreamDecoder::play(Shared &shared, QString *detail, bool *played)
{
    Session session(shared.stopping);
    session.format = avformat_alloc_context();
    session.format->interrupt_callback = {&Session::interrupted, &session};
    AVDictionary *options = nullptr;
    // The address comes from the controller: whatever it names, or what a
    // stream it names points on to (a playlist, a description), is fetched
    // over the network only, never from a local file or a program.
    av_dict_set(&options, "protocol_whitelist", "rtsp,rtsps,rtp,srtp,udp,tcp,tls,http,https,httpproxy", 0);
    av_dict_set(&options, "rtsp_transport", shared.transport == Transport::Tcp ? "tcp" : "udp", 0);
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "flags", "low_delay", 0);
    av_dict_set(&options, "probesize", "32768", 0);
    av_dict_set(&options, "analyzeduration", "200000", 0);
    // RTP over UDP: no waiting for late packets to put them in order.
    av_dict_set(&options, "max_delay", "0", 0);
    session.progress(openTimeoutMs);
    const QByteArray url = shared.address.trimmed().toUtf8();
    int result = avformat_open_input(&session.format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0 && session.timedOut)
        return Problem::Unreachable;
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
    while (!shared.stopping) {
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
                shared.tell(State::Playing);
            }
            Picture picture;
            picture.stamp = TimestampBand::read(image);
            picture.image = std::move(image);
            picture.codec = codecName;
            picture.framesPerSecond = frames.count();
            picture.kilobitsPerSecond = bytes.kilobits();
            shared.hand(std::move(picture));
        }
    }
    *detail = result < 0 && !session.timedOut && result != AVERROR_EXIT && result != AVERROR_EOF ? errorText(result)
                                                                                                   : QString();
    return Problem::Lost;
}
