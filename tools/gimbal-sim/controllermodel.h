#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// One message of the controller's protocol, without its envelope.
struct SimMessage
{
    quint16 id = 0;
    QByteArray payload;
};

// The behaviour of the simulated gimbal controller, free of any I/O: it takes
// one received message and says what the controller answers. The link around
// it (simulatedlink.h) moves the bytes and injects the faults.
class ControllerModel
{
public:
    // Sizes of the parameter payloads kept by the controller.
    static constexpr int ParameterBlockSize = 64;
    static constexpr int StreamHeaderSize = 5;
    static constexpr int MaxStreamTextSize = 384;

    ControllerModel(quint8 model, QString storePath);

    // Fresh state, as after power-on or a chip reset: the telemetry clock and
    // the function state start again, the last command is forgotten and the
    // parameters are loaded from the store (defaults when there is none).
    void powerOn();

    struct Outcome
    {
        QList<SimMessage> replies;
        // A chip reset: the replies go out, then the controller reboots.
        bool restart = false;
    };
    Outcome receive(quint16 msgId, const QByteArray &payload);

    // A fault: uploads of the named parameter field (gpsInstallation ...
    // sbusInverseMask of message 20, cameraIp, streamType, streamText of 21)
    // are echoed as sent, but the field keeps its old value in what the
    // controller holds, stores and reports. False for an unknown name.
    bool refuseField(const QString &name);
    static QStringList fieldNames();

    // The store file holds message 20's payload, then message 21's. Where
    // one of the fields of fieldNames() begins in it (the stream text runs
    // to its end); nothing for an unknown name.
    static std::optional<int> storeOffset(const QString &name);
    // Whether the controller takes these bytes for its store at power-on;
    // it ignores a file of another size and starts with the defaults.
    static bool isParameterStore(const QByteArray &stored);

    // Faults of the store (command 200): it fails, acknowledged with code 3,
    // and stores nothing; or it takes this many seconds, and every repeat of
    // the command until then is acknowledged as processing.
    void refuseStore(bool refused = true) { storeRefused = refused; }
    void slowStore(double seconds) { storeSeconds = seconds; }

    // Message 0, which the controller also sends unasked to announce itself.
    SimMessage deviceInfo() const;

    // Where the gimbal's camera looks: its attitude in degrees and the zoom
    // factor (1 ... maxZoom), moving with the telemetry's clock.
    struct Pose
    {
        float roll = 0;
        float pitch = 0;
        float yaw = 0;
        double zoom = 1;
    };
    static constexpr double maxZoom = 10;
    Pose pose() const;

    // A camera of its own serves these addresses: now and at every power-on,
    // while the stream type is automatic (0), the controller takes them in
    // place of the stored text, as a controller sets the addresses of the
    // camera it finds itself. Uploads are kept as sent until then.
    void setCameraStreams(const QByteArray &text);

    QByteArray parameterBlock() const { return params20; }
    QByteArray streamBlock() const { return params21; }

    static QByteArray defaultParameterBlock();
    static QByteArray defaultStreamBlock();

private:
    // The uploaded block with every refused field put back as it was.
    QByteArray keepRefusedFields(quint16 msgId, const QByteArray &held, const QByteArray &uploaded) const;
    Outcome answerRequest(const QByteArray &payload) const;
    Outcome answerCommand(const QByteArray &payload);
    // Carries out a command; false when the controller does not know it.
    bool execute(quint8 code, const QByteArray &payload, bool *restart);
    void steer(const QByteArray &payload);
    void setZoom(const QByteArray &payload);
    void useCameraStreams();

    SimMessage gimbalState() const;
    SimMessage carrierState() const;

    void loadStore();
    bool saveStore() const;
    // Command 200 carried out, as the store faults let it.
    bool storeParameters() const { return !storeRefused && saveStore(); }

    double seconds() const { return double(clock.elapsed()) / 1000.0; }

    const quint8 model;
    const QString storePath;

    QByteArray params20;
    QByteArray params21;
    QStringList refusedFields;
    quint32 functionStateBits = 0;
    // Offsets the operator's steering adds to the gimbal's own motion.
    float steeredPitch = 0;
    float steeredYaw = 0;
    // The zoom: its factor at zoomSince (seconds()) and the direction it
    // moves in from there (+1 in, -1 out, 0 still).
    double zoomAtStart = 1;
    double zoomSince = 0;
    int zoomDirection = 0;
    QByteArray cameraStreams;
    // (code << 8 | command sequence) of the last command carried out, so a
    // repeated frame is acknowledged again but not executed twice; -1 = none.
    int lastCommand = -1;
    bool lastCommandSucceeded = false;
    bool storeRefused = false;
    double storeSeconds = 0;
    // When the slow store under way is done, in seconds(); < 0: none is.
    double storeDoneAt = -1;
    mutable quint32 telemetryCount = 0;
    QElapsedTimer clock;
};
