#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "devicedata.h"
#include "paramtable.h"

// Messages 20 and 21 to and from the device record (their fields are the
// rows of paramtable.h), and the texts the form shows for the controller's
// identity.
namespace ParamCodec {

constexpr int ParameterBlockSize = ParamTable::ParameterBlockSize;
constexpr int StreamHeaderSize = ParamTable::StreamHeaderSize;
constexpr int StreamTextCapacity = ParamTable::StreamTextCapacity;
constexpr int StreamBlockMaxSize = ParamTable::StreamBlockMaxSize;
constexpr int ShownSbusFunctions = 13;
constexpr int StreamEditors = 4;

QString ipv4Text(const quint8 *octets);
QString versionText(quint16 tenths);
QString modelNumberText(quint8 model);

// The log line "%s;%s;%s;%s" of the four editors, each as Latin-1.
QString streamLogLine(const QStringList &streams);

// Message 20 to and from the device record, field by field.
void readParameterBlock(const uchar *payload, DeviceData &device);
void writeParameterBlock(const DeviceData &device, uchar *payload);

// Message 21 from the device record: header fields, then the stream text up
// to its terminating zero. Returns the payload's size.
int writeStreamBlock(const DeviceData &device, uchar *payload);

// Message 21 into the device record: its header fields, then as much of its
// text as streamText keeps with its terminating zero (the rest of the area
// cleared). `length` is the payload's, at least StreamHeaderSize.
struct StreamTextRead
{
    int received = 0;
    int kept = 0;
};
StreamTextRead readStreamBlock(const uchar *payload, int length, DeviceData &device);

} // namespace ParamCodec
