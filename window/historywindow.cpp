/*
 * Shows the journal's entries for one or more names in a list, with the chosen entry's details
 * below, and lets the operator save the values from before that write or ask for their
 * restoration. refresh() reads the journal into `entries`, showEntries() builds the rows from it,
 * and showChosen() fills the details and enables the buttons whenever the current row changes.
 * Rows carry the entry's id, which links the list, the details and both buttons. A language change
 * rebuilds the texts from `entries` without reading the journal again.
 */
#include "historywindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "paramfile.h"
#include "windowtexts.h"

namespace {

// The literals here are only marked for translation; tr() looks them up each time they are shown,
// so they follow a change of language.
constexpr const char *titleText = QT_TRANSLATE_NOOP("HistoryWindow", "Write history – %1");
// In the order of the column numbers showEntries() fills, 0 to 4; the list takes its column count
// from this table.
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
// The placeholders are filled by position in showChosen(), so their numbers must keep matching the
// order of the arguments there.
constexpr const char *detailText =
    QT_TRANSLATE_NOOP("HistoryWindow", "%1, %2, user %3, model %4, firmware %5/%6, address %7");
constexpr const char *noChangesText = QT_TRANSLATE_NOOP("HistoryWindow", "(no value changed)");
constexpr const char *notStoredFieldsText = QT_TRANSLATE_NOOP("HistoryWindow", "Not stored: %1");

// The journal keeps what was done in English, for every face and program
// that reads it; the window shows it in the operator's language. A stored
// name that begins with `stored` and has more after it is shown with the
// rest as %1.
struct ActionText
{
    // A trailing space marks a prefix that takes a rest; without one the whole action must match.
    const char *stored;
    const char *shown;
};
constexpr ActionText actionTexts[] = {
    {"edit", QT_TRANSLATE_NOOP("HistoryWindow", "edit")},
    {"upload", QT_TRANSLATE_NOOP("HistoryWindow", "upload")},
    {"restore defaults", QT_TRANSLATE_NOOP("HistoryWindow", "restore defaults")},
    {"fleet load", QT_TRANSLATE_NOOP("HistoryWindow", "fleet load")},
    {"file load: ", QT_TRANSLATE_NOOP("HistoryWindow", "file load: %1")},
    {"load ", QT_TRANSLATE_NOOP("HistoryWindow", "load %1")},
    {"rollback of ", QT_TRANSLATE_NOOP("HistoryWindow", "rollback of entry %1")},
};

struct FaceText
{
    JournalFace face;
    const char *text;
};
constexpr FaceText faceTexts[] = {
    {JournalFace::Window, QT_TRANSLATE_NOOP("HistoryWindow", "window")},
    {JournalFace::Cli, QT_TRANSLATE_NOOP("HistoryWindow", "command line")},
};

QString versionText(quint16 tenths)
{
    // Tenths to text: 37 becomes "3.7", 120 becomes "12.0".
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

QString faceText(JournalFace face)
{
    for (const FaceText &row : faceTexts) {
        if (row.face == face)
            return HistoryWindow::tr(row.text);
    }
    // A face without a row in the table is shown by its journal name, so it still gets a text.
    return journalFaceName(face);
}

// What was done, journaled in English, in the operator's language; an action
// not known here as it is stored.
QString actionText(const QString &action)
{
    for (const ActionText &row : actionTexts) {
        const QLatin1String stored(row.stored);
        const bool takesRest = stored.endsWith(QLatin1Char(' '));
        // "rollback of 12" matches "rollback of " and passes "12" on as %1. A bare "load " has no
        // rest, matches no row and is returned as stored.
        if (takesRest ? action.startsWith(stored) && action.size() > stored.size() : action == stored) {
            const QString shown = HistoryWindow::tr(row.shown);
            return takesRest ? shown.arg(action.mid(stored.size())) : shown;
        }
    }
    return action;
}

} // namespace

HistoryWindow::HistoryWindow(Journal &journal, const QString &link, SaveQuestion askSaveFile,
                             QWidget *parent)
    : QDialog(parent), journal(journal), names{link}, askSaveFile(std::move(askSaveFile)),
      list(new QTreeWidget(this)), details(new QPlainTextEdit(this)), withAddress(new QCheckBox(this)),
      saveButton(new QPushButton(this)), restoreButton(new QPushButton(this)), message(new QLabel(this))
{
    setObjectName(QStringLiteral("historyWindow"));
    list->setColumnCount(int(std::size(columnTexts)));
    list->setRootIsDecorated(false);
    // Number, time, action and outcome as wide as their texts; the fields
    // changed take the rest.
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    details->setReadOnly(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(saveButton, QDialogButtonBox::ActionRole);
    buttons->addButton(restoreButton, QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list, 2);
    layout->addWidget(details, 1);
    layout->addWidget(withAddress);
    layout->addWidget(message);
    layout->addWidget(buttons);
    resize(760, 520);

    connect(list, &QTreeWidget::currentItemChanged, this, &HistoryWindow::showChosen);
    connect(saveButton, &QPushButton::clicked, this, &HistoryWindow::saveChosen);
    // The window restores nothing itself: it passes on the chosen id and whether the network
    // address is to be included, both read at the moment of the click.
    connect(restoreButton, &QPushButton::clicked, this,
            [this] { emit restoreRequested(chosenId(), withAddress->isChecked()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    retranslate();
    refresh();
}

void HistoryWindow::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

void HistoryWindow::retranslate()
{
    // The title names the newest link followed. The constructor puts in one name and follow()
    // prepends others, so first() has a name to return.
    setWindowTitle(tr(titleText).arg(names.first()));
    QStringList headers;
    for (const char *column : columnTexts)
        headers << tr(column);
    list->setHeaderLabels(headers);
    withAddress->setText(tr(withAddressText));
    saveButton->setText(tr(saveText));
    restoreButton->setText(tr(restoreText));
    // Runs the kept words again, so a message already on display changes language too.
    tell(messageWords);
    showEntries();
}

void HistoryWindow::tell(Translation::Words words)
{
    // The words are kept as a function, not as finished text, so that retranslate() can produce
    // them anew. They outlive the caller, which is why the lambdas passed in capture their strings
    // by value. Empty words clear the message.
    messageWords = std::move(words);
    message->setText(messageWords ? messageWords() : QString());
}

void HistoryWindow::refresh()
{
    QString error;
    entries.clear();
    for (const QString &name : std::as_const(names)) {
        // After the first error the remaining names are not asked, so the message tells of that
        // error; entries gathered before it stay listed.
        if (error.isEmpty())
            entries += journal.list({name, {}}, &error);
    }
    // Newest first, as the journal lists one name's.
    std::sort(entries.begin(), entries.end(), [](const JournalEntry &a, const JournalEntry &b) {
        // The names' lists are appended one after another, so the whole needs sorting; entries of
        // the same time are ordered by id, higher first.
        return a.when != b.when ? a.when > b.when : a.id > b.id;
    });
    tell(error.isEmpty() ? Translation::Words() : [error] { return error; });
    showEntries();
}

void HistoryWindow::follow(const QString &newLink)
{
    // A name already followed changes nothing, neither the title nor the entries; adding it twice
    // would list its entries twice.
    if (names.contains(newLink))
        return;
    names.prepend(newLink);
    retranslate();
    refresh();
}

void HistoryWindow::showEntries()
{
    // Read before clear(), which removes the current row and with it the choice.
    const qint64 chosen = chosenId();
    list->clear();
    for (const JournalEntry &entry : std::as_const(entries)) {
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(entry.id));
        item->setText(1, entry.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(2, actionText(entry.action));
        item->setText(3, journalOutcomeText(entry.outcome));
        QStringList changed;
        for (const ParamFile::Difference &change : entry.changes)
            changed << parameterName(change.field);
        item->setText(4, changed.join(QStringLiteral(", ")));
        // The id is kept as data beside the shown number, so chosenId() and choose() need not
        // parse a column's text.
        item->setData(0, Qt::UserRole, entry.id);
    }
    // Keeps the operator's choice across a rebuild; without one the first entry, the newest, is
    // chosen. With no entries the id is 0, which fits no row.
    choose(chosen ? chosen : entries.isEmpty() ? 0 : entries.first().id);
    // Choosing a row already runs this through the list's signal; the direct call also covers an
    // empty list, where no row becomes current.
    showChosen();
}

qint64 HistoryWindow::chosenId() const
{
    const QTreeWidgetItem *item = list->currentItem();
    // 0 stands for no choice; showChosen() disables both buttons on it.
    return item ? item->data(0, Qt::UserRole).toLongLong() : 0;
}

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
    details->clear();
    for (const JournalEntry &entry : std::as_const(entries)) {
        if (entry.id != id)
            continue;
        const JournalController &controller = entry.controller;
        // One arg() call takes all seven texts, so a "%1" inside a user or model name is not
        // replaced in turn. trimmed() drops the space left when the model has no name.
        QStringList lines{tr(detailText).arg(
            entry.when.toLocalTime().toString(Qt::ISODate), faceText(entry.face), entry.user,
            QStringLiteral("%1 %2").arg(controller.model).arg(controller.modelName).trimmed(),
            versionText(controller.controllerVersion), versionText(controller.gimbalVersion),
            controller.configuredAddress)};
        for (const ParamFile::Difference &change : entry.changes)
            lines << QStringLiteral("%1: %2 → %3")
                         .arg(parameterName(change.field), change.controllerValue, change.fileValue);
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
    // The entry is fetched from the journal again by its id rather than taken from `entries`.
    const std::optional<JournalEntry> entry = journal.entry(chosenId(), &error);
    ParamFile::Contents before;
    ParamFile::Error readError;
    // Two failures end here: without an entry the journal's error is shown, with one whose
    // parameters cannot be read a fixed text. Both come before the file question, so the operator
    // is not asked for a path when there is nothing to save.
    if (!entry || !ParamFile::read(entry->before, &before, &readError)) {
        if (entry)
            tell([] { return tr(noValuesText); });
        else
            tell([error] { return error; });
        return false;
    }
    // The proposed file name uses the model's number when the header has no name for it.
    const QString model = before.header.modelName.isEmpty() ? QString::number(before.header.model)
                                                            : before.header.modelName;
    const QString path = askSaveFile(
        ParamFile::proposedFileName(model, before.parameters.selfIp, entry->when.toLocalTime().date()));
    // An empty path counts as a cancelled question: nothing is written and the message stays as it
    // was.
    if (path.isEmpty())
        return false;
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!ParamFile::writeFile(path, before, &error)) {
        tell([shownPath, error] { return tr(notSavedText).arg(shownPath, error); });
        return false;
    }
    // Only the path is captured; the sentence around it is translated each time the words run.
    tell([shownPath] { return tr(savedText).arg(shownPath); });
    return true;
}
