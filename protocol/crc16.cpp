#include "crc16.h"

quint16 crc16(const uchar *data, quint16 length)
{
    using crc16tables::slices;
    quint16 crc = 0;
    const uchar *next = data;
    const uchar *const end = data + length;
    // The running CRC enters as if XORed onto the first two bytes of the
    // block; each byte then contributes its CRC shifted past the bytes that
    // follow it.
    for (; end - next >= 8; next += 8) {
        crc = quint16(slices[7][next[0] ^ (crc >> 8)] ^ slices[6][next[1] ^ (crc & 0xFF)]
                      ^ slices[5][next[2]] ^ slices[4][next[3]] ^ slices[3][next[4]]
                      ^ slices[2][next[5]] ^ slices[1][next[6]] ^ slices[0][next[7]]);
    }
    for (; next < end; ++next)
        crc = crc16tables::byteStep(slices[0], crc, *next);
    return crc;
}
