#pragma once

#include "timestampband.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// Plays one stream address with FFmpeg in a thread of its own: it opens the
// stream for low delay (no buffering, small probes), decodes its video and
// hands over the newest picture only, so a slow viewer drops pictures
// instead of falling behind. It opens the stream again by itself when the
// stream fails or stops, until it is destroyed; destroying it never waits
// for the network: the worker's calls into FFmpeg are interrupted, and the
// worker ends by itself.
class StreamDecoder : public QObject
{
    Q_OBJECT

public:
    enum class Transport { Tcp, Udp };

    // Why there is no picture.
    enum class Problem {
        None,
        BadAddress,   // not an address of a stream this player plays; never retried
        Refused,      // nothing listens there
        NotFound,     // the server has no stream of that name
        Unreachable,  // no answer, or another network error (see detail)
        NotVideo,     // the stream carries no video this player decodes
        Lost,         // the stream stopped or broke off
    };

    enum class State { Connecting, Playing, Failed };

    struct Picture
    {
        QImage image;
        // The band the picture carries, when it carries one.
        std::optional<TimestampBand::Stamp> stamp;
        QString codec;
        // Over the last second.
        double framesPerSecond = 0;
        double kilobitsPerSecond = 0;
    };

    StreamDecoder(QString address, Transport transport, QObject *parent = nullptr);
    ~StreamDecoder() override;

    void start();

    // The newest picture, or nothing when none came since the last call.
    std::optional<Picture> takePicture();

    // Whether the address is of a kind this player opens (RTSP, RTP, UDP,
    // HTTP); local files and other schemes are not.
    static bool playableAddress(const QString &address);

signals:
    // A picture waits for takePicture(); told once until it is taken.
    void pictureReady();
    void stateChanged(StreamDecoder::State state, StreamDecoder::Problem problem, const QString &detail);

private:
    struct Session;
    // What the decoder and its worker share. The worker keeps it after the
    // decoder is gone, until its last call into the network returns (a name
    // being resolved cannot be interrupted).
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);
    // One connection: opened, played until it fails; what failed and why,
    // and whether it showed a picture first.
    static Problem play(Shared &shared, QString *detail, bool *played);

    const std::shared_ptr<Shared> shared;
    bool started = false;
};

Q_DECLARE_METATYPE(StreamDecoder::State)
Q_DECLARE_METATYPE(StreamDecoder::Problem)
