#pragma once

#include <QtGlobal>

// Numbers of the pcapng format and of the IP and UDP headers inside its
// packets, shared by the capture writer and reader.
namespace pcapng {

constexpr quint32 SectionHeaderBlock = 0x0A0D0D0A;
constexpr quint32 InterfaceDescriptionBlock = 1;
constexpr quint32 EnhancedPacketBlock = 6;
constexpr quint32 ByteOrderMagic = 0x1A2B3C4D;
// Block type, total length ... total length again.
constexpr int BlockFraming = 12;
// Interface id, timestamp (2 words), captured and original length.
constexpr int PacketHeaderSize = 20;

constexpr quint16 OptionEnd = 0;
constexpr quint16 OptionShbUserApplication = 4;
constexpr quint16 OptionIfName = 2;
constexpr quint16 OptionIfDescription = 3;
constexpr quint16 OptionEpbFlags = 2;
// Direction bits of the packet flags.
constexpr quint32 FlagInbound = 1;
constexpr quint32 FlagOutbound = 2;
constexpr quint32 DirectionMask = 3;

constexpr quint8 IpProtocolUdp = 17;
constexpr int Ipv4HeaderSize = 20;
constexpr int Ipv6HeaderSize = 40;
constexpr int UdpHeaderSize = 8;

} // namespace pcapng
