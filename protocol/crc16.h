#pragma once

#include <QtGlobal>
#include <array>

// CRC-16/XMODEM: width 16, polynomial 0x1021, initial value 0x0000,
// input and output not reflected, no final XOR; check value over the ASCII
// bytes "123456789" is 0x31C3. The checksum travels high byte first, so the
// CRC over the covered bytes followed by their checksum is 0 for an intact
// frame; receivers check that instead of comparing two values.
quint16 crc16(const uchar *data, quint16 length);

namespace crc16tables {

// Entry k is the CRC of the single nibble k, i.e. k * 0x1021 carry-less.
constexpr std::array<quint16, 16> nibble = [] {
    std::array<quint16, 16> table{};
    for (unsigned k = 0; k < 16; ++k) {
        unsigned crc = k << 12;
        for (int bit = 0; bit < 4; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[k] = quint16(crc);
    }
    return table;
}();

// One step of the four-bits-at-a-time routine.
constexpr quint16 nibbleStep(quint16 crc, unsigned nibbleValue)
{
    return quint16((crc << 4) ^ nibble[((crc >> 12) ^ nibbleValue) & 0x0F]);
}

// One step of the byte-at-a-time routine; gives exactly the results of two
// nibble steps.
constexpr quint16 byteStep(const std::array<quint16, 256> &byteTable, quint16 crc, uchar byte)
{
    return quint16((crc << 8) ^ byteTable[((crc >> 8) ^ byte) & 0xFF]);
}

// The receiver checks every frame at line rate, faster than a table lookup
// per nibble or even per byte allows when each lookup waits for the one
// before. The CRC is linear, so eight bytes are folded at once: table k,
// entry b, is the CRC of byte b followed by k zero bytes; table 0 is the
// plain byte table, built from two nibble steps.
using SliceTables = std::array<std::array<quint16, 256>, 8>;
constexpr SliceTables slices = [] {
    SliceTables tables{};
    for (unsigned b = 0; b < 256; ++b)
        tables[0][b] = nibbleStep(nibbleStep(0, b >> 4), b & 0x0F);
    for (size_t k = 1; k < tables.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b)
            tables[k][b] = byteStep(tables[0], tables[k - 1][b], 0);
    }
    return tables;
}();

} // namespace crc16tables
