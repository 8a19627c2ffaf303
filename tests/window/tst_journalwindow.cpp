// The window journals its writes with their outcomes, writes an entry's
// earlier values back from the History window, and asks before a write that
// would leave the controller out of its reach.

#include <QtTest>
#include <memory>

#include "historywindow.h"
#include "journal.h"
#include "paramtestsupport.h"

// Drives the window against a loopback peer and checks what its writes leave in the journal.
// Before each test init() builds a new rig, gives its controller a known record and connects the
// peer. A test then changes a form field, lets the window and peer settle, and compares the
// controller's parameters, the status text and the journal. Settling comes before those checks
// because a write needs an exchange with the peer. Journal counts are taken relative to the count
// at the start of the test.
class TestJournalWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;
    QStringList lockoutQuestions;

    // The writes journaled for the controller shown, newest first.
    QList<JournalEntry> history()
    {
        // Opens the journal file anew on each call, so the tests see what was stored and not what
        // the window holds in memory.
        QString error;
        const std::unique_ptr<Journal> journal =
            Journal::open(TestWindow::journalPath(), &error);
        // QVERIFY would return without a value, which a function returning a list cannot do, so a
        // failed open ends the run.
        if (!journal)
            qFatal("%s", qPrintable(error));
        return journal->list({rig->session().name(), {}});
    }

private slots:
    void init()
    {
        rig = std::make_unique<WindowRig>(QStringList{"1,Pan,2"}, serviceModeSettings);
        // The peer needs the rig's UDP port, so the rig has to exist first.
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
        DeviceData record;
        record.sbusMap[1] = 2;
        const quint8 address[4] = {127, 0, 0, 2};
        std::copy(std::begin(address), std::end(address), record.selfIp);
        // With a prefix of 8 the first octet alone decides the network: 127 is within the
        // console's reach, 10 is not.
        record.subnetPrefixLength = 8;
        rig->setController(1, record);
        rig->w().setEnglish(true);
        lockoutQuestions.clear();
        // Declines whatever is asked, so a write that raises the question does not go ahead; the
        // recorded texts show whether it was raised.
        rig->w().setLockoutConfirmation([this](const QString &question) {
            lockoutQuestions << question;
            return false;
        });
        QVERIFY(rig->connect(*peer));
    }
    void cleanup()
    {
        rig.reset();
        peer.reset();
    }

    void editJournaledAndRestored()
    {
        const int earlier = history().size();
        rig->ui().comboBox_sbus_map2->setCurrentIndex(5);
        QVERIFY(rig->settle(*peer));
        QCOMPARE(rig->statusText(), QStringLiteral("Parameters stored and verified"));
        const quint8 edited = rig->parameters()->sbusMap[1];
        // The combo box index need not equal the stored value, so the test asks just for a change
        // from the initial 2.
        QVERIFY(edited != 2);

        QList<JournalEntry> entries = history();
        QCOMPARE(entries.size(), earlier + 1);
        const JournalEntry edit = entries.first();
        QCOMPARE(edit.action, QStringLiteral("edit"));
        QCOMPARE(edit.face, JournalFace::Window);
        QCOMPARE(edit.outcome, std::optional<JournalOutcome>(JournalOutcome::Verified));
        QCOMPARE(edit.controller.configuredAddress, QStringLiteral("127.0.0.2"));
        QCOMPARE(edit.changes.size(), 1);
        QCOMPARE(edit.changes.first().field, QStringLiteral("function2_channel"));

        // The History window lists it; its earlier values go back.
        HistoryWindow *historyWindow = rig->w().openHistory();
        QVERIFY(historyWindow);
        QCOMPARE(historyWindow->chosenId(), edit.id);
        emit historyWindow->restoreRequested(edit.id, false);
        QVERIFY(rig->settle(*peer));
        QCOMPARE(rig->parameters()->sbusMap[1], quint8(2));
        entries = history();
        // The restore is a write of its own: it adds a second entry and leaves the edit's entry in
        // place.
        QCOMPARE(entries.size(), earlier + 2);
        QCOMPARE(entries.first().action, QStringLiteral("rollback of %1").arg(edit.id));
        QCOMPARE(entries.first().outcome, std::optional<JournalOutcome>(JournalOutcome::Verified));
    }

    // An address outside the console's network is asked about; declined,
    // nothing is written or journaled.
    void lockoutAsked()
    {
        const int earlier = history().size();
        rig->ui().lineEdit_SelfIP->setText(QStringLiteral("10.1.2.3"));
        // setText() does not emit editingFinished, so the end of the edit has to be signalled
        // separately.
        rig->finishEditing();
        QCOMPARE(lockoutQuestions.size(), 1);
        QVERIFY2(lockoutQuestions.first().contains(QStringLiteral("10.1.2.3/8"))
                     && lockoutQuestions.first().contains(QStringLiteral("127.0.0.1/8")),
                 qPrintable(lockoutQuestions.first()));
        // Gives a write sent despite the refusal time to arrive before the parameters are checked.
        QVERIFY(rig->settle(*peer));
        QCOMPARE(rig->parameters()->selfIp[0], quint8(127));
        QCOMPARE(history().size(), earlier);
        QCOMPARE(rig->statusText(), QStringLiteral("The network settings were not written"));
    }
};

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
