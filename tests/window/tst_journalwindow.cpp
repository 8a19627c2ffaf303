// The window journals its writes with their outcomes, writes an entry's
// earlier values back from the History window, and asks before a write that
// would leave the controller out of its reach.

#include <QScopeGuard>
#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "historywindow.h"
#include "journal.h"
#include "paramtestsupport.h"

class TestJournalWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;
    QStringList lockoutQuestions;
    QStringList questions;
    bool restoreAnswer = true;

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
        peer = std::make_unique<LoopbackPeer>(rig->udpPort());
        DeviceData record;
        record.sbusMap[1] = 2;
        const quint8 address[4] = {127, 0, 0, 2};
        std::copy(std::begin(address), std::end(address), record.selfIp);
        record.subnetPrefixLength = 8;
        rig->setController(1, record);
        rig->w().setEnglish(true);
        lockoutQuestions.clear();
        rig->w().setLockoutConfirmation([this](const QString &question) {
            lockoutQuestions << question;
            return false;
        });
        questions.clear();
        restoreAnswer = true;
        rig->w().setConfirmation([this](const QString &question) {
            questions << question;
            return restoreAnswer;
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
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("S.BUS")), qPrintable(questions.first()));
        QVERIFY(rig->settle(*peer));
        QCOMPARE(rig->parameters()->sbusMap[1], quint8(2));
        entries = history();
        QCOMPARE(entries.size(), earlier + 2);
        QCOMPARE(entries.first().action, QStringLiteral("rollback of %1").arg(edit.id));
        QCOMPARE(entries.first().outcome, std::optional<JournalOutcome>(JournalOutcome::Verified));
    }

    // An open History window lists a write of another face (another
    // program writing the same journal) once it is recorded.
    void historyFollowsWritesOfOtherFaces()
    {
        HistoryWindow *historyWindow = rig->w().openHistory();
        QVERIFY(historyWindow);
        auto *list = historyWindow->findChild<QTreeWidget *>();
        QVERIFY(list);
        const int shown = list->topLevelItemCount();
        QString error;
        const std::unique_ptr<Journal> other = Journal::open(TestWindow::journalPath(), &error);
        QVERIFY2(other, qPrintable(error));
        JournalEntry entry;
        entry.face = JournalFace::Cli;
        entry.action = QStringLiteral("load other.ini");
        entry.controller.link = rig->session().name();
        const std::optional<qint64> id = other->begin(entry, &error);
        QVERIFY2(id, qPrintable(error));
        QVERIFY(other->finish(*id, JournalOutcome::Verified));
        QTRY_COMPARE(list->topLevelItemCount(), shown + 1);
        QCOMPARE(historyWindow->chosenId(), *id);
        // Number, time, action and outcome show whole.
        for (int column = 0; column < 4; ++column) {
            const QString text = list->topLevelItem(0)->text(column);
            QVERIFY2(list->header()->sectionSize(column) >= list->fontMetrics().horizontalAdvance(text),
                     qPrintable(text));
        }
    }

    // History's restore asks first, and writes only into the controller of
    // its entry while it is the one shown: declined, or with another shown,
    // nothing is written to either.
    void restoreGoesOnlyToItsControllerWhenConfirmed_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("otherShown");
        QTest::addColumn<QString>("status");
        QTest::newRow("declined") << false << false << QString();
        QTest::newRow("another controller shown") << true << true << QStringLiteral("not to the controller shown");
    }
    void restoreGoesOnlyToItsControllerWhenConfirmed()
    {
        QFETCH(bool, answer);
        QFETCH(bool, otherShown);
        QFETCH(QString, status);
        rig->ui().comboBox_sbus_map2->setCurrentIndex(5);
        QVERIFY(rig->settle(*peer));
        const JournalEntry edit = history().first();
        const QByteArray stored = rig->storedParameterBlock();
        LoopbackPeer second(rig->udpPort());
        if (otherShown) {
            QVERIFY(rig->addPeer(second));
            rig->ui().tabWidget->setCurrentIndex(1);
            QVERIFY(rig->settle(second));
        }
        restoreAnswer = answer;
        rig->takeCaught();
        emit rig->w().openHistory()->restoreRequested(edit.id, false);
        QCOMPARE(questions.size(), otherShown ? 0 : 1);
        if (!status.isEmpty())
            QVERIFY2(rig->statusText().contains(status), qPrintable(rig->statusText()));
        QVERIFY(rig->settle(otherShown ? second : *peer));
        QVERIFY(WindowRig::payloadsOf(rig->takeCaught(), MsgId::ParameterBlock).isEmpty());
        QCOMPARE(rig->storedParameterBlock(), stored);
    }

    // A write the journal cannot record is taken back before anything of it
    // goes out: the form shows the controller's values again, and what the
    // session knows stays (no read afresh). Restoring the defaults, which
    // would drop the operator's values, is not even asked for.
    void writeTheJournalCannotRecordIsWithdrawn_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("edit") << "edit";
        QTest::newRow("Upload") << "pushButton_UpParamAll";
        QTest::newRow("Restore defaults") << "pushButton_ResetParam";
    }
    void writeTheJournalCannotRecordIsWithdrawn()
    {
        QFETCH(QString, write);
        // A folder where the journal should be: it cannot be opened.
        const QString path = TestWindow::journalPath();
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::rename(path + QLatin1String(suffix), path + QLatin1String(suffix) + QStringLiteral(".aside"));
        QVERIFY(QDir().mkpath(path));
        const auto restoreJournal = qScopeGuard([&path] {
            QDir(path).removeRecursively();
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::rename(path + QLatin1String(suffix) + QStringLiteral(".aside"), path + QLatin1String(suffix));
        });
        const QByteArray stored = rig->storedParameterBlock();
        const int shown = rig->ui().comboBox_sbus_map2->currentIndex();
        rig->takeCaught();

        if (write == QLatin1String("edit"))
            rig->ui().comboBox_sbus_map2->setCurrentIndex(5);
        else
            QVERIFY(rig->press(write));
        QVERIFY2(rig->statusText().startsWith(QStringLiteral("The journal cannot be written")),
                 qPrintable(rig->statusText()));
        QVERIFY(rig->settle(*peer));
        const QList<SentFrame> sent = rig->takeCaught();
        QVERIFY(WindowRig::payloadsOf(sent, MsgId::ParameterBlock).isEmpty());
        QVERIFY(WindowRig::payloadsOf(sent, MsgId::Command).isEmpty());
        for (const SentFrame &frame : sent)
            QVERIFY(frame.msgId != MsgId::Request || frame.requestedId() != MsgId::ParameterBlock);
        QCOMPARE(rig->storedParameterBlock(), stored);
        QCOMPARE(rig->parameters()->sbusMap[1], quint8(2));
        QCOMPARE(rig->ui().comboBox_sbus_map2->currentIndex(), shown);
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
