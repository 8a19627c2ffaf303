// Throughput of the checksum and of the frame cutter on a realistic stream.
// The cutter has to keep up with at least 200 MB/s on one core.

#include "crc16.h"
#include "frame.h"
#include "framecutter.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

QByteArray randomBytes(QRandomGenerator &random, int count)
{
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Frames of the sizes the controller sends (telemetry, parameter blocks),
// every few frames a burst of line noise.
QByteArray realisticStream(LinkForm form, int size)
{
    QRandomGenerator random(2342);
    QByteArray stream;
    quint16 sequence = 0;
    while (stream.size() < size) {
        const QByteArray payload = randomBytes(random, int(random.bounded(8, 240)));
        stream += buildFrame(form, sequence++, quint16(random.bounded(22)),
                             reinterpret_cast<const uchar *>(payload.constData()), quint16(payload.size()));
        if (random.bounded(4) == 0)
            stream += randomBytes(random, int(random.bounded(1, 64)));
    }
    return stream;
}

void BM_Crc16(benchmark::State &state)
{
    QRandomGenerator random(1);
    const QByteArray data = randomBytes(random, int(state.range(0)));
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (auto _ : state)
        benchmark::DoNotOptimize(crc16(bytes, quint16(data.size())));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Crc16)->Arg(14)->Arg(512);

// The four-bits-at-a-time routine, for comparison with the byte table that
// crc16() uses.
void BM_Crc16Nibblewise(benchmark::State &state)
{
    QRandomGenerator random(1);
    const QByteArray data = randomBytes(random, int(state.range(0)));
    for (auto _ : state) {
        quint16 crc = 0;
        for (char c : data) {
            crc = crc16tables::nibbleStep(crc, uchar(c) >> 4);
            crc = crc16tables::nibbleStep(crc, uchar(c) & 0x0F);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_Crc16Nibblewise)->Arg(512);

// Arguments: stream form (0 serial, 1 UDP) and chunk size.
void BM_FrameCutter(benchmark::State &state)
{
    const LinkForm form = state.range(0) ? LinkForm::Udp : LinkForm::Serial;
    const int chunkSize = int(state.range(1));
    const QByteArray stream = realisticStream(form, 1 << 20);
    const auto *bytes = reinterpret_cast<const uchar *>(stream.constData());
    // The cutter's complaints about the stream's bad frames are not measured.
    QLoggingCategory::setFilterRules(QStringLiteral("qc.protocol.debug=false"));

    qint64 frames = 0;
    for (auto _ : state) {
        FrameCutter cutter(form, [&frames](const uchar *, int) { ++frames; });
        for (int at = 0; at < stream.size(); at += chunkSize)
            cutter.feed(bytes + at, std::min(chunkSize, stream.size() - at));
    }
    QLoggingCategory::setFilterRules(QString());
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameCutter)->ArgNames({"udp", "chunk"})->Args({0, 64})->Args({0, 4096})->Args({1, 64})->Args({1, 4096});

} // namespace
