#pragma once

#include "devicedata.h"
#include "messages.h"

// The controller's live values as a session received them: the fields of
// messages 1 and 10 in `values`, each message's absent until it has arrived
// since the session started or started afresh.
struct Telemetry
{
    DeviceData values;
    bool gimbalStateHeard = false;  // message 1
    bool carrierStateHeard = false; // message 10

    bool heard(quint16 msgId) const
    {
        return msgId == MsgId::GimbalState ? gimbalStateHeard : msgId == MsgId::CarrierState && carrierStateHeard;
    }
    bool complete() const { return gimbalStateHeard && carrierStateHeard; }
};

// The controller's identity as message 0 told it.
struct ControllerIdentity
{
    quint8 model = 0;
    quint16 controllerVersion = 0;
    quint16 gimbalVersion = 0;
    // The address the controller uses now (perhaps a DHCP lease): it names
    // a saved file, and is never written as the configured one.
    quint8 addressInUse[4] = {};
};
