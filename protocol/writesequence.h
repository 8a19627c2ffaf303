#pragma once

#include <QtGlobal>
#include <optional>

// The sequence that follows every parameter write, as one state machine:
// (a fresh read,) upload, store (command 200), read-back. It is the session's
// alone: the scheduler asks it which operation is due when the command queue
// runs empty, and the session moves it by the events the dispatcher reports
// (a transfer completed, the store acknowledged) and by its own decisions.
// The positions keep the numbers the debug log names them by
// ("uploadFlashAndDownloadStep 1").
class WriteSequence
{
public:
    enum class Position : quint8 {
        UploadDue = 0,
        SaveDue = 1,
        DownloadDue = 2,
        // Before an upload from a record read a while ago: the parameters
        // are read afresh, so that what another writer changed meanwhile is
        // kept.
        RefreshDue = 3,
        Idle = 0xFF,
    };

    Position position() const { return at; }
    bool idle() const { return at == Position::Idle; }
    // Its next operation writes the controller (upload or store).
    bool writesController() const { return at == Position::UploadDue || at == Position::SaveDue; }
    // The operation (an Operation::Code) it asks for when the command queue
    // runs empty; none while idle.
    std::optional<quint8> dueOperation() const;

    // A write starts it, from a fresh read when `refreshFirst`; a running
    // sequence goes on as it is.
    void start(bool refreshFirst);
    // The record its upload would go out from is in doubt: it is read
    // afresh first (only before the upload went out).
    void readFirst()
    {
        if (at == Position::UploadDue)
            at = Position::RefreshDue;
    }
    // What the operator set meanwhile goes out next: the upload again.
    void uploadAgain() { at = Position::UploadDue; }
    // Ended: refused, taken back, or its controller forgotten.
    void stop() { at = Position::Idle; }
    // The controller restored its defaults: they are read back.
    void defaultsRestored() { at = Position::DownloadDue; }
    // The controller's memory holds the values already: the store comes next
    // without an upload.
    void uploadNotNeeded();
    // The operation (an Operation::Code) succeeded: an upload or a download
    // completed, or the store was acknowledged. Moves it on when that was the
    // operation due.
    void succeeded(quint8 operation);

private:
    Position at = Position::Idle;
};
