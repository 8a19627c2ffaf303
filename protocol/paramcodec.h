#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>

struct DeviceData;

// The parameter widgets as the form holds them: combo-box indexes, check
// states and the texts of the entries. Messages 20 and 21 are encoded from
// these values and the device's block is turned into them for display, so
// both directions work without a window.
struct ParameterForm
{
    int gpsInstallation = 0;
    std::array<QString, 3> gpsOffset;      // x, y, z in mm
    int imuInstallation = 0;
    std::array<QString, 3> imuOffset;      // x, y, z in mm
    std::array<int, 13> sbusMap{};         // index of comboBox_sbus_mapN, 0 = "None"
    std::array<bool, 13> sbusInverse{};    // checkBox_Inverse_N not unchecked
    bool dhcpEnabled = false;
    QString selfIp;
    QString subnetMask;
    QString gatewayIp;
    int serviceType1 = 0;
    int serviceType2 = 0;
    QString destIp1;
    QString destIp2;
    QString sourcePort1;
    QString sourcePort2;
    QString destPort1;
    QString destPort2;
    QString cameraIp;
    int streamType = 0;
    // Read from the form: the four stream editors. Made from the device: the
    // lines of its stream text, however many there are.
    QStringList streams;
};

namespace ParamCodec {

constexpr int ParameterBlockSize = 64;
constexpr int StreamHeaderSize = 5;
constexpr int StreamTextCapacity = 384;
constexpr int StreamBlockMaxSize = StreamHeaderSize + StreamTextCapacity;
constexpr int ShownSbusFunctions = 13;
constexpr int StreamEditors = 4;

// Conversions from a widget's value to its bytes.
quint8 indexByte(int comboIndex);
// A signed decimal number, blanks around it allowed; anything else is 0.
// The caller keeps the bits the field is wide.
qint64 number(const QString &text);
std::array<quint8, 4> octets(const QString &text);
// Count of consecutive one bits of the address from the top bit down.
quint8 prefixLength(const QString &text);
quint8 channel(int comboIndex);

// Conversions from a device field to what a widget shows.
QString ipv4Text(const quint8 *octets);
QString subnetMaskText(quint8 prefixLength);
QString portText(quint16 port);
QString versionText(quint16 tenths);
QString modelNumberText(quint8 model);
int sbusMapIndex(quint8 entry);
// The stream text up to its terminating zero (or the end of the area),
// split at every line break, empty lines kept.
QStringList splitStreamText(const char *text, int capacity);

// The text message 21 carries: the editors joined by line breaks, without
// trailing line breaks, one Latin-1 byte per character.
QByteArray joinedStreamText(const QStringList &streams);
// The log line "%s;%s;%s;%s" of the four editors, each as Latin-1.
QString streamLogLine(const QStringList &streams);

// Fills the 64 bytes of message 20.
void encodeParameterBlock(const ParameterForm &form, uchar *payload);

struct StreamBlock
{
    int length = StreamHeaderSize;
    bool textCut = false; // the joined text was longer than the device keeps
};
// Fills message 21 (at most StreamBlockMaxSize bytes) and returns its size.
StreamBlock encodeStreamBlock(const ParameterForm &form, uchar *payload);

// What the parameter widgets show for the device's block.
ParameterForm formFromDevice(const DeviceData &device);

} // namespace ParamCodec
