#pragma once

// Pieces for the fault tests: a thread that floods the console's port with
// random datagrams, and the resident memory of this process. Linux only: the
// flood sends with sendmmsg() and the memory is read from /proc.

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QUdpSocket>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cstring>
#include <netinet/in.h>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "frame.h"

// Sends random datagrams to the console's UDP port as fast as loopback takes
// them, for a given time, from a thread of its own, in turn from each of the
// given sockets. They are 1 to 512 bytes long and go out in batches of 64 per
// system call, so they come faster than a reader can take them one by one.
// Here and there the random bytes carry the UDP wrapper's sync sequence, so
// the frame receiver also meets wrapped lengths of every size, not only bytes
// to skip. The sockets are duplicated: their owners keep reading them on the
// GUI thread, while sending from the flood's thread goes straight to the kernel.
class DatagramFlood
{
public:
    DatagramFlood(quint16 consolePort, const QList<qintptr> &sources, int durationMs, int phaseCount)
        : consolePort(consolePort), durationMs(durationMs), phaseCount(phaseCount)
    {
        for (qintptr source : sources)
            descriptors.append(::dup(int(source)));
    }
    ~DatagramFlood()
    {
        if (sender.joinable())
            sender.join();
        for (int descriptor : descriptors)
            ::close(descriptor);
    }
    DatagramFlood(const DatagramFlood &) = delete;
    DatagramFlood &operator=(const DatagramFlood &) = delete;

    void start()
    {
        currentPhase = 0;
        sender = std::thread([this] { send(); });
    }
    // Which of phaseCount equal parts of the flood is under way: -1 before
    // it starts, phaseCount once it is over.
    int phase() const { return currentPhase; }
    bool isFinished() const { return currentPhase == phaseCount; }
    qint64 datagramsSent() const { return sent; }

private:
    void send()
    {
        QRandomGenerator random(20240611);
        QByteArray pool(1 << 18, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(pool.data()), pool.size() / int(sizeof(quint32)));
        for (int at = 0; at + 4 <= pool.size(); at += 4 + int(random.bounded(512)))
            std::memcpy(pool.data() + at, frame::WrapperSync, sizeof frame::WrapperSync);
        sockaddr_in console = {};
        console.sin_family = AF_INET;
        console.sin_port = htons(consolePort);
        console.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

        constexpr int batchSize = 64;
        std::array<iovec, batchSize> pieces;
        std::array<mmsghdr, batchSize> messages;
        QElapsedTimer clock;
        clock.start();
        for (qint64 elapsed = 0; elapsed < durationMs; elapsed = clock.elapsed()) {
            currentPhase = int(elapsed * phaseCount / durationMs);
            for (int n = 0; n < batchSize; ++n) {
                const int size = 1 + int(random.bounded(frame::BufferSize));
                pieces[n].iov_base = pool.data() + random.bounded(quint32(pool.size() - size));
                pieces[n].iov_len = size_t(size);
                messages[n] = {};
                messages[n].msg_hdr.msg_name = &console;
                messages[n].msg_hdr.msg_namelen = sizeof console;
                messages[n].msg_hdr.msg_iov = &pieces[n];
                messages[n].msg_hdr.msg_iovlen = 1;
            }
            for (int descriptor : descriptors) {
                const int count = ::sendmmsg(descriptor, messages.data(), batchSize, 0);
                if (count > 0)
                    sent += count;
            }
        }
        currentPhase = phaseCount;
    }

    const quint16 consolePort;
    QList<int> descriptors;
    const int durationMs;
    const int phaseCount;
    std::thread sender;
    std::atomic<int> currentPhase{-1};
    std::atomic<qint64> sent{0};
};

// While it lives, the protocol layer's debug lines are switched off, among
// them the frame receiver's complaints about bad frames ("length error",
// "crc16 error"): a flood of junk makes hundreds of thousands of them, on the
// receiver thread. Switched off by their category they are not even
// formatted, so nothing races that thread or adds to the memory measured.
// Every other message goes on as before.
class FrameComplaintsMuted
{
public:
    FrameComplaintsMuted() { QLoggingCategory::setFilterRules(QStringLiteral("qc.protocol.debug=false")); }
    ~FrameComplaintsMuted() { QLoggingCategory::setFilterRules(QString()); }
    FrameComplaintsMuted(const FrameComplaintsMuted &) = delete;
    FrameComplaintsMuted &operator=(const FrameComplaintsMuted &) = delete;
};

// Resident memory of this process, in bytes.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

#endif // Q_OS_LINUX
