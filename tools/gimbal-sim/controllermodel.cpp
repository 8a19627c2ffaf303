/*
 * Plays a gimbal controller at the level of messages: receive() takes one message and returns the
 * replies and whether to restart. Requests are answered with computed telemetry or the parameter
 * blocks held in memory, uploads replace those blocks, and commands change the state or the store
 * file. Movement is not stepped but computed from seconds() whenever it is asked for. An upload
 * alone does not reach the store file, so powerOn(), which loads the blocks anew, drops what was
 * not stored.
 */
#include "controllermodel.h"

#include "bytes.h"
#include "commanditem.h"
#include "simlog.h"

#include <QFile>
#include <QSaveFile>
#include <QtMath>
#include <cmath>
#include <cstring>

namespace {

// Command codes the controller knows (byte 0 of message 4).
namespace Code {
enum : quint8 {
    Control = 0,
    Photo = 1,
    Record = 2,
    Palette = 3,
    NightVision = 4,
    Lamp = 5,
    RangeFinder = 6,
    Mode = 7,
    Zoom = 9,
    PictureSwitch = 10,
    Centre = 16,
    TrackTarget = 17,
    StoreParameters = 200,
    ChipReset = 201,
    CalibrateImu = 202,
    CalibrateMagnetometer = 203,
    TestRun = 204,
    TestStop = 205,
    CalibrateGyro = 206,
    RestoreDefaults = 207,
};
}

// Acknowledgement codes of message 3.
namespace Ack {
// Sent answers the steering command alone; the other commands go from Processing to Success or
// Failure.
enum : quint8 { Sent = 0, Processing = 1, Success = 2, Failure = 3 };
}

// answerCommand() drops shorter payloads, which keeps the fixed offsets below inside the payload:
// the last one read, the heading, takes bytes 14 and 15.
const int commandPayloadSize = 16;
const int controlFlagOffset = 9;
const int pitchControlOffset = 12;
const int headingControlOffset = 14;
const int zoomValueOffset = 3;
// Kinds of command 9 (byte 2): a direction to move in, or an absolute value.
const quint8 zoomDirectionKind = 0;
const quint8 zoomValueKind = 3;
const double zoomValueRange = 10000;
// How fast a zoom direction moves the factor, per second.
const double zoomRate = 1.5;

// Function state bits of message 1: one bit per gimbal mode, indexed by the
// mode number of command 7 (follow, lock, look down, track, gaze), and the
// on/off functions switched by commands 2, 4, 5 and 6.
const int modeBit[] = {1, 0, 2, 3, 4};
// Covers bits 0 to 4, the ones modeBit holds. Clearing them all before one is set keeps exactly
// one mode on.
const quint32 modeMask = 0x1F;
// The function bits start at 8, clear of the mode bits. The result is used as a shift count, so
// execute() may call this only for the four codes listed here.
int toggleBit(quint8 code)
{
    switch (code) {
    case Code::Record: return 8;
    case Code::NightVision: return 9;
    case Code::Lamp: return 10;
    case Code::RangeFinder: return 11;
    default: return -1;
    }
}

// The parameter fields by name: message, first byte and length (-1: to the
// end of the payload).
struct ParameterField
{
    const char *name;
    quint16 msgId;
    int offset;
    int length;
};
// Offsets count from the start of each message's own payload. The rows of the parameter block
// follow one another without a gap, from byte 0 to the end of sbusInverseMask at byte 64.
constexpr ParameterField parameterFields[] = {
    {"gpsInstallation", MsgId::ParameterBlock, 0, 1},   {"gpsOffsetX", MsgId::ParameterBlock, 1, 2},
    {"gpsOffsetY", MsgId::ParameterBlock, 3, 2},        {"gpsOffsetZ", MsgId::ParameterBlock, 5, 2},
    {"imuInstallation", MsgId::ParameterBlock, 7, 1},   {"imuOffsetX", MsgId::ParameterBlock, 8, 2},
    {"imuOffsetY", MsgId::ParameterBlock, 10, 2},       {"imuOffsetZ", MsgId::ParameterBlock, 12, 2},
    {"sbusMap", MsgId::ParameterBlock, 14, 18},         {"dhcpEnabled", MsgId::ParameterBlock, 32, 1},
    {"selfIp", MsgId::ParameterBlock, 33, 4},           {"subnetPrefixLength", MsgId::ParameterBlock, 37, 1},
    {"gatewayIp", MsgId::ParameterBlock, 38, 4},        {"serviceType1", MsgId::ParameterBlock, 42, 1},
    {"serviceType2", MsgId::ParameterBlock, 43, 1},     {"destIp1", MsgId::ParameterBlock, 44, 4},
    {"destIp2", MsgId::ParameterBlock, 48, 4},          {"sourcePort1", MsgId::ParameterBlock, 52, 2},
    {"sourcePort2", MsgId::ParameterBlock, 54, 2},      {"destPort1", MsgId::ParameterBlock, 56, 2},
    {"destPort2", MsgId::ParameterBlock, 58, 2},        {"sbusInverseMask", MsgId::ParameterBlock, 60, 4},
    {"cameraIp", MsgId::StreamBlock, 0, 4},             {"streamType", MsgId::StreamBlock, 4, 1},
    {"streamText", MsgId::StreamBlock, 5, -1},
};

const quint16 controllerVersion = 15; // 1.5
const quint16 gimbalVersion = 12;     // 1.2

// Little-endian payload writer.
class Writer
{
public:
    // The buffer starts as zeros, so a byte that is not written goes out as 0. Its size is fixed
    // here and put() does not check it: offset plus length must stay within it.
    explicit Writer(int size) : bytes(size, '\0') {}

    Writer &u8(int offset, quint8 v) { return put(offset, &v, 1); }
    Writer &u16(int offset, quint16 v)
    {
        uchar b[2];
        le::put16(b, v);
        return put(offset, b, 2);
    }
    Writer &u32(int offset, quint32 v)
    {
        uchar b[4];
        le::put32(b, v);
        return put(offset, b, 4);
    }
    Writer &f32(int offset, float v)
    {
        quint32 bits;
        // Copies the bit pattern of the float; a conversion to quint32 would round the value
        // instead.
        std::memcpy(&bits, &v, sizeof bits);
        return u32(offset, bits);
    }
    Writer &f64(int offset, double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(offset, quint32(bits));
        return u32(offset + 4, quint32(bits >> 32));
    }
    Writer &ip(int offset, std::initializer_list<quint8> octets)
    {
        int k = offset;
        for (quint8 octet : octets)
            u8(k++, octet);
        return *this;
    }
    Writer &put(int offset, const void *data, int size)
    {
        std::memcpy(bytes.data() + offset, data, size_t(size));
        return *this;
    }

    QByteArray bytes;
};

SimMessage acknowledgement(quint8 sequence, quint8 ack, quint8 code)
{
    // Byte 1 stays 0. Success for command 200 with sequence 7 gives the bytes 7, 0, 2, 200.
    return {MsgId::Acknowledge, Writer(4).u8(0, sequence).u8(2, ack).u8(3, code).bytes};
}

const uchar *raw(const QByteArray &bytes)
{
    return reinterpret_cast<const uchar *>(bytes.constData());
}

// Keeps an angle in -180 .. 180 degrees.
float wrapDegrees(double angle)
{
    // remainder() measures from the nearest full turn, so 190 becomes -170 and -200 becomes 160.
    return float(std::remainder(angle, 360.0));
}

} // namespace

ControllerModel::ControllerModel(quint8 model, QString storePath)
    : model(model), storePath(std::move(storePath))
{
    // Comes after the members are set, because loadStore() needs storePath.
    powerOn();
}

// Also the state after a restart. The refused fields, the camera streams and the store delay are
// settings of the simulator and are not reset.
void ControllerModel::powerOn()
{
    // Mode 0 uses bit 1, so the start value is 2.
    functionStateBits = quint32(1) << modeBit[0];
    steeredPitch = 0;
    steeredYaw = 0;
    zoomAtStart = 1;
    zoomSince = 0;
    zoomDirection = 0;
    // No real command matches -1, as a key of code and sequence lies between 0 and 65535.
    lastCommand = -1;
    lastCommandSucceeded = false;
    // A negative time means that no store is pending.
    storeDoneAt = -1;
    telemetryCount = 0;
    loadStore();
    clock.start();
}

QByteArray ControllerModel::defaultParameterBlock()
{
    Writer w(ParameterBlockSize);
    // Negative offsets are held as two's complement: -35 goes out as 65501.
    w.u8(0, 0).u16(1, 120).u16(3, quint16(-35)).u16(5, 80);  // GNSS antenna
    w.u8(7, 1).u16(8, 0).u16(10, 0).u16(12, quint16(-40));    // IMU
    // Entries 0 to 12 hold their own number, 13 to 17 hold 0xFF.
    for (int function = 0; function < 18; ++function)         // S.BUS map
        w.u8(14 + function, function < 13 ? quint8(function) : 0xFF);
    w.u8(32, 0).ip(33, {192, 168, 144, 108}).u8(37, 24).ip(38, {192, 168, 144, 1});
    w.u8(42, 1).u8(43, 0).ip(44, {192, 168, 144, 20}).ip(48, {0, 0, 0, 0});
    w.u16(52, 14551).u16(54, 0).u16(56, 14550).u16(58, 0);
    w.u32(60, 0);
    return w.bytes;
}

QByteArray ControllerModel::defaultStreamBlock()
{
    const QByteArray text("rtsp://192.168.144.25:8554/main.264\nrtsp://192.168.144.25:8554/sub.264");
    Writer w(StreamHeaderSize + text.size());
    // Byte 4 is 0 here, which is the value that lets useCameraStreams() put its own text in place
    // of this one.
    w.ip(0, {192, 168, 144, 25}).u8(4, 0).put(StreamHeaderSize, text.constData(), text.size());
    return w.bytes;
}

void ControllerModel::loadStore()
{
    // The defaults are set first, so each early return below leaves a complete set of parameters.
    params20 = defaultParameterBlock();
    params21 = defaultStreamBlock();
    useCameraStreams();
    QFile file(storePath);
    if (!file.exists())
        return;
    // A file that cannot be opened gives an empty array, which fails the size check and so ends in
    // the same warning as a malformed one.
    const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (!isParameterStore(stored)) {
        qCWarning(lcSim).noquote() << QStringLiteral("%1 is not a parameter store, using defaults").arg(storePath);
        return;
    }
    // The first part has a fixed length and the stream block takes the rest, in the order
    // saveStore() writes them. As params21 is replaced, the camera streams have to be applied
    // again.
    params20 = stored.left(ParameterBlockSize);
    params21 = stored.mid(ParameterBlockSize);
    useCameraStreams();
}

void ControllerModel::setCameraStreams(const QByteArray &text)
{
    // Cut to the limit isParameterStore() accepts; a longer text would be saved but not load
    // again.
    cameraStreams = text.left(MaxStreamTextSize);
    useCameraStreams();
}

void ControllerModel::useCameraStreams()
{
    const int streamTypeOffset = 4;
    // The text is replaced only while byte 4 of the block is 0. The header, with the address and
    // the type, is kept either way.
    if (cameraStreams.isEmpty() || params21.at(streamTypeOffset) != 0)
        return;
    params21 = params21.left(StreamHeaderSize) + cameraStreams;
}

bool ControllerModel::isParameterStore(const QByteArray &stored)
{
    // Only the length is judged, not the content. The difference is negative for a file shorter
    // than the first block, which the lower limit turns down.
    const int streamSize = stored.size() - ParameterBlockSize;
    return streamSize >= StreamHeaderSize && streamSize <= StreamHeaderSize + MaxStreamTextSize;
}

bool ControllerModel::saveStore() const
{
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves the old store as it was.
    QSaveFile file(storePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(params20 + params21) < 0 || !file.commit()) {
        qCWarning(lcSim).noquote() << QStringLiteral("cannot write %1").arg(storePath);
        return false;
    }
    return true;
}

bool ControllerModel::refuseField(const QString &name)
{
    // An unknown name is reported to the caller and not kept. A name given twice has no further
    // effect, as keepRefusedFields() only tests whether it is in the list.
    if (!fieldNames().contains(name))
        return false;
    refusedFields.append(name);
    return true;
}

QStringList ControllerModel::fieldNames()
{
    QStringList names;
    for (const ParameterField &field : parameterFields)
        names.append(QLatin1String(field.name));
    return names;
}

std::optional<int> ControllerModel::storeOffset(const QString &name)
{
    for (const ParameterField &field : parameterFields) {
        // Gives the place in the store file, where the stream block follows the parameter block:
        // gatewayIp is at 38, streamType at ParameterBlockSize + 4.
        if (name == QLatin1String(field.name))
            return field.msgId == MsgId::StreamBlock ? ParameterBlockSize + field.offset : field.offset;
    }
    return std::nullopt;
}

// Starts from the upload and puts back the held bytes of each refused field, as a controller would
// that ignores them. The other fields are taken as uploaded.
QByteArray ControllerModel::keepRefusedFields(quint16 msgId, const QByteArray &held, const QByteArray &uploaded) const
{
    QByteArray kept = uploaded;
    for (const ParameterField &field : parameterFields) {
        if (field.msgId != msgId || !refusedFields.contains(QLatin1String(field.name)))
            continue;
        // The last field has no fixed length, so the whole held tail replaces the uploaded one and
        // the block may become longer or shorter.
        if (field.length < 0)
            kept = kept.left(field.offset) + held.mid(field.offset);
        else
            kept.replace(field.offset, field.length, held.mid(field.offset, field.length));
    }
    return kept;
}

ControllerModel::Outcome ControllerModel::receive(quint16 msgId, const QByteArray &payload)
{
    switch (msgId) {
    case MsgId::Request:
        return answerRequest(payload);
    case MsgId::Command:
        return answerCommand(payload);
    case MsgId::ParameterBlock:
        // An uploaded block is taken and echoed as it came; it is stored
        // permanently only by command 200.
        if (payload.size() != ParameterBlockSize)
            return {};
        params20 = keepRefusedFields(msgId, params20, payload);
        // The echo is the upload and not params20, so a refused field shows only when the block is
        // requested again.
        return {{{MsgId::ParameterBlock, payload}}, false};
    case MsgId::StreamBlock:
        // The same limits as in isParameterStore(), so a stream block taken here can be loaded
        // once it is stored.
        if (payload.size() < StreamHeaderSize || payload.size() > StreamHeaderSize + MaxStreamTextSize)
            return {};
        params21 = keepRefusedFields(msgId, params21, payload);
        return {{{MsgId::StreamBlock, payload}}, false};
    default:
        // An outcome without replies: the message stays unanswered, as do those of a wrong size.
        return {};
    }
}

ControllerModel::Outcome ControllerModel::answerRequest(const QByteArray &payload) const
{
    if (payload.size() < 2)
        return {};
    switch (le::u16(raw(payload))) {
    case MsgId::DeviceInfo: return {{deviceInfo()}, false};
    case MsgId::GimbalState: return {{gimbalState()}, false};
    case MsgId::CarrierState: return {{carrierState()}, false};
    case MsgId::ParameterBlock: return {{{MsgId::ParameterBlock, params20}}, false};
    case MsgId::StreamBlock: return {{{MsgId::StreamBlock, params21}}, false};
    default: return {};
    }
}

ControllerModel::Outcome ControllerModel::answerCommand(const QByteArray &payload)
{
    if (payload.size() < commandPayloadSize)
        return {};
    const quint8 code = quint8(payload[0]);
    const quint8 sequence = quint8(payload[1]);
    // Steering skips the check for repeats, so each message moves the gimbal even with the same
    // sequence. It also leaves lastCommand alone, so steering in between does not make a repeated
    // command run twice.
    if (code == Code::Control) {
        steer(payload);
        return {{acknowledgement(sequence, Ack::Sent, code)}, false};
    }

    // The console repeats a command on every tick until it sees the final
    // acknowledgement, so a repeat only gets that acknowledgement again.
    const int key = (code << 8) | sequence;
    // Code 200 with sequence 7 gives the key 51207. The same code with a new sequence counts as a
    // new command and is carried out again.
    if (key == lastCommand) {
        // A delayed store is carried out by the first repeat after its time, not by a timer. With
        // a delay of 2 s and the command at 10 s, a repeat at 11 s gets Processing, and one at
        // 12.1 s stores and gets the result.
        if (storeDoneAt >= 0) {
            if (seconds() < storeDoneAt)
                return {{acknowledgement(sequence, Ack::Processing, code)}, false};
            // Cleared so that further repeats only get the remembered result and do not store
            // again.
            storeDoneAt = -1;
            lastCommandSucceeded = storeParameters();
        }
        return {{acknowledgement(sequence, lastCommandSucceeded ? Ack::Success : Ack::Failure, code)}, false};
    }

    Outcome outcome;
    lastCommand = key;
    // A new command also abandons a delayed store that is still pending.
    storeDoneAt = -1;
    if (code == Code::StoreParameters && storeSeconds > 0) {
        storeDoneAt = seconds() + storeSeconds;
        return {{acknowledgement(sequence, Ack::Processing, code)}, false};
    }
    lastCommandSucceeded = execute(code, payload, &outcome.restart);
    // The work is done by now, so both acknowledgements go out together, Processing first.
    outcome.replies = {acknowledgement(sequence, Ack::Processing, code),
                       acknowledgement(sequence, lastCommandSucceeded ? Ack::Success : Ack::Failure, code)};
    return outcome;
}

bool ControllerModel::execute(quint8 code, const QByteArray &payload, bool *restart)
{
    const quint8 argument = quint8(payload[2]);
    switch (code) {
    case Code::Record:
    case Code::NightVision:
    case Code::Lamp:
    case Code::RangeFinder: {
        // The lamp, for example, is bit 10, 0x400. Any argument but 0 switches it on, and the
        // other bits stay as they are.
        const quint32 bit = quint32(1) << toggleBit(code);
        functionStateBits = argument ? functionStateBits | bit : functionStateBits & ~bit;
        return true;
    }
    case Code::Mode:
        // The table has five entries, so 0 to 4 are accepted. A higher number is acknowledged as a
        // failure and the mode stays.
        if (argument >= sizeof modeBit / sizeof modeBit[0])
            return false;
        functionStateBits = (functionStateBits & ~modeMask) | (quint32(1) << modeBit[argument]);
        return true;
    // Takes back the steering only; the swing that pose() adds goes on.
    case Code::Centre:
        steeredPitch = 0;
        steeredYaw = 0;
        return true;
    case Code::StoreParameters:
        return storeParameters();
    // Only raises the flag that goes out with the outcome; no state is reset here.
    case Code::ChipReset:
        *restart = true;
        return true;
    case Code::RestoreDefaults:
        // Goes past the refused fields and the store delay: the blocks are replaced whole and
        // written to the file at once. A failed write is acknowledged as a failure although the
        // defaults are already in use.
        params20 = defaultParameterBlock();
        params21 = defaultStreamBlock();
        useCameraStreams();
        return saveStore();
    case Code::Zoom:
        setZoom(payload);
        return true;
    // These are acknowledged as successful but change nothing in the model.
    case Code::Photo:
    case Code::Palette:
    case Code::PictureSwitch:
    case Code::TrackTarget:
    case Code::CalibrateImu:
    case Code::CalibrateMagnetometer:
    case Code::TestRun:
    case Code::TestStop:
    case Code::CalibrateGyro:
        return true;
    default:
        return false;
    }
}

void ControllerModel::steer(const QByteArray &payload)
{
    // With a flag of 0 the angles stay, yet the message is still acknowledged as sent.
    if (!payload[controlFlagOffset])
        return;
    // Full slider deflection turns the gimbal by a few degrees per message.
    const qint16 pitch = le::i16(raw(payload) + pitchControlOffset);
    const qint16 heading = le::i16(raw(payload) + headingControlOffset);
    // A pitch value of 400 turns by 1 degree, a heading value of 1000 likewise. Pitch stops at its
    // limits while yaw goes round; the limits hold for the steered part, before pose() adds its
    // swing.
    steeredPitch = qBound(-90.0f, steeredPitch + float(pitch) / 400.0f, 30.0f);
    steeredYaw = wrapDegrees(double(steeredYaw) + double(heading) / 1000.0);
}

void ControllerModel::setZoom(const QByteArray &payload)
{
    const quint8 kind = quint8(payload[2]);
    const quint16 value = le::u16(raw(payload) + zoomValueOffset);
    // Must come before zoomSince and zoomDirection change, as pose() works from them. After 2 s of
    // zooming in from 1 the factor is 4, if maxZoom allows it, and the new movement starts from
    // there.
    zoomAtStart = pose().zoom;
    zoomSince = seconds();
    if (kind == zoomValueKind) {
        zoomDirection = 0;
        // Value 1 gives factor 1 and 10000 gives maxZoom, in a straight line between them. Value 0
        // would fall below and is held at 1.
        zoomAtStart = 1 + (maxZoom - 1) * qBound(0.0, (value - 1) / (zoomValueRange - 1), 1.0);
    } else if (kind == zoomDirectionKind) {
        // Read as signed, so 0xFFFF is -1 and zooms out; 0 stops at the factor reached.
        const qint16 direction = qint16(value);
        zoomDirection = direction > 0 ? 1 : direction < 0 ? -1 : 0;
    }
}

ControllerModel::Pose ControllerModel::pose() const
{
    const double t = seconds();
    Pose pose;
    pose.roll = float(1.5 * qSin(0.7 * t));
    pose.pitch = float(-20.0 + 8.0 * qSin(0.25 * t)) + steeredPitch;
    pose.yaw = wrapDegrees(30.0 * qSin(0.1 * t) + steeredYaw);
    // The limit applies to the result, and setZoom() starts from that limited factor, so a
    // reversal at the end of the range takes effect at once.
    pose.zoom = qBound(1.0, zoomAtStart + zoomDirection * zoomRate * (t - zoomSince), maxZoom);
    return pose;
}

SimMessage ControllerModel::deviceInfo() const
{
    Writer w(38);
    const char name[] = "QVX-SIM";
    // sizeof counts the closing zero, so eight bytes are copied; the rest up to byte 15 is 0
    // already.
    w.put(0, name, sizeof name);
    w.u8(16, model).u16(17, controllerVersion).u16(19, gimbalVersion);
    w.put(33, params20.constData() + 33, 4); // the address the controller was given
    return {MsgId::DeviceInfo, w.bytes};
}

SimMessage ControllerModel::gimbalState() const
{
    const double t = seconds();
    const Pose now = pose();
    // Bytes 0 and 13 are not written and stay 0; the last field ends at byte 41.
    Writer w(42);
    w.f32(1, now.roll);
    w.f32(5, now.pitch);
    w.f32(9, now.yaw);
    w.f64(14, 113.9412 + 0.0004 * qSin(0.05 * t));
    w.f64(22, 22.5318 + 0.0003 * qCos(0.05 * t));
    w.f32(30, float(45.5 + 2.0 * qSin(0.2 * t)));
    w.f32(34, float(350.0 + 25.0 * qSin(0.15 * t)));
    w.u32(38, functionStateBits);
    return {MsgId::GimbalState, w.bytes};
}

SimMessage ControllerModel::carrierState() const
{
    const double t = seconds();
    Writer w(67);
    w.u8(0, 1); // GNSS fix
    w.f32(1, float(0.8 * qSin(0.5 * t)));
    w.f32(5, float(2.0 + 0.5 * qSin(0.4 * t)));
    // Turns by 5 degrees a second, a full circle in 72 s, so the angle has to be wrapped.
    w.f32(9, wrapDegrees(90.0 + 5.0 * t));
    // The channels fill bytes 13 to 48 with values from -1000 to 1000. The shift of 0.35 for each
    // channel sets their waves apart, so channels that are mixed up can be told from one another.
    for (int channel = 0; channel < 18; ++channel)
        w.u16(13 + 2 * channel, quint16(qint16(qRound(1000.0 * qSin(0.3 * t + 0.35 * channel)))));
    // Test value 1 counts the telemetry messages sent, 2 to 6 are fixed,
    // 7 to 9 are the accelerations north, east and up in hundredths of m/s².
    w.u16(49, quint16(++telemetryCount));
    // Value 2 is 200 at byte 51, value 6 is 600 at byte 59.
    for (int value = 2; value <= 6; ++value)
        w.u16(49 + 2 * (value - 1), quint16(100 * value));
    w.u16(61, quint16(qint16(qRound(12.0 * qSin(1.3 * t)))));
    w.u16(63, quint16(qint16(qRound(-7.0 * qCos(1.1 * t)))));
    // Fixed at 9.81 m/s², while the two horizontal values swing around 0.
    w.u16(65, 981);
    return {MsgId::CarrierState, w.bytes};
}
