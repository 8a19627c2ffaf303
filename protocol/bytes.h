#pragma once

#include <QtGlobal>
#include <cstring>

// Little-endian field access on raw frame bytes. Reads never cast the buffer
// to a wider type, so they are alignment-safe on every platform.
namespace le {

inline quint16 u16(const uchar *p) { return quint16(p[0] | (p[1] << 8)); }
inline qint16 i16(const uchar *p) { return qint16(u16(p)); }
inline quint32 u32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
inline quint64 u64(const uchar *p) { return quint64(u32(p)) | (quint64(u32(p + 4)) << 32); }
inline float f32(const uchar *p)
{
    const quint32 bits = u32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline double f64(const uchar *p)
{
    const quint64 bits = u64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void put16(uchar *p, quint16 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
inline void put32(uchar *p, quint32 v)
{
    put16(p, quint16(v));
    put16(p + 2, quint16(v >> 16));
}

} // namespace le
