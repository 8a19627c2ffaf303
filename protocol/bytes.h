#pragma once

#include <QtEndian>

// Little-endian fields of raw frame bytes, short names for Qt's readers and
// writers. They never cast the buffer to a wider type, so they are
// alignment-safe on every platform.
namespace le {

inline quint16 u16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
inline qint16 i16(const uchar *p) { return qFromLittleEndian<qint16>(p); }
inline quint32 u32(const uchar *p) { return qFromLittleEndian<quint32>(p); }
inline float f32(const uchar *p) { return qFromLittleEndian<float>(p); }
inline double f64(const uchar *p) { return qFromLittleEndian<double>(p); }

inline void put16(uchar *p, quint16 v) { qToLittleEndian(v, p); }
inline void put32(uchar *p, quint32 v) { qToLittleEndian(v, p); }

} // namespace le
