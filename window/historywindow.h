#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "journal.h"
#include "translation.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// "History…" (Ctrl+H): the writes journaled for one controller, newest
// first, with what each changed, before -> after, in the operator's
// language. The one chosen can be saved as a parameter file (its "before"
// values) or written back to the controller.
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    // The file a save goes to; empty when the operator cancels.
    using SaveQuestion = std::function<QString(const QString &proposal)>;

    HistoryWindow(Journal &journal, const QString &link, SaveQuestion askSaveFile, QWidget *parent);

    // Reads the controller's entries afresh.
    void refresh();
    // The controller came back under another name (a UDP reboot: a new
    // port): its entries under every name it had are listed, the newest
    // name in the title.
    void follow(const QString &newLink);
    // The names the controller had, newest first.
    const QStringList &links() const { return names; }
    // The entry chosen; 0 when none is.
    qint64 chosenId() const;
    void choose(qint64 id);
    // Saves the chosen entry's "before" values to a file; false (and the
    // reason shown) when it could not.
    bool saveChosen();

signals:
    // "Restore these values": entry `id`'s "before" values go back to the
    // controller, with its address when `withAddress`.
    void restoreRequested(qint64 id, bool withAddress);

protected:
    // Every text anew in the language chosen, the entries' too.
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    // The entries read last, in the language chosen.
    void showEntries();
    void showChosen();
    // Shows `words` under the list, in the language chosen from now on.
    void tell(Translation::Words words);

    Journal &journal;
    QStringList names;
    SaveQuestion askSaveFile;
    QList<JournalEntry> entries;
    QTreeWidget *list;
    QPlainTextEdit *details;
    QCheckBox *withAddress;
    QPushButton *saveButton;
    QPushButton *restoreButton;
    QLabel *message;
    Translation::Words messageWords;
};
