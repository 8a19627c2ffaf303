#include "mainwindow.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTextEdit>

#include "mainwindow_formgroups.h"
#include "paramtable.h"
#include "previewwindow.h"

namespace {

// Pressed in a stream line, as its context menu's "Preview".
const QKeySequence previewKey(QStringLiteral("Ctrl+Shift+P"));

} // namespace

void MainWindow::connectPreviews()
{
    const auto editors = FormGroups::streamEditors(*ui);
    for (int index = 0; index < int(editors.size()); ++index) {
        QTextEdit *editor = editors[size_t(index)];
        const int line = index + 1;
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this, [this, editor, line](const QPoint &at) {
            QMenu *menu = editor->createStandardContextMenu(at);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addSeparator();
            QAction *preview = menu->addAction(tr("Preview"), this, [this, line] { openPreview(line); });
            preview->setShortcut(previewKey);
            menu->popup(editor->viewport()->mapToGlobal(at));
        });
        auto *shortcut = new QShortcut(previewKey, editor, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, line] { openPreview(line); });
    }
}

PreviewWindow *MainWindow::openPreview(int line)
{
    const auto editors = FormGroups::streamEditors(*ui);
    if (line < 1 || line > int(editors.size()))
        return nullptr;
    // What the controller holds, as it was read; what the form shows while
    // nothing was.
    const QString address = session && session->parameters()
                                ? ParamTable::streamLines(*session->parameters()).value(line - 1)
                                : editors[size_t(line - 1)]->toPlainText();
    const QString controller = session ? session->name() : tr("no controller");
    auto *window = new PreviewWindow(address.trimmed(), line, controller, this);
    window->show();
    return window;
}
