#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <deque>
#include <optional>

#include "commanditem.h"
#include "dispatcher.h"
#include "devicedata.h"
#include "frame.h"
#include "linkstats.h"
#include "paramfile.h"
#include "paramtable.h"
#include "sessionreply.h"
#include "statusreport.h"
#include "telemetry.h"
#include "writesequence.h"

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
// with what was uploaded. When the record is older than a second, the
// sequence reads it afresh first, so that what another writer changed in
// the fields the operator did not set is kept. An edit made while a
// sequence runs waits for it and goes out in the next one.
//
// What it knows comes in three records: the controller's identity (message
// 0), its parameters (only the answers to its own requests for messages 20
// and 21) and its telemetry (messages 1 and 10). It is in one State at a
// time, and answers every request with a SessionReply that finishes once.
class Session : public QObject
{
    Q_OBJECT

public:
    enum class State {
        NotRead,     // stopped before its parameters were read
        Reading,     // reading the parameters (the first read, or one asked for)
        Ready,       // parameters read; nothing being read or written
        Refreshing,  // a write's first step: the parameters are read afresh
        Uploading,   // a write's parameters, or an upload alone, are going out
        Storing,     // the controller is asked to store them (in a write or alone)
        ReadingBack, // what it stored is read back
        Lost,        // the controller fell silent
        Retired,     // the link dropped this controller: nothing more is sent
    };
    Q_ENUM(State)

    // What the operator set and the controller does not hold in its flash,
    // when the session is left or loses its controller.
    enum class Unsaved {
        Nothing,
        Edits,            // not uploaded: they are gone
        UploadedUnstored, // uploaded, the store not confirmed: the controller holds them unstored
    };
    Q_ENUM(Unsaved)

    explicit Session(FrameSink &sink, QObject *parent = nullptr);

    // The controller as the operator knows it: address:port, or the serial port.
    void setName(const QString &name);
    const QString &name() const { return controllerName; }

    // Ticks every `tickMs` from now on; the first frame goes out at once.
    void start(int tickMs);
    void stop();
    // The link dropped this controller: nothing more is sent, and what was
    // asked and not through ends.
    void retire();

    // One scheduler run: sends exactly one frame.
    void tick();
    // One checked frame (0xAF through the checksum), as the link cut it.
    void receiveFrame(const QByteArray &frame);

    // Another controller is now the one shown, or this one again: everything
    // known is forgotten, what was asked and not through ends, and the
    // parameters are read afresh.
    void restart();
    // Counts the times the session started afresh (restart, loss): the
    // controller behind it may be another unit since.
    int incarnation() const { return incarnationCount; }

    // --- Requests ---------------------------------------------------------
    // Each returns a reply, owned by the session, that finishes once.

    // Reads the controller's identity and parameters.
    SessionReply *readParameters();
    // An Operation::Code (messages.h) of the command pad, queued on the next
    // tick; it replaces an operation asked for before that has not gone out.
    // The parameter operations (download, upload, store, defaults) go
    // through their own requests below, with their checks.
    SessionReply *runCommand(quint8 operation);
    // Replaces the queue by these commands (the command sequence is filled in).
    SessionReply *queueCommands(quint8 operation, const QList<CommandItem> &items);
    // While a control slider is held: the control message instead of the
    // polls, with the sliders' positions.
    void setSteering(bool pitchHeld, bool headingHeld);
    void setSteeringPositions(int pitch, int heading);

    // Parameter writes finish as NotReadYet while the controller's
    // parameters have not been read.
    // An edit of the form: goes out as the sequence, now or after the one
    // that runs. Edits that go out together share their reply.
    SessionReply *editParameters(const ParameterEdit &edit);
    // Every parameter of `file` as the operator's: the same.
    SessionReply *loadParameters(const DeviceData &file);
    // The controller's record with the operator's edits and `edit`, uploaded
    // alone, not stored.
    SessionReply *uploadParameters(const ParameterEdit &edit);
    // Has the controller store what it holds.
    SessionReply *storeParameters();
    // Has the controller restore its defaults, then reads them.
    SessionReply *restoreDefaults();
    // Takes back a write or an operation asked for this moment, before any
    // frame of it went out (the face could not journal it): the operator's
    // values it would have sent are dropped, the rest stays as it was, and
    // the reply finishes as cancelled. False when it went out already.
    bool withdraw(SessionReply *reply);

    // --- What it knows ----------------------------------------------------
    State state() const;
    // Message 0 as last received since the session (re)started.
    const std::optional<ControllerIdentity> &identity() const { return controllerIdentity; }
    // The parameters as the last completed read gave them (with the
    // identity read with them: model and firmware versions); nothing before
    // they have been read. Only those fields are meaningful.
    const std::optional<DeviceData> &parameters() const { return readRecord; }
    // What the form shows: parameters() with everything the operator set on
    // it.
    DeviceData intended() const;
    Telemetry telemetry() const;
    // Whether an entry of the form holds no value yet: what is due to be
    // written waits.
    bool writeHeld() const { return heldBy().has_value(); }
    // The operator set values the controller does not hold yet.
    bool hasPendingEdits() const;
    // What leaving the controller now would leave unsaved.
    Unsaved unsaved() const;

    // What this session counted of its traffic since it was made.
    const LinkStats &linkStats() const { return stats; }
    LinkHealth linkHealth() const { return stats.health(clock.nsecsElapsed() / 1000); }

signals:
    void stateChanged(Session::State state);
    void frameReceived(quint16 msgId);
    // A checked frame the dispatcher could not take; `reason` is its log line.
    void frameDropped(const QString &reason, const QByteArray &frame);
    // An acknowledgement, a finished transfer or a chip reset going out,
    // for the status bar.
    void status(const StatusReport &report);
    // Message 0 arrived: identity() is known.
    void identityChanged();
    // A transfer finished: the record the form shows (intended()) may have
    // changed.
    void parametersChanged();
    // An upload alone went out with a stream text longer than the
    // controller keeps, which was cut.
    void uploadTextCut();
    // What is due to be written waits for an entry: the field (null for the
    // stream text) and why. Told once each time it starts to wait.
    void writeHeldBy(ParamTable::Problem problem, const ParamTable::Field *field);
    // restart() left something unsaved.
    void leftUnsaved(Session::Unsaved what);
    // The fresh read before an upload found fields the operator set changed
    // by another writer since they were read (keys as in ParamTable, or
    // "stream" for the stream text); the operator's values still go out.
    void editsChangedElsewhere(const QStringList &keys);
    // The write of `reply` goes out now (uploaded, or stored alone when the
    // controller's memory holds its values): `sent` is what it writes,
    // applied to parameters(), the record read last (afresh, when it was old).
    void writeGoingOut(SessionReply *reply, const DeviceData &sent);
    // LossThreshold ticks passed without a frame; the parameters are read
    // afresh once it answers, and what it was asked ended.
    void linkLost(Session::Unsaved what);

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
        QPointer<SessionReply> reply;
    };

    QByteArray buildOutgoingFrame(const CommandItem &item);
    SessionReply *requestOperation(quint8 operation);
    SessionReply *newReply(SessionReply::Kind kind);
    SessionReply *finishedReply(SessionReply::Kind kind, SessionReply::Result result);
    // Parameters may be written: they are read (and not in doubt), and the
    // link holds the controller.
    bool writable() const { return readRecord && !recordInDoubt && !retired; }
    // A write of the parameters, unless they are unread: the reply of the
    // next sequence, made when none is waiting.
    SessionReply *writeReply();
    // A reply finished at once: the session is retired, the parameters are
    // unread, or an entry holds no value.
    SessionReply *refusal(SessionReply::Kind kind);
    std::optional<Hold> heldBy() const;
    void reportHold();
    // Takes the edit's entries and stream lines as the operator's values.
    void applyEdit(const ParameterEdit &edit);
    // What a frame that arrived whole tells, by its message.
    void noteArrival(quint16 msgId, bool answered);
    // A parameter block arrived: one this session cannot account for
    // has the parameters read again.
    void noteBlock(quint16 msgId, const QByteArray &frame, bool answered);
    // Accounts for a frame going out in the traffic of its block.
    void noteSent(const CommandItem &item);
    // The read just completed may hold a block it did not ask for; what
    // its requests went out amid is forgotten.
    bool readInDoubt();
    // The parameters are read again; a read asked for waits for it.
    void readAgain();
    void queueDueOperation();
    void fixUpload();
    // The sequence's upload: what the form holds now, and the reply of the
    // edits it carries.
    Upload sequenceUpload(bool textCut);
    // Goes straight to the store when the controller's memory holds the
    // sequence's values already.
    void skipUploadOfValuesHeld();
    void startSequence();
    // What another writer changed in fields the operator set, since `before`.
    void noteChangesElsewhere(const DeviceData &before);
    void checkSequence(const StatusReport &downloaded);
    void endSequenceRefused();
    // The operation reply's part of a received frame's outcome.
    void answerOperation(const CommandItem &answeredHead, const DispatchOutcome &outcome);
    // Drops the edits the last upload carried and those the controller holds now.
    void dropSettledEdits(int uploadedGeneration);
    void forgetEdits();
    // Ends every reply not through: `wentOut` for one whose frames went out.
    void endReplies(SessionReply::Result wentOut);
    // Forgets what was known, ends what was asked; returns what was left unsaved.
    Unsaved startAfresh(SessionReply::Result wentOut);
    void updateState();
    quint8 freshCommandSequence() const;
    void beginCommandSequence();

    FrameSink &sink;
    QString controllerName;
    QTimer timer;
    // The clock of the link statistics, running from construction.
    QElapsedTimer clock;
    LinkStats stats;
    // The wire record: what the dispatcher decodes and the scheduler's
    // bookkeeping. Only the engine reads it.
    DeviceData deviceData;
    CommandQueue commandQueue;
    // The sequence that follows every write; idle between writes.
    WriteSequence sequence;
    bool retired = false;
    bool lost = false;
    State reportedState = State::NotRead;
    int incarnationCount = 0;
    // Ticks since the parameters were last read (or an upload echoed): an
    // upload from an older record reads them afresh first.
    int ticksSinceRead = 0;
    int pitchPosition = 0;
    int headingPosition = 0;

    std::optional<ControllerIdentity> controllerIdentity;
    bool gimbalStateHeard = false;
    bool carrierStateHeard = false;
    // The controller's parameters as last read, once they have been.
    std::optional<DeviceData> readRecord;
    // Per parameter block (messages 20 and 21), the frames of it this
    // session sent or asked for that no answer has come for yet, for a
    // second at most. What answers one is the controller's memory as it was
    // then: `memoryEpoch` counts the changes this session made to it (an
    // upload of other values, a restore of defaults). A request that went out
    // while a frame of an earlier epoch was unanswered may be answered by
    // that frame's answer, with values the controller no longer holds.
    struct BlockTraffic
    {
        struct Unanswered
        {
            qint64 sentAtTick;
            int memoryEpoch;
        };
        std::deque<Unanswered> unanswered;
        int memoryEpoch = 0;
        std::optional<int> uploadedGeneration;
        bool askedAmidEarlierEpoch = false;
        QByteArray lastAnswer;
    };
    BlockTraffic blockTraffic[2];
    qint64 ticksRun = 0;
    // The last read may hold a block it did not ask for (of the unit before,
    // or a late answer to an older frame): no new write starts from the
    // record before a read has come through that began once the line had
    // carried none for a while.
    bool recordInDoubt = false;
    // Since the last block of the unit before, when one came.
    std::optional<int> ticksSinceStray;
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
    // Parameters went out (in a sequence or alone) and no store confirmed them.
    bool uploadedUnstored = false;
    // The generation of the last upload's values.
    int sentGeneration = 0;

    // The reply of the sequence to come: the edits not gone out yet.
    QPointer<SessionReply> nextWrite;
    // The requested operation's reply, its request number and whether any
    // of its frames went out.
    QPointer<SessionReply> operationReply;
    quint32 operationRequest = 0;
    quint32 lastRequest = 0;
    bool operationSent = false;
};
