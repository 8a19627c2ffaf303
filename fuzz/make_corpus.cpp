// Writes the seed corpora of the cutter fuzzers: valid frames and datagrams in
// several chunk splits, plus the awkward cases (length limits, bad checksum,
// odd wrapped lengths).
//   fuzz_make_corpus <fuzz/corpus directory>

#include "cutterfuzz.h"
#include "frame.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Payload byte i is i * 37 + msgId modulo 256, so message 21 starts 21, 58, 95; as 37 is odd, no
// value repeats within 256 bytes.
std::string frameBytes(LinkForm form, quint16 sequence, quint16 msgId, int payloadLength)
{
    std::string payload(size_t(payloadLength), '\0');
    for (int i = 0; i < payloadLength; ++i)
        payload[size_t(i)] = char(i * 37 + msgId);
    const QByteArray built = buildFrame(form, sequence, msgId, reinterpret_cast<const uchar *>(payload.data()),
                                        quint16(payload.size()));
    return std::string(built.constData(), size_t(built.size()));
}

// Builds just the six bytes that precede a wrapped frame, length low byte first: 600 gives 58 02.
// The length is not checked against what follows, so callers can make it disagree.
std::string wrapper(int wrappedLength)
{
    return std::string("\x5B\xA4\xF1\x1A", 4) + char(wrappedLength & 0xFF) + char(wrappedLength >> 8);
}

bool write(const std::string &dir, const char *name, const std::vector<uint8_t> &chunks, const std::string &stream)
{
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out << cutterfuzz::encodeInput(chunks, stream);
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz/corpus directory>\n", argv[0]);
        return 2;
    }
    const std::string serial = std::string(argv[1]) + "/fuzz_cutter_serial";
    const std::string udp = std::string(argv[1]) + "/fuzz_cutter_udp";
    // The explicit size keeps the leading zero byte from ending the string. AF and 5B A4 F1 each
    // begin a sync that the next byte breaks.
    const std::string noise("\x00\xAF\x11\xE5\x5B\xA4\xF1\x33", 8);
    // With an error code nothing is thrown; a directory that could not be made shows up as a
    // failed write below.
    std::error_code error;
    std::filesystem::create_directories(serial, error);
    std::filesystem::create_directories(udp, error);
    // Combined with &=, which does not short-circuit, so the remaining seeds are still written
    // after one fails.
    bool ok = true;

    const std::string s1 = frameBytes(LinkForm::Serial, 1, 0, 30);
    const std::string s2 = frameBytes(LinkForm::Serial, 2, 1, 60);
    std::string badSerial = s1;
    badSerial.back() = char(badSerial.back() ^ 1);
    ok &= write(serial, "one-frame", {}, s1);
    ok &= write(serial, "frames-in-small-chunks", {1, 3, 7, 2}, s1 + noise + s2 + s1);
    ok &= write(serial, "longest-frame", {64}, frameBytes(LinkForm::Serial, 3, 21, 500) + s2);
    // F5 01 is 501, one more than the payload of longest-frame; a valid frame follows.
    ok &= write(serial, "length-error", {5}, std::string("\xAF\xE5\xF5\x01", 4) + s1);
    ok &= write(serial, "bad-checksum", {11, 13}, badSerial + s2);
    ok &= write(serial, "repeated-sync", {}, "\xAF" + s1);

    const std::string d1 = frameBytes(LinkForm::Udp, 1, 0, 30);
    const std::string d2 = frameBytes(LinkForm::Udp, 2, 10, 60);
    const std::string f1 = d1.substr(6);
    std::string badUdp = d1;
    badUdp.back() = char(badUdp.back() ^ 1);
    ok &= write(udp, "one-datagram", {}, d1);
    ok &= write(udp, "datagrams-in-small-chunks", {1, 3, 7, 2}, d1 + noise + d2 + d1);
    ok &= write(udp, "longest-message", {64}, frameBytes(LinkForm::Udp, 3, 21, 494) + d2);
    ok &= write(udp, "wrapped-length-above-512", {9}, wrapper(600) + std::string(600, '\x10') + d1);
    ok &= write(udp, "wrapped-length-below-7", {}, wrapper(5) + d1 + d2);
    // The length claims 10 bytes more than f1 has: "0123" supplies four, and the other six are the
    // wrapper of d2.
    ok &= write(udp, "wrapped-length-above-frame", {}, wrapper(int(f1.size()) + 10) + f1 + "0123" + d2);
    ok &= write(udp, "bad-checksum", {11, 13}, badUdp + d2);
    // Three starts break off, after 5B, 5B A4 and 5B A4 F1, before the real one.
    ok &= write(udp, "repeated-sync", {}, "\x5B\x5B\xA4\x5B\xA4\xF1" + d1);

    if (!ok)
        std::fprintf(stderr, "could not write the corpus under %s\n", argv[1]);
    return ok ? 0 : 1;
}
