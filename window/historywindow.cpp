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

constexpr TextPair titleText{"写入历史 – %1", "Write history – %1"};
constexpr TextPair columnTexts[] = {{"编号", "No."}, {"时间", "Time"}, {"操作", "Action"}, {"结果", "Outcome"},
                                    {"修改", "Changes"}};
constexpr TextPair saveText{"另存为参数文件…", "Save as parameter file…"};
constexpr TextPair restoreText{"恢复这些值", "Restore these values"};
constexpr TextPair withAddressText{"连同网络地址一起恢复", "Restore the network address too"};
constexpr TextPair savedText{"写入前的参数已保存到 %1", "The values before the write were saved to %1"};
constexpr TextPair notSavedText{"无法写入 %1：%2", "Could not write %1: %2"};
constexpr TextPair noValuesText{"该记录没有可读的参数", "The entry holds no readable parameters"};
constexpr TextPair detailText{"%1，%2，用户 %3，型号 %4，固件 %5/%6，地址 %7", "%1, %2, user %3, model %4, firmware %5/%6, address %7"};
constexpr TextPair noChangesText{"（未改变任何值）", "(no value changed)"};
constexpr TextPair notStoredFieldsText{"未保存：%1", "Not stored: %1"};

struct OutcomeText
{
    JournalOutcome outcome;
    TextPair text;
};
constexpr OutcomeText outcomeTexts[] = {
    {JournalOutcome::Verified, {"已保存并校验", "verified"}},
    {JournalOutcome::NotStored, {"未保存", "not stored"}},
    {JournalOutcome::Refused, {"被拒绝", "refused"}},
    {JournalOutcome::NoAnswer, {"无应答", "no answer"}},
    {JournalOutcome::Interrupted, {"已中断", "interrupted"}},
    {JournalOutcome::Cancelled, {"已取消", "cancelled"}},
    {JournalOutcome::Done, {"已完成，未回读", "done, not read back"}},
};
constexpr TextPair unknownOutcomeText{"结果未知", "outcome unknown"};

QString versionText(quint16 tenths)
{
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

} // namespace

QString outcomeText(const std::optional<JournalOutcome> &outcome, bool english)
{
    for (const OutcomeText &row : outcomeTexts) {
        if (outcome == row.outcome)
            return row.text.pick(english);
    }
    return unknownOutcomeText.pick(english);
}

HistoryWindow::HistoryWindow(Journal &journal, const QString &link, bool english, SaveQuestion askSaveFile,
                             QWidget *parent)
    : QDialog(parent), journal(journal), link(link), english(english), askSaveFile(std::move(askSaveFile)),
      list(new QTreeWidget(this)), details(new QPlainTextEdit(this)),
      withAddress(new QCheckBox(withAddressText.pick(english), this)),
      saveButton(new QPushButton(saveText.pick(english), this)),
      restoreButton(new QPushButton(restoreText.pick(english), this)), message(new QLabel(this))
{
    setObjectName(QStringLiteral("historyWindow"));
    setWindowTitle(titleText.pick(english).arg(link));
    QStringList headers;
    for (const TextPair &column : columnTexts)
        headers << column.pick(english);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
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
    connect(restoreButton, &QPushButton::clicked, this,
            [this] { emit restoreRequested(chosenId(), withAddress->isChecked()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    refresh();
}

void HistoryWindow::refresh()
{
    const qint64 chosen = chosenId();
    QString error;
    entries = journal.list({link, {}}, &error);
    message->setText(error);
    list->clear();
    for (const JournalEntry &entry : std::as_const(entries)) {
        auto *item = new QTreeWidgetItem(list);
        item->setText(0, QString::number(entry.id));
        item->setText(1, entry.when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(2, entry.action);
        item->setText(3, outcomeText(entry.outcome, english));
        QStringList changed;
        for (const ParamFile::Difference &change : entry.changes)
            changed << parameterName(change.field, english);
        item->setText(4, changed.join(QStringLiteral(", ")));
        item->setData(0, Qt::UserRole, entry.id);
    }
    choose(chosen ? chosen : entries.isEmpty() ? 0 : entries.first().id);
    showChosen();
}

qint64 HistoryWindow::chosenId() const
{
    const QTreeWidgetItem *item = list->currentItem();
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
        QStringList lines{detailText.pick(english).arg(
            entry.when.toLocalTime().toString(Qt::ISODate), journalFaceName(entry.face), entry.user,
            QStringLiteral("%1 %2").arg(controller.model).arg(controller.modelName).trimmed(),
            versionText(controller.controllerVersion), versionText(controller.gimbalVersion),
            controller.configuredAddress)};
        for (const ParamFile::Difference &change : entry.changes)
            lines << QStringLiteral("%1: %2 → %3")
                         .arg(parameterName(change.field, english), change.controllerValue, change.fileValue);
        if (entry.changes.isEmpty())
            lines << noChangesText.pick(english);
        if (!entry.notStoredFields.isEmpty())
            lines << notStoredFieldsText.pick(english).arg(entry.notStoredFields.join(QStringLiteral(", ")));
        details->setPlainText(lines.join(QLatin1Char('\n')));
    }
}

bool HistoryWindow::saveChosen()
{
    QString error;
    const std::optional<JournalEntry> entry = journal.entry(chosenId(), &error);
    ParamFile::Contents before;
    ParamFile::Error readError;
    if (!entry || !ParamFile::read(entry->before, &before, &readError)) {
        message->setText(entry ? noValuesText.pick(english) : error);
        return false;
    }
    const QString model = before.header.modelName.isEmpty() ? QString::number(before.header.model)
                                                            : before.header.modelName;
    const QString path = askSaveFile(
        ParamFile::proposedFileName(model, before.parameters.selfIp, entry->when.toLocalTime().date()));
    if (path.isEmpty())
        return false;
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!ParamFile::writeFile(path, before, &error)) {
        message->setText(notSavedText.pick(english).arg(shownPath, error));
        return false;
    }
    message->setText(savedText.pick(english).arg(shownPath));
    return true;
}
