#pragma once

// A controller's parameters as the simulated controller keeps them in its
// store file, read and changed through the simulator's own layout
// (ControllerModel::storeOffset), and the parameter file's keys that name
// them. The write checker judges every write by these alone, apart from the
// console's own encoding of the file and the protocol.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// How a key of the parameter file holds the bytes of its field.
enum class KeyKind {
    Number,    // one byte, 0..255
    Offset,    // a signed 16-bit value
    Port,      // an unsigned 16-bit value
    Channel,   // one byte of the S.BUS map: "none" (0xFF), or the byte plus one
    Reversed,  // one bit of the reversal word, yes or no
    OtherBits, // the reversal word's bits above those of the 18 functions
    Flag,      // the DHCP byte: yes (1), no (0) or another number
    Address,   // four bytes in network order, dotted decimal
    Mask,      // the prefix length byte: a dotted mask, or a number
};

struct FileKey
{
    QString name;    // as the file writes it, e.g. "function3_channel"
    QString section; // the [section] it belongs in
    QString field;   // the simulator's field, e.g. "sbusMap"
    KeyKind kind;
    int function; // 1..18 for the S.BUS keys of one function, else 0
};

// The file's parameter keys in the order the console writes them; the
// stream text's lines (stream1, stream2, ...) come after them.
const QVector<FileKey> &fileKeys();
const FileKey &fileKey(const QString &name);
// stream1, stream2, ...: the stream text's lines.
bool isStreamKey(const QString &name);
// DHCP flag, address, mask and gateway: what --keep-address keeps.
bool isNetworkKey(const FileKey &key);

constexpr int streamTextCapacity = 384;

class StoreImage
{
public:
    // What the simulator holds while it has no store file.
    static StoreImage defaults();
    // A store file's bytes; nothing when the simulator would not take them.
    static std::optional<StoreImage> fromStore(const QByteArray &bytes);

    QByteArray bytes() const { return store; }

    qint64 value(const FileKey &key) const;
    void setValue(const FileKey &key, qint64 value);
    QByteArray streamText() const;
    void setStreamText(const QByteArray &text);
    // The stream text's lines, as the file's stream keys hold them: none
    // for an empty text, an empty last one after a final line break.
    QList<QByteArray> streamLines() const;

    // This image with the network keys of `other`.
    StoreImage withNetworkOf(const StoreImage &other) const;

    bool operator==(const StoreImage &other) const { return store == other.store; }
    bool operator!=(const StoreImage &other) const { return store != other.store; }

private:
    explicit StoreImage(QByteArray bytes)
        : store(std::move(bytes))
    {
    }

    QByteArray store;
};

// The file keys whose values differ between the two, stream lines as
// "streamN", in the file's order.
QStringList differingKeys(const StoreImage &a, const StoreImage &b);
