/*
 * Lists the journal entries of one link in a tree and offers the chosen one for saving or
 * restoring. refresh() loads the entries and builds one row for each, and the row carries only the
 * entry's id. Choosing a row makes showChosen() find that id in the loaded entries and fill the
 * details pane, while saveChosen() asks the journal for the entry again and writes its earlier
 * values to a file. Restoring is only announced by a signal, with nothing sent to the controller
 * from here. The journal is held by reference, so it must outlive the window.
 */
#include "historywindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "paramfile.h"
#include "windowtexts.h"

namespace {

// QT_TRANSLATE_NOOP only marks these literals for translation and leaves them as they are; tr()
// looks them up when they are shown. The context must stay "HistoryWindow", the one
// HistoryWindow::tr() searches, or the English text appears.
constexpr const char *titleText = QT_TRANSLATE_NOOP("HistoryWindow", "Write history – %1");
// The order is that of the column numbers 0 to 4 that refresh() fills, so the two change together.
constexpr const char *columnTexts[] = {
    QT_TRANSLATE_NOOP("HistoryWindow", "No."),
    QT_TRANSLATE_NOOP("HistoryWindow", "Time"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Action"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Outcome"),
    QT_TRANSLATE_NOOP("HistoryWindow", "Changes"),
};
constexpr const char *saveText = QT_TRANSLATE_NOOP("HistoryWindow", "Save as parameter file…");
constexpr const char *restoreText = QT_TRANSLATE_NOOP("HistoryWindow", "Restore these values");
constexpr const char *withAddressText = QT_TRANSLATE_NOOP("HistoryWindow", "Restore the network address too");
constexpr const char *savedText = QT_TRANSLATE_NOOP("HistoryWindow", "The values before the write were saved to %1");
constexpr const char *notSavedText = QT_TRANSLATE_NOOP("HistoryWindow", "Could not write %1: %2");
constexpr const char *noValuesText = QT_TRANSLATE_NOOP("HistoryWindow", "The entry holds no readable parameters");
constexpr const char *detailText =
    QT_TRANSLATE_NOOP("HistoryWindow", "%1, %2, user %3, model %4, firmware %5/%6, address %7");
constexpr const char *noChangesText = QT_TRANSLATE_NOOP("HistoryWindow", "(no value changed)");
constexpr const char *notStoredFieldsText = QT_TRANSLATE_NOOP("HistoryWindow", "Not stored: %1");

struct OutcomeText
{
    JournalOutcome outcome;
    const char *text;
};
constexpr OutcomeText outcomeTexts[] = {
    {JournalOutcome::Verified, QT_TRANSLATE_NOOP("HistoryWindow", "verified")},
    {JournalOutcome::NotStored, QT_TRANSLATE_NOOP("HistoryWindow", "not stored")},
    {JournalOutcome::Refused, QT_TRANSLATE_NOOP("HistoryWindow", "refused")},
    {JournalOutcome::NoAnswer, QT_TRANSLATE_NOOP("HistoryWindow", "no answer")},
    {JournalOutcome::Interrupted, QT_TRANSLATE_NOOP("HistoryWindow", "interrupted")},
    {JournalOutcome::Cancelled, QT_TRANSLATE_NOOP("HistoryWindow", "cancelled")},
    {JournalOutcome::Done, QT_TRANSLATE_NOOP("HistoryWindow", "done, not read back")},
};
constexpr const char *unknownOutcomeText = QT_TRANSLATE_NOOP("HistoryWindow", "outcome unknown");

// The last decimal digit goes behind the point: 57 gives "5.7" and 123 gives "12.3".
QString versionText(quint16 tenths)
{
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

} // namespace

QString outcomeText(const std::optional<JournalOutcome> &outcome)
{
    // An empty optional equals none of the rows, so it falls through to the unknown text, as does
    // an outcome the table lacks.
    for (const OutcomeText &row : outcomeTexts) {
        if (outcome == row.outcome)
            return HistoryWindow::tr(row.text);
    }
    return HistoryWindow::tr(unknownOutcomeText);
}

HistoryWindow::HistoryWindow(Journal &journal, const QString &link, SaveQuestion askSaveFile,
                             QWidget *parent)
    : QDialog(parent), journal(journal), link(link), askSaveFile(std::move(askSaveFile)),
      list(new QTreeWidget(this)), details(new QPlainTextEdit(this)),
      withAddress(new QCheckBox(tr(withAddressText), this)),
      saveButton(new QPushButton(tr(saveText), this)),
      restoreButton(new QPushButton(tr(restoreText), this)), message(new QLabel(this))
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(tr(titleText).arg(link));
    QStringList headers;
    for (const char *column : columnTexts)
        headers << tr(column);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->header()->setStretchLastSection(true);
    details->setReadOnly(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // ActionRole neither accepts nor rejects the dialog, so the window stays open after a save or
    // a restore request and the message label can still be read.
    buttons->addButton(saveButton, QDialogButtonBox::ActionRole);
    buttons->addButton(restoreButton, QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list, 2);
    layout->addWidget(details, 1);
    layout->addWidget(withAddress);
    layout->addWidget(message);
    layout->addWidget(buttons);
    resize(760, 520);

    // Connected before the first refresh() at the end, so the row chosen there already reaches
    // showChosen().
    connect(list, &QTreeWidget::currentItemChanged, this, &HistoryWindow::showChosen);
    connect(saveButton, &QPushButton::clicked, this, &HistoryWindow::saveChosen);
    // The id and the check box are read at the click, so the request carries what is chosen at
    // that moment.
    connect(restoreButton, &QPushButton::clicked, this,
            [this] { emit restoreRequested(chosenId(), withAddress->isChecked()); });
    // The Close button has the reject role, so its click arrives as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    refresh();
}

void HistoryWindow::refresh()
{
    // Read before the list is cleared, since clearing it drops the current item and with it the id
    // to return to.
    const qint64 chosen = chosenId();
    QString error;
    entries = journal.list({link, {}}, &error);
    // The error starts out empty, so unless the journal fills it, this also wipes the notice of an
    // earlier save.
    message->setText(error);
    list->clear();
    for (const JournalEntry &entry : std::as_const(entries)) {
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(entry.id));
        item->setText(1, entry.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(2, entry.action);
        item->setText(3, outcomeText(entry.outcome));
        QStringList changed;
        for (const ParamFile::Difference &change : entry.changes)
            changed << parameterName(change.field);
        item->setText(4, changed.join(QStringLiteral(", ")));
        // The id travels with the row, so finding the entry depends neither on the row's position
        // nor on the text in the first column.
        item->setData(0, Qt::UserRole, entry.id);
    }
    // Keeps the earlier choice, or takes the first entry when there was none. With no entries the
    // id is 0 and no row is looked for in vain: the loop in choose() has nothing to visit.
    choose(chosen ? chosen : entries.isEmpty() ? 0 : entries.first().id);
    // When no row became current, no signal came from the list; this call then empties the details
    // and disables both buttons. After a signal it merely repeats the same result.
    showChosen();
}

qint64 HistoryWindow::chosenId() const
{
    const QTreeWidgetItem *item = list->currentItem();
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

// Making a row current triggers showChosen() through the list's signal. An id that no row carries
// leaves the current row as it was.
void HistoryWindow::choose(qint64 id)
{
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->data(0, Qt::UserRole).toLongLong() == id)
            list->setCurrentItem(list->topLevelItem(row));
    }
}

void HistoryWindow::showChosen()
{
    const qint64 id = chosenId();
    saveButton->setEnabled(id != 0);
    restoreButton->setEnabled(id != 0);
    // Cleared first, so the pane stays empty when no entry matches the id.
    details->clear();
    for (const JournalEntry &entry : std::as_const(entries)) {
        if (entry.id != id)
            continue;
        const JournalController &controller = entry.controller;
        // All seven values go in with a single arg() call, which replaces the markers in one pass;
        // a user or model name containing "%1" is therefore not filled in by a later value. The
        // trimming drops the blank left behind the model number when the model has no name.
        QStringList lines{tr(detailText).arg(
            entry.when.toLocalTime().toString(Qt::ISODate), journalFaceName(entry.face), entry.user,
            QStringLiteral("%1 %2").arg(controller.model).arg(controller.modelName).trimmed(),
            versionText(controller.controllerVersion), versionText(controller.gimbalVersion),
            controller.configuredAddress)};
        for (const ParamFile::Difference &change : entry.changes)
            lines << QStringLiteral("%1: %2 → %3")
                         .arg(parameterName(change.field), change.controllerValue, change.fileValue);
        // An entry without changes still gets a line, so the pane doesn't look as if loading had
        // stopped after the heading.
        if (entry.changes.isEmpty())
            lines << tr(noChangesText);
        if (!entry.notStoredFields.isEmpty())
            lines << tr(notStoredFieldsText).arg(entry.notStoredFields.join(QStringLiteral(", ")));
        details->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

bool HistoryWindow::saveChosen()
{
    QString error;
    // Fetched from the journal by id, not taken from the loaded list. With nothing chosen the id
    // is 0.
    const std::optional<JournalEntry> entry = journal.entry(chosenId(), &error);
    ParamFile::Contents before;
    ParamFile::Error readError;
    // Two failures meet here: no entry, where the journal's own error is shown, and an entry whose
    // earlier values cannot be parsed, where the fixed text is shown. The order of the test
    // matters, as the entry may only be dereferenced once it is known to exist.
    if (!entry || !ParamFile::read(entry->before, &before, &readError)) {
        message->setText(entry ? tr(noValuesText) : error);
        return false;
    }
    // The proposed file name uses the model's number when the header holds no name for it.
    const QString model = before.header.modelName.isEmpty() ? QString::number(before.header.model)
                                                            : before.header.modelName;
    const QString path = askSaveFile(
        ParamFile::proposedFileName(model, before.parameters.selfIp, entry->when.toLocalTime().date()));
    // A cancelled question returns false as a failure does, but leaves the message label
    // untouched.
    if (path.isEmpty())
        return false;
    // For display only: on Windows "C:/a/b" is shown as "C:\a\b". The file is written under the
    // path as it was answered.
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!ParamFile::writeFile(path, before, &error)) {
        message->setText(tr(notSavedText).arg(shownPath, error));
        return false;
    }
    message->setText(tr(savedText).arg(shownPath));
    return true;
}
