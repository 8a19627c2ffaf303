#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <optional>

#include "commanditem.h"
#include "devicedata.h"
#include "frame.h"
#include "linkstats.h"
#include "paramfile.h"
#include "paramtable.h"
#include "statusreport.h"

// Where a session's frames go: one open link to one controller.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    virtual LinkForm linkForm() const = 0;
    virtual void sendFrame(const QByteArray &bytes) = 0;
};

// What the operator changed in the parameter form since it was last filled:
// the entries of the fields (by their index in ParamTable::fields()) as the
// widgets hold them, and the stream editors' lines when they changed.
struct ParameterEdit
{
    QHash<int, QString> entries;
    std::optional<QStringList> streams;
};

// The console's side of the protocol with one controller, for the window and
// the command line alike: one frame per tick through the scheduler's
// decisions, every received frame through the dispatcher, and the parameter
// transfers.
//
// What it sends to the controller is the controller's own last read record
// plus what the operator set on it: nothing before that record has been read,
// and never a value of another controller. A change to the parameters goes
// out as the sequence upload, store, read-back; the read-back is compared
// with what was uploaded. An edit made while a sequence runs waits for it
// and goes out in the next one.
class Session : public QObject
{
    Q_OBJECT

public:
    explicit Session(FrameSink &sink, QObject *parent = nullptr);

    // Ticks every `tickMs` from now on; the first frame goes out at once.
    void start(int tickMs);
    void stop();
    // The link dropped this controller: nothing more is sent.
    void retire();

    // One scheduler run: sends exactly one frame.
    void tick();
    // One checked frame (0xAF through the checksum), as the link cut it.
    void receiveFrame(const QByteArray &frame);

    // --- Operator actions ---------------------------------------------------
    // Asks for an Operation::Code (messages.h); queued on the next tick.
    void requestOperation(quint8 operation);
    // Replaces the queue by these commands (the command sequence is filled in).
    void queueCommands(quint8 operation, const QList<CommandItem> &items);
    // While a control slider is held: the control message instead of the
    // polls, with the sliders' positions.
    void setSteering(bool pitchHeld, bool headingHeld);
    void setSteeringPositions(int pitch, int heading);
    // Another controller is now the one shown, or this one again: everything
    // known is forgotten and its parameters are read afresh.
    void restart();

    // --- Parameters -----------------------------------------------------------
    // Each returns false (and reports notReadYet) while the controller's
    // parameters have not been read.
    // An edit of the form: goes out as the sequence, now or after the one
    // that runs; or (Later) only with the next upload or sequence.
    enum Sequence { Now, Later };
    bool editParameters(const ParameterEdit &edit, Sequence sequence = Now);
    // Every parameter of `file` as the operator's: the same.
    bool loadParameters(const DeviceData &file);
    // The controller's record with the operator's edits, uploaded alone.
    bool uploadParameters();
    // Has the controller store what it holds.
    bool storeParameters();
    // Has the controller restore its defaults, then reads them.
    bool restoreDefaults();

    bool parametersShown() const { return shown.has_value(); }
    // What the form shows: the controller's last read record with everything
    // the operator set on it. Only the parameter fields are meaningful.
    DeviceData intended() const;
    // Whether an entry of the form holds no value yet: what is due to be
    // written waits.
    bool writeHeld() const { return heldBy().has_value(); }
    // The operator set values the controller does not hold yet.
    bool hasPendingEdits() const;

    const DeviceData &device() const { return deviceData; }
    const CommandQueue &queue() const { return commandQueue; }
    quint8 flashStep() const { return uploadFlashAndDownloadStep; }
    // What this session counted of its traffic since it was made.
    const LinkStats &linkStats() const { return stats; }
    LinkHealth linkHealth() const { return stats.health(clock.nsecsElapsed() / 1000); }

signals:
    void frameReceived(quint16 msgId);
    // A checked frame the dispatcher could not take; `reason` is its log line.
    void frameDropped(const QString &reason, const QByteArray &frame);
    // An acknowledgement, a finished transfer or a chip reset going out,
    // for the status bar.
    void status(const StatusReport &report);
    void acknowledged(quint8 ackCode, quint8 commandCode);
    // A transfer finished: upload (true) or download (false). The record
    // the form shows (intended()) may have changed.
    void transferCompleted(bool upload);
    // The parameters went out: as the sequence's upload or alone; the stream
    // text was longer than the controller keeps and was cut.
    void uploadSent(bool alone, bool textCut);
    // What is due to be written waits for an entry: the field (null for the
    // stream text) and why. Told once each time it starts to wait.
    void writeHeldBy(ParamTable::Problem problem, const ParamTable::Field *field);
    // The sequence's read-back: the fields that differ from what was
    // uploaded (none: stored and verified).
    void sequenceChecked(const QList<ParamFile::Difference> &notStored, bool textCut);
    // The controller refused to store; the sequence ended.
    void storeRefused();
    // A write or an edit came before the controller's parameters were read.
    void notReadYet();
    // Edits not yet stored and verified were dropped: the session started
    // afresh.
    void editsDropped();
    // LossThreshold ticks passed without a frame; the parameters are read
    // afresh, and edits not yet stored and verified were dropped with the
    // link.
    void linkLost(bool editsDropped);

private:
    struct Edit
    {
        qint64 value;
        int generation;
    };
    struct Hold
    {
        ParamTable::Problem problem;
        const ParamTable::Field *field;
    };
    // An upload's values, fixed when its frames are queued.
    struct Upload
    {
        DeviceData record;
        int generation = 0;
        bool textCut = false;
    };

    QByteArray buildOutgoingFrame(const CommandItem &item);
    bool refuseUnread();
    // An upload or a store, unless the parameters are unread or an entry
    // holds no value.
    bool requestWrite(quint8 operation);
    std::optional<Hold> heldBy() const;
    void reportHold();
    void queueDueOperation();
    void fixUpload();
    void startSequence();
    void checkSequence(const StatusReport &downloaded);
    void endSequenceRefused();
    // Drops the edits the last upload carried and those the controller holds now.
    void dropSettledEdits(int uploadedGeneration);
    // True when edits not gone out were among them.
    bool forgetEdits();
    bool handleLoss();

    FrameSink &sink;
    QTimer timer;
    // The clock of the link statistics, running from construction.
    QElapsedTimer clock;
    LinkStats stats;
    DeviceData deviceData;
    CommandQueue commandQueue;
    quint8 uploadFlashAndDownloadStep;
    bool retired = false;
    int pitchPosition = 0;
    int headingPosition = 0;

    // The controller's record as last read, once it has been.
    std::optional<DeviceData> shown;
    // The parameter fields as the answers to the last requests for messages
    // 20 and 21 gave them. Message 0 also carries an address, the one in use
    // (perhaps a DHCP lease, or a late answer of the unit before), which is
    // not the configured one.
    DeviceData blocksRead;
    // What the operator set, by field index; each edit counts up the
    // generation, so an upload knows which edits it carried.
    QHash<int, Edit> edits;
    std::optional<Edit> streamEdit; // its value is streamText
    QByteArray streamText;
    bool streamTextCut = false;
    // Entries that hold no value, by field index, and the stream editors'.
    QHash<int, ParamTable::Problem> problems;
    ParamTable::Problem streamProblem = ParamTable::Problem::None;
    int generation = 0;
    // The record the frames of messages 20 and 21 carry.
    DeviceData outgoing;
    // The sequence's upload, until its read-back is compared with it.
    std::optional<Upload> checked;
    std::optional<Hold> reportedHold;
};
