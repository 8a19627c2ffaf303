#pragma once

#include <QtGlobal>

// Everything the console knows about the connected controller and about the
// operation the operator asked for. A plain value: zero in every field when
// value-initialised, and only ever touched on the GUI thread.
struct DeviceData
{
    // Outbound bookkeeping.
    quint16 frameSequence = 0;
    quint8 commandSequence = 0;
    // Where this session's command sequence began: the one number the
    // controller may take for the last command of an earlier session.
    quint8 firstCommandSequence = 0;
    quint8 pendingOperation = 0; // an Operation::Code (messages.h)
    quint8 operationStep = 0;    // a TransferStep::Step (transfer.h)
    quint8 missedReplies = 0;
    quint8 pitchControlActive = 0;
    quint8 headingControlActive = 0;

    // Identity and parameter block.
    quint8 systemType = 0;
    quint16 controllerVersion = 0;
    quint16 gimbalVersion = 0;
    // Message 0's address: the one in use (perhaps a DHCP lease), not the
    // configured selfIp of message 20.
    quint8 addressInUse[4] = {};
    qint8 gpsInstallation = 0;
    qint16 gpsOffsetX = 0;
    qint16 gpsOffsetY = 0;
    qint16 gpsOffsetZ = 0;
    qint8 imuInstallation = 0;
    qint16 imuOffsetX = 0;
    qint16 imuOffsetY = 0;
    qint16 imuOffsetZ = 0;
    quint8 sbusMap[18] = {};
    quint32 sbusInverseMask = 0;
    quint8 dhcpEnabled = 0;
    quint8 selfIp[4] = {};
    quint8 subnetPrefixLength = 0;
    quint8 gatewayIp[4] = {};
    quint8 serviceType1 = 0;
    quint8 serviceType2 = 0;
    quint8 destIp1[4] = {};
    quint8 destIp2[4] = {};
    quint16 sourcePort1 = 0;
    quint16 sourcePort2 = 0;
    quint16 destPort1 = 0;
    quint16 destPort2 = 0;
    quint8 cameraIp[4] = {};
    quint8 streamType = 0;
    // Up to 384 characters of text and always a terminating zero.
    char streamText[385] = {};

    // Live telemetry.
    float gimbalRoll = 0;
    float gimbalPitch = 0;
    float gimbalYaw = 0;
    double targetLongitude = 0;
    double targetLatitude = 0;
    float targetAltitude = 0;
    float measuredDistance = 0;
    quint32 functionStateBits = 0;
    quint8 gnssState = 0;
    float fcRoll = 0;
    float fcPitch = 0;
    float fcYaw = 0;
    qint16 sbusChannels[18] = {};
    qint16 testValues[9] = {};
};
