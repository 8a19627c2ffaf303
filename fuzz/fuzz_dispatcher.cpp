// Received frames of every id and length, fed through the window's slot
// RecvPkgDeal with the queue and the transfer state chosen by the input, so
// that a completed transfer also runs the parameter block display.
//
// Input: four state bytes, then frames. State: pending operation, operation
// step, upload-save-download position, flags (bit 0 English, bits 1-2 number
// of queued items, each described by three more bytes: kind, two parameter
// bytes). Each frame: message id (LE16), length (LE16; the top bit hands the
// bytes over as they are instead of wrapping them in a checked frame), bytes.

#include <QApplication>
#include <QByteArray>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "devicedata.h"
#include "frame.h"
#include "support/access.h"

namespace {

MainWindow *window = nullptr;

void expect(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz_dispatcher: %s\n", what);
        std::abort();
    }
}

class Input
{
public:
    Input(const uint8_t *data, size_t size) : data(data), size(size) {}

    bool empty() const { return at >= size; }
    size_t left() const { return size - at; }
    quint8 byte() { return at < size ? data[at++] : 0; }
    quint16 word() { return quint16(byte() | (byte() << 8)); }
    QByteArray take(size_t count)
    {
        count = std::min(count, left());
        const QByteArray bytes(reinterpret_cast<const char *>(data + at), int(count));
        at += count;
        return bytes;
    }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

CommandItem queuedItem(Input &in)
{
    static const quint16 kinds[] = {MsgId::Command, MsgId::Request, MsgId::ParameterBlock, MsgId::StreamBlock};
    CommandItem item;
    item.msgId = kinds[in.byte() & 3];
    item.params[0] = in.byte();
    item.params[1] = in.byte();
    return item;
}

void setUpState(Input &in)
{
    static const quint8 operations[] = {Operation::None, Operation::Upload, Operation::Download, Operation::Save};
    static const quint8 steps[] = {0, 1, 2, 3, 4, TransferStep::Finished};
    static const quint8 positions[] = {0, 1, 2, FlashSequence::Idle, 7};

    DeviceData &device = MainWindowTestAccess::device(*window);
    device = DeviceData{};
    device.pendingOperation = operations[in.byte() % 4];
    device.operationStep = steps[in.byte() % 6];
    MainWindowTestAccess::uploadStep(*window) = positions[in.byte() % 5];
    const quint8 flags = in.byte();
    MainWindowTestAccess::englishUi(*window) = flags & 1;
    CommandQueue &queue = MainWindowTestAccess::queue(*window);
    queue.clear();
    for (int k = 0; k < ((flags >> 1) & 3); ++k)
        queue << queuedItem(in);
}

QByteArray nextFrame(Input &in)
{
    const quint16 msgId = in.word();
    const quint16 lengthField = in.word();
    const bool asIs = lengthField & 0x8000;
    const QByteArray bytes = in.take(std::min<size_t>(lengthField & 0x7FFF, frame::BufferSize));
    if (asIs)
        return bytes;
    const quint16 length = quint16(std::min(bytes.size(), frame::BufferSize - frame::Overhead));
    return buildFrame(LinkForm::Serial, 0, msgId, reinterpret_cast<const uchar *>(bytes.constData()), length);
}

} // namespace

// Fontconfig keeps its caches until the process ends.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.debug=false"));
    static int argc = 1;
    static char name[] = "fuzz_dispatcher";
    static char *argv[] = {name, nullptr};
    // Kept for the whole run: the window lives until the process ends.
    static QApplication *application = new QApplication(argc, argv);
    Q_UNUSED(application);
    // The window reads its start-up files from an empty working directory;
    // libFuzzer's own paths stay relative to the directory it started in.
    ScratchWorkingDir startupDir;
    window = new MainWindow;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    setUpState(in);
    const DeviceData &device = MainWindowTestAccess::device(*window);
    const CommandQueue &queue = MainWindowTestAccess::queue(*window);
    while (!in.empty()) {
        const QByteArray frame = nextFrame(in);
        const int queued = queue.size();
        QMetaObject::invokeMethod(window, "RecvPkgDeal", Qt::DirectConnection, Q_ARG(QByteArray, frame));
        // A frame retires at most the head; an acknowledgement may then
        // also retire the item behind it.
        const bool acknowledgement = frame.size() >= frame::HeaderSize
                                     && frame[frame::MsgIdOffset] == MsgId::Acknowledge
                                     && frame[frame::MsgIdOffset + 1] == 0;
        const int left = queued - queue.size();
        expect(left >= 0 && left <= (acknowledgement ? 2 : 1), "queue changed beyond its head");
        expect(device.missedReplies == 0, "link not marked alive");
        expect(device.streamText[sizeof device.streamText - 1] == 0, "stream text not terminated");
    }
    return 0;
}
