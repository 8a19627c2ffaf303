// Console captures from anywhere (a technician's disk, a mail), as the
// capture reader and the simulated controller's replay take them.
//
// Input: a pcapng file. Read from memory and from a file, it gives the same
// packets or the same refusal; a capture the replay loads answers the
// console's requests, uploads and commands without fault.

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzzapplication.h"
#include "capturereplay.h"
#include "messages.h"
#include "pcapngreader.h"

namespace {

std::unique_ptr<QTemporaryDir> scratch;

bool samePackets(const QList<CapturedPacket> &a, const QList<CapturedPacket> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].form != b[i].form || a[i].bytes != b[i].bytes)
            return false;
    }
    return true;
}

// What a console sends: requests for the polled and parameter messages, the
// parameter uploads and a command, each answered from the capture or not.
void askReplay(CaptureReplay &replay)
{
    const quint16 requested[] = {MsgId::DeviceInfo, MsgId::GimbalState, MsgId::CarrierState, MsgId::ParameterBlock,
                                 MsgId::StreamBlock};
    for (quint16 id : requested) {
        const char request[2] = {char(id & 0xFF), char(id >> 8)};
        replay.receive(MsgId::Request, QByteArray(request, 2));
    }
    replay.receive(MsgId::ParameterBlock, QByteArray(64, '\0'));
    replay.receive(MsgId::StreamBlock, QByteArray(5, '\0'));
    replay.receive(MsgId::Command, QByteArray(1, char(CommandCode::SaveParameters)));
    replay.receive(MsgId::Command, QByteArray());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Messages the capture holds no answer to are named; here they are many.
    startFuzzApplication(argc, argv, QStringLiteral("qc.sim*=false"));
    scratch = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    QList<CapturedPacket> fromMemory;
    QString memoryError;
    const bool readFromMemory = readCapture(buffer, &fromMemory, &memoryError);

    const QString path = scratch->filePath(QStringLiteral("capture.pcapng"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
        abort();
    out.close();
    QList<CapturedPacket> fromFile;
    QString fileError;
    const bool readFromFile = readCapture(path, &fromFile, &fileError);
    if (readFromMemory != readFromFile || (readFromFile && !samePackets(fromMemory, fromFile)))
        abort();

    CaptureReplay replay;
    QString replayError;
    if (replay.load(path, &replayError))
        askReplay(replay);
    return 0;
}
