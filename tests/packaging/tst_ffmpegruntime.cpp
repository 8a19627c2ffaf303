// FFmpeg's libraries as the programs load them (on Windows the DLLs that
// scripts/windows-toolchain.sh builds and the package ships) hold what the
// stream preview needs: the H.264 and H.265 decoders and parsers, the RTSP,
// RTP and SDP demuxers, the TCP, UDP and RTP protocols, and swscale's
// conversion of a decoded picture to an image.

#include <QtTest>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

// Checks at run time that the loaded FFmpeg libraries match the headers and contain particular
// codecs, demuxers and protocols, then puts two paths to work. One feeds an SDP text through a
// MemoryFile and readMemory() into avformat and looks at the stream it announces; the other
// converts a flat YUV frame into a QImage with swscale. The tests share no state, and each frees
// its FFmpeg objects by hand, mostly before the assertions, since a failed QVERIFY or QCOMPARE
// returns at once. AVCodecID is declared a meta-type so that it can be a data column.
Q_DECLARE_METATYPE(AVCodecID)

namespace {

// An SDP description, as an RTSP server answers DESCRIBE with, read by
// avformat from memory.
struct MemoryFile
{
    QByteArray data;
    // Offset of the next unread byte; readMemory() moves it from 0 up to the size of `data`.
    int position = 0;
};

// Read callback in the form avio_alloc_context() expects: it copies at most `size` bytes and
// returns how many. With 114 bytes left and 4096 asked for, it returns 114, and the next call
// returns AVERROR_EOF.
int readMemory(void *opaque, uint8_t *buffer, int size)
{
    auto *file = static_cast<MemoryFile *>(opaque);
    const int count = std::min(size, int(file->data.size()) - file->position);
    // The end is reported as AVERROR_EOF rather than 0, because avio does not take 0 from a read
    // callback as the end of the data.
    if (count <= 0)
        return AVERROR_EOF;
    std::memcpy(buffer, file->data.constData() + file->position, size_t(count));
    file->position += count;
    return count;
}

} // namespace

class TestFfmpegRuntime : public QObject
{
    Q_OBJECT

private slots:
    // A library of another FFmpeg than the headers (a stray DLL found
    // first) would fail in ways far from here.
    void librariesMatchHeaders()
    {
        // The functions report the library loaded at run time, the macros the headers compiled
        // against. Just the major number is compared, as FFmpeg raises it when the binary
        // interface breaks; a differing minor version passes.
        QCOMPARE(AV_VERSION_MAJOR(avutil_version()), LIBAVUTIL_VERSION_MAJOR);
        QCOMPARE(AV_VERSION_MAJOR(avcodec_version()), LIBAVCODEC_VERSION_MAJOR);
        QCOMPARE(AV_VERSION_MAJOR(avformat_version()), LIBAVFORMAT_VERSION_MAJOR);
        QCOMPARE(AV_VERSION_MAJOR(swscale_version()), LIBSWSCALE_VERSION_MAJOR);
    }

    void decoderOpens_data()
    {
        QTest::addColumn<AVCodecID>("codec");
        QTest::newRow("h264") << AV_CODEC_ID_H264;
        QTest::newRow("hevc") << AV_CODEC_ID_HEVC;
    }

    void decoderOpens()
    {
        QFETCH(AVCodecID, codec);
        const AVCodec *decoder = avcodec_find_decoder(codec);
        QVERIFY(decoder);
        AVCodecContext *context = avcodec_alloc_context3(decoder);
        QVERIFY(context);
        const int opened = avcodec_open2(context, decoder, nullptr);
        // Freed before the result is checked, so a decoder that fails to open does not leak its
        // context.
        avcodec_free_context(&context);
        QCOMPARE(opened, 0);
        // Parsers are registered apart from decoders, so a build can have the decoder and still
        // lack the parser.
        AVCodecParserContext *parser = av_parser_init(codec);
        QVERIFY(parser);
        av_parser_close(parser);
    }

    void demuxerRegistered_data()
    {
        QTest::addColumn<QByteArray>("format");
        // The explicit QByteArray matters: a bare literal would be stored as a QString and not
        // match the column's type.
        QTest::newRow("rtsp") << QByteArray("rtsp");
        QTest::newRow("rtp") << QByteArray("rtp");
        QTest::newRow("sdp") << QByteArray("sdp");
    }

    void demuxerRegistered()
    {
        QFETCH(QByteArray, format);
        QVERIFY(av_find_input_format(format.constData()));
    }

    void protocolRegistered_data()
    {
        QTest::addColumn<QByteArray>("protocol");
        QTest::newRow("tcp") << QByteArray("tcp");
        QTest::newRow("udp") << QByteArray("udp");
        QTest::newRow("rtp") << QByteArray("rtp");
    }

    void protocolRegistered()
    {
        QFETCH(QByteArray, protocol);
        QList<QByteArray> inputs;
        void *iterator = nullptr;
        // The iterator starts null and is advanced by FFmpeg until the call returns null. The 0
        // asks for input protocols; output ones are listed separately.
        while (const char *name = avio_enum_protocols(&iterator, 0))
            inputs << name;
        QVERIFY2(inputs.contains(protocol), inputs.join(' ').constData());
    }

    // The stream an SDP description announces, without a socket: the RTP
    // packets would come through the caller's I/O (custom_io).
    void sdpDescribesStream_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<AVCodecID>("codec");
        QTest::newRow("h264") << QByteArray("H264") << AV_CODEC_ID_H264;
        // SDP names the encoding H265, while FFmpeg's identifier for the same codec is HEVC.
        QTest::newRow("hevc") << QByteArray("H265") << AV_CODEC_ID_HEVC;
    }

    void sdpDescribesStream()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(AVCodecID, codec);
        MemoryFile file{"v=0\r\n"
                        "o=- 0 0 IN IP4 127.0.0.1\r\n"
                        "s=camera\r\n"
                        "c=IN IP4 127.0.0.1\r\n"
                        "t=0 0\r\n"
                        "m=video 0 RTP/AVP 96\r\n"
                        "a=rtpmap:96 "
                            + encoding + "/90000\r\n"};
        const int bufferSize = 4096;
        // Allocated with av_malloc because avio may free or replace the buffer with FFmpeg's own
        // allocator.
        auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
        // The 0 makes the context read-only, and the two null callbacks mean no writing and no
        // seeking. `file` is on the stack and must outlive `io`, which it does within this
        // function.
        AVIOContext *io = avio_alloc_context(buffer, bufferSize, 0, &file, readMemory, nullptr, nullptr);
        QVERIFY(io);
        AVFormatContext *format = avformat_alloc_context();
        // Set before opening, so avformat reads through `io` instead of opening a URL, and leaves
        // `io` for the caller to free.
        format->pb = io;
        AVDictionary *options = nullptr;
        av_dict_set(&options, "sdp_flags", "custom_io", 0);
        // The format is named outright, so nothing is probed. On failure avformat_open_input()
        // frees the context itself, which is why it is closed below just on success.
        const int opened = avformat_open_input(&format, nullptr, av_find_input_format("sdp"), &options);
        // After the call the dictionary holds the options that were not consumed, and it still
        // belongs to the caller.
        av_dict_free(&options);
        unsigned streams = 0;
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        AVCodecID described = AV_CODEC_ID_NONE;
        if (opened == 0) {
            // The results are copied out while the context is alive, so that everything can be
            // released before the assertions.
            streams = format->nb_streams;
            if (streams > 0) {
                type = format->streams[0]->codecpar->codec_type;
                described = format->streams[0]->codecpar->codec_id;
            }
            avformat_close_input(&format);
        }
        // Frees io->buffer, not `buffer`, since avio may have swapped it meanwhile.
        // avio_context_free() does not release it, so this has to come first.
        av_freep(&io->buffer);
        avio_context_free(&io);
        char error[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, error, sizeof error);
        QVERIFY2(opened == 0, error);
        QCOMPARE(streams, 1u);
        QCOMPARE(type, AVMEDIA_TYPE_VIDEO);
        QCOMPARE(described, codec);
    }

    // A decoded picture (YUV 4:2:0, video range) becomes an image of the
    // same size and colour.
    void scalesToImage_data()
    {
        QTest::addColumn<int>("luma");
        QTest::addColumn<QRgb>("colour");
        // Video range puts black at 16 and white at 235, so (235 - 16) * 255 / 219 gives 255. An
        // unexpanded range would show as dark grey and light grey.
        QTest::newRow("black") << 16 << qRgb(0, 0, 0);
        QTest::newRow("white") << 235 << qRgb(255, 255, 255);
    }

    void scalesToImage()
    {
        QFETCH(int, luma);
        QFETCH(QRgb, colour);
        const QSize size(64, 36);
        AVFrame *frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = size.width();
        frame->height = size.height();
        // Format, width and height must be set first, as the plane sizes are computed from them; 0
        // lets FFmpeg choose the alignment.
        QCOMPARE(av_frame_get_buffer(frame, 0), 0);
        // Filled by linesize, not width, because rows can be padded for alignment.
        std::memset(frame->data[0], luma, size_t(frame->linesize[0]) * size.height());
        // 4:2:0 halves the chroma height, so 36 picture rows need 18 here. The value 128 is
        // neutral chroma, which leaves a pure grey.
        std::memset(frame->data[1], 128, size_t(frame->linesize[1]) * size.height() / 2);
        std::memset(frame->data[2], 128, size_t(frame->linesize[2]) * size.height() / 2);
        // Format_RGB32 and AV_PIX_FMT_RGB32 both hold a pixel as a native-endian 32-bit word with
        // red above green above blue, so no channel swap is needed.
        QImage image(size, QImage::Format_RGB32);
        SwsContext *scaler = sws_getContext(size.width(), size.height(), AV_PIX_FMT_YUV420P, size.width(),
                                            size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        QVERIFY(scaler);
        uint8_t *const target[] = {image.bits()};
        const int targetStride[] = {int(image.bytesPerLine())};
        const int rows = sws_scale(scaler, frame->data, frame->linesize, 0, size.height(), target, targetStride);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        // sws_scale() returns the number of rows written, so a lower value means part of the image
        // was left unconverted.
        QCOMPARE(rows, size.height());
        // Within the rounding of swscale's tables.
        const auto near = [](int a, int b) { return qAbs(a - b) <= 2; };
        // Opposite corners, (0, 0) and (63, 35): a wrong stride or missing last rows would show at
        // the second point.
        for (const QPoint &point : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)}) {
            const QRgb pixel = image.pixel(point);
            QVERIFY2(near(qRed(pixel), qRed(colour)) && near(qGreen(pixel), qGreen(colour))
                         && near(qBlue(pixel), qBlue(colour)),
                     qPrintable(QString::number(pixel & RGB_MASK, 16)));
        }
    }
};

// No GUI application is created, so the test runs without a display; QImage does not need one.
QTEST_GUILESS_MAIN(TestFfmpegRuntime)
#include "tst_ffmpegruntime.moc"
