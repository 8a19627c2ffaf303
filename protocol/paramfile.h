#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "devicedata.h"
#include "translate.h"

// The parameter file: a controller's settings (every field of messages 20 and
// 21) as a UTF-8 INI text a person can read, edit and diff. Values no widget
// can show are written as numbers too, so writing a controller's parameters
// and reading them back gives exactly the bytes it had.
//
//   [file]      format, model, model_name, controller_firmware,
//               gimbal_firmware, saved
//   [mounting]  gnss_mounting, gnss_offset_x/y/z, imu_mounting,
//               imu_offset_x/y/z (codes 0..255, offsets in mm)
//   [sbus]      function1_channel .. function18_channel ("none" or 1..255),
//               function1_reversed .. function18_reversed (yes/no),
//               other_reversal_bits (hex: the mask bits above function 18)
//   [network]   dhcp, address, subnet_mask (dotted, or a prefix length when
//               the controller holds more than 32 bits), gateway
//   [services]  service1_type, service1_source_port, service1_destination,
//               service1_destination_port, the same for service2
//   [camera]    camera_address, stream_type, stream1 .. streamN (one line of
//               the stream text each; quoted when it has blanks at an end)
namespace ParamFile {

constexpr int FormatVersion = 1;
constexpr int SbusFunctions = 18;

struct Header
{
    int formatVersion = FormatVersion;
    quint8 model = 0;
    QString modelName;
    quint16 controllerVersion = 0; // tenths, as the controller reports them
    quint16 gimbalVersion = 0;
    QDateTime saved;
};

// A file's contents. Only the parameter fields of `parameters` (those of
// messages 20 and 21) are written and read; the rest stays zero.
struct Contents
{
    Header header;
    DeviceData parameters;
};

// Why a file was refused: the line (0 when the whole file is meant, e.g. a
// missing key), the field and the reason, in English for translate().
struct Error
{
    int line = 0;
    QString field;
    const char *reason = "";
    QString detail;

    // "<file>, line <n>, <field>: <reason>": English, or as `translate`
    // has it.
    QString describe(const QString &fileName, Translate translate = keepEnglish) const;
};

// Gives `file` the controller's own DHCP flag, address, subnet mask and
// gateway, so that one file can be loaded into every controller of a network.
void keepAddress(const DeviceData &controller, DeviceData &file);

// An IPv4 address in plain dotted decimal, "192.168.7.10".
QString dotted(const quint8 *octets);

// What a save of `controller` writes now: its model, firmware versions and
// parameter fields, under the model's name (empty when unknown).
Contents contentsOf(const DeviceData &controller, const QString &modelName);

QByteArray write(const Contents &contents);
// Reads and validates the whole text; on any fault returns false, fills
// `error` and leaves `contents` as it was.
bool read(const QByteArray &text, Contents *contents, Error *error);

// A controller's settings take a few kilobytes; a larger file is not one.
constexpr qint64 MaxFileSize = 1024 * 1024;
// read() of the file at `path`. A path that is not a regular file, or a file
// larger than MaxFileSize, is refused before anything is read into memory.
bool readFile(const QString &path, Contents *contents, Error *error);

// write() into the file at `path`: written beside it and renamed over it, so
// a failed write leaves an older file whole. A path that exists and is not a
// regular file is refused: the rename must never replace a device. False
// with the reason in `error`.
bool writeFile(const QString &path, const Contents &contents, QString *error);

// One field whose value differs, both values as the file writes them.
struct Difference
{
    QString field;
    QString controllerValue;
    QString fileValue;
};
QList<Difference> differences(const DeviceData &controller, const DeviceData &file);

// The name a save proposes: <model>-<controller IP>-<date>.ini, with every
// character a file name should not hold replaced.
QString proposedFileName(const QString &model, const quint8 *controllerIp, const QDate &date);

} // namespace ParamFile
