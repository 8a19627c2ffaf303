#include "keptaddress.h"

#include <QCoreApplication>
#include <cstring>

#include "journal.h"
#include "paramfile.h"
#include "session.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KeptAddress", text);
}

// A write that left the controller's flash as its memory: verified, or done
// by the controller itself (defaults restored and stored). An upload alone
// leaves its values unstored.
bool leftFlashAsMemory(const JournalEntry &entry)
{
    if (entry.outcome == JournalOutcome::Verified)
        return true;
    return entry.outcome == JournalOutcome::Done && entry.action != QLatin1String("upload");
}

} // namespace

QString storedAddressDoubt(Journal *journal, const Session &session)
{
    const DeviceData &memory = *session.parameters();
    if (journal) {
        QString error;
        JournalFilter filter;
        filter.link = session.name();
        const QList<JournalEntry> writes = journal->list(filter, &error);
        if (!error.isEmpty())
            return tr("the journal cannot tell how the last write to it ended: %1").arg(error);
        if (!writes.isEmpty() && !leftFlashAsMemory(writes.first()))
            return tr("the last write to it (journal entry %1) ended \"%2\", so its memory may hold an address it "
                      "never stored")
                .arg(writes.first().id)
                .arg(journalOutcomeName(writes.first().outcome));
    }
    // Without DHCP the address in use is the one the controller started
    // with, from its flash.
    const std::optional<ControllerIdentity> &identity = session.identity();
    const quint8 unknown[4] = {};
    if (memory.dhcpEnabled || !identity || std::memcmp(identity->addressInUse, unknown, sizeof unknown) == 0
        || std::memcmp(identity->addressInUse, memory.selfIp, sizeof memory.selfIp) == 0)
        return QString();
    return tr("it uses the address %1 while its memory holds %2, which it may never have stored")
        .arg(ParamFile::dotted(identity->addressInUse), ParamFile::dotted(memory.selfIp));
}
