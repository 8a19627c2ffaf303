// The Chinese and English text sets and the language button, and what each
// window and dialog shows in either language.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChartView>
#include <algorithm>
#include <functional>
#include <memory>

#include "apptests.h"
#include "historywindow.h"
#include "journal.h"
#include "paramfile.h"
#include "paramtestsupport.h"
#include "translation.h"

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
using namespace QtCharts;
#endif

namespace {

// Each call opens the file afresh, by a name relative to the current directory. INI values come
// back as strings, so callers compare with "true" rather than a bool; a key that is absent gives
// an invalid QVariant.
QVariant storedLanguage()
{
    return QSettings(QStringLiteral("setting.ini"), QSettings::IniFormat).value(QStringLiteral("Language_english"));
}

// Goes through the button, which also stores the choice in setting.ini; setEnglish() changes what
// is shown and leaves the file alone.
void switchLanguage(MainWindow &window)
{
    press(window, QStringLiteral("pushButton_Language"));
}

// Every text of the form, a line per widget and property, in the order of
// the widgets' names.
QByteArray formTexts(MainWindow &window)
{
    QStringList lines;
    // An empty text gives no line at all, so a text that is lost shows up as a line missing from
    // the expected file.
    const auto add = [&lines](const QWidget *widget, const char *property, const QString &text) {
        if (!text.isEmpty())
            lines << QStringLiteral("%1.%2: %3").arg(widget->objectName(), QLatin1String(property), text);
    };
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // Widgets without a name could not be told apart in the list, and names beginning with qt_
        // belong to the inner parts of Qt's own widgets.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            add(widget, "text", label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(widget, "text", button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            add(widget, "title", box->title());
        else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            // The tab number stands in for the property name, so the second tab of a widget is
            // listed as "name.tab1: text".
            for (int i = 0; i < tabs->count(); ++i)
                add(widget, qPrintable(QStringLiteral("tab%1").arg(i)), tabs->tabText(i));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // The link selector lists this machine's serial ports between
            // its first and last item.
            const bool linkSelector = widget->objectName() == QLatin1String("comboBox_Net_Serial");
            for (int i = 0; i < combo->count(); ++i) {
                // With seven items in the link selector, item 0 is listed as "item0", items 1 to 5
                // are skipped and item 6 becomes "itemLast". Its number would change with the
                // ports of the machine. Other selectors list each item by number.
                if (!linkSelector || i == 0 || i == combo->count() - 1)
                    add(widget, linkSelector && i > 0 ? "itemLast" : qPrintable(QStringLiteral("item%1").arg(i)),
                        combo->itemText(i));
            }
        }
        // A selector too narrow for its item shows the item whole as its
        // tool tip: an item listed already, whose elision depends on the font.
        const auto *combo = qobject_cast<const QComboBox *>(widget);
        if (!combo || widget->toolTip() != combo->currentText())
            add(widget, "toolTip", widget->toolTip());
    }
    // findChildren() returns only descendants, so the window's own title has to be added by hand.
    add(&window, "windowTitle", window.windowTitle());
    // Sorting makes the result independent of the order in which the widgets were created. It goes
    // by characters, so "item10" comes before "item2".
    std::sort(lines.begin(), lines.end());
    // A carriage return is spelled out as \r to stay visible in the expected files. A line feed
    // inside a text is kept, so such a text takes several lines. The closing line feed gives
    // split('\n') one empty last element on both sides of the comparison.
    return lines.join(QLatin1Char('\n')).replace(QLatin1Char('\r'), QLatin1String("\\r")).toUtf8() + '\n';
}

// One text a window shows, and where.
struct ShownText
{
    // Either "window title" or "objectName (ClassName)". keptChinese() matches the start of this
    // form, up to the space, so the two must change together.
    QString where;
    QString text;
};

// Every text the operator can read on `window` and the widgets in it that
// are not hidden, their tool tips and Qt's charts included; the contents of
// file lists and entry fields are the operator's, not the window's.
QList<ShownText> shownTexts(QWidget *window)
{
    QList<ShownText> texts{{QStringLiteral("window title"), window->windowTitle()}};
    const auto add = [&texts](const QWidget *widget, const QString &text) {
        texts.append({QStringLiteral("%1 (%2)").arg(widget->objectName(), QLatin1String(widget->metaObject()->className())),
                      text});
    };
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // findChildren() also descends into separate windows that have this one as their parent;
        // those are left to a look of their own. isVisibleTo() asks whether the widget would show
        // if `window` did, so it also works for a window that was never shown, and it leaves out
        // the pages of tabs that are not in front.
        if (widget->window() != window || !widget->isVisibleTo(window))
            continue;
        add(widget, widget->toolTip());
        if (auto *label = qobject_cast<QLabel *>(widget))
            add(widget, label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(widget, button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            add(widget, box->title());
        else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            // The tab bar is read here as a widget of its own. formTexts() skips it for its qt_
            // name and asks the QTabWidget instead.
            for (int i = 0; i < tabs->count(); ++i)
                add(widget, tabs->tabText(i));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            if (!combo->isEditable()) {
                // Each item is read and not just the current one, since the operator sees the
                // others on opening the list.
                for (int i = 0; i < combo->count(); ++i)
                    add(widget, combo->itemText(i));
            }
        } else if (auto *header = qobject_cast<QHeaderView *>(widget)) {
            // A header without a model has no texts to ask for; testing the model in the loop
            // condition makes that case run zero times.
            for (int i = 0; header->model() && i < header->count(); ++i)
                add(widget, header->model()->headerData(i, header->orientation()).toString());
        } else if (auto *entries = qobject_cast<QTreeWidget *>(widget)) {
            // Only top-level rows are read; rows nested under them would go unseen.
            for (int row = 0; row < entries->topLevelItemCount(); ++row) {
                for (int column = 0; column < entries->columnCount(); ++column)
                    add(widget, entries->topLevelItem(row)->text(column));
            }
        } else if (auto *details = qobject_cast<QPlainTextEdit *>(widget)) {
            add(widget, details->toPlainText());
        } else if (auto *status = qobject_cast<QStatusBar *>(widget)) {
            // This is the passing message only. Labels placed in the status bar are widgets
            // themselves and are met by the loop on their own.
            add(widget, status->currentMessage());
        } else if (auto *view = qobject_cast<QChartView *>(widget)) {
            // Titles, axes and series of a chart are not widgets, so findChildren() never reaches
            // them and the chart has to be asked.
            add(widget, view->chart()->title());
            for (const QAbstractAxis *axis : view->chart()->axes())
                add(widget, axis->titleText());
            for (const QAbstractSeries *series : view->chart()->series())
                add(widget, series->name());
        }
    }
    return texts;
}

bool hasChinese(const QString &text)
{
    // The ranges are CJK punctuation, the common ideographs and the full-width forms. A lone
    // full-width colon left behind in an English text therefore counts as Chinese too.
    static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(han);
}

// Latin texts that read the same in both languages: names of buses,
// protocols, sensors and axes, the IMU's orientation codes, versions and
// units, the product's name (the title setting.ini gives), the model map's
// name of the test's controller, folders; and the button that names the
// other language in its own.
bool sameInBothLanguages(const QString &text)
{
    // The pattern is anchored at both ends, so the whole text has to be one of these: "UDP"
    // passes, "UDP port" does not. The last alternative takes numbers, dates and times with an
    // optional unit, such as "12.5 ms", and also the empty text.
    static const QRegularExpression same(QStringLiteral(
        "^(UDP|TCP_SERVER|TCP_CLIENT|NONE|None|S\\.BUS|Mavlink|IMU|GPS|GNSS|DHCP|IP|Acc_[NEU]|Language|D|\\d+X|"
        "BQJ[A-Z]_BYJ[A-Z]|dist_[xyz]\\(mm\\)|V\\d+(\\.\\d+)+|Quorvex_Config_V[\\d.]+|Pan|/.*|[A-Za-z]:\\\\.*|"
        "[-\\d.:/ ]*(ms|s|dB|/s)?)$"));
    return same.match(text).hasMatch();
}

// Chinese that the English window keeps on purpose: the button that names
// the other language, the service pages' command and zoom buttons.
bool keptChinese(const QString &where)
{
    // The space at the end closes the object name: "pushButton_Language (QPushButton)" matches,
    // while a longer name that merely begins the same way does not.
    static const QRegularExpression kept(QStringLiteral("^(pushButton_Language|pushButton_CmdOperation_\\d+) "));
    return where.contains(kept);
}

// Every text of `window` that is not in the language chosen.
QStringList otherLanguage(QWidget *window, bool english)
{
    static const QRegularExpression latinLetter(QStringLiteral("[A-Za-z]"));
    QStringList wrong;
    for (const ShownText &shown : shownTexts(window)) {
        // The ampersand that marks a shortcut key is removed first, so "&Pan" is compared as "Pan"
        // and still matches the list of names.
        const QString text = QString(shown.text).remove(QLatin1Char('&')).trimmed();
        // The two directions differ. In English a single Chinese character is enough to fail,
        // unless the widget is one that keeps it. In Chinese a mixed text such as "S.BUS 设置"
        // passes, as does one without Latin letters such as "12:30"; a purely Latin text must be
        // on the list, so "Store" fails.
        const bool fits = english ? !hasChinese(text) || keptChinese(shown.where)
                                  : hasChinese(text) || !text.contains(latinLetter) || sameInBothLanguages(text);
        if (!fits)
            wrong << QStringLiteral("%1: \"%2\"").arg(shown.where, text);
    }
    return wrong;
}

// Runs `open`, which shows a modal dialog and waits for it to close, and
// hands the dialog to `look` as soon as it shows; then rejects it. False when
// no dialog showed.
bool whileModal(const std::function<void()> &open, const std::function<void(QWidget *)> &look)
{
    bool seen = false;
    QTimer watch;
    // The call to `open` does not return while the dialog is up, but the dialog's own event loop
    // still serves timers. An interval of zero looks for the dialog on each round of that loop.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before `look` runs: if `look` lets events through, the timer would otherwise
        // fire again for the same dialog.
        watch.stop();
        seen = true;
        look(dialog);
        // Closing the dialog is what lets `open` return. Without it the test would hang here.
        dialog->reject();
    });
    watch.start();
    open();
    // Callers have to check this: when no dialog came up, `look` never ran and whatever it should
    // have collected is still empty.
    return seen;
}

// A controller of model 1 at 127.0.0.2/8, the console's own network.
DeviceData loopbackController()
{
    DeviceData record;
    const quint8 address[4] = {127, 0, 0, 2};
    std::copy(std::begin(address), std::end(address), record.selfIp);
    record.subnetPrefixLength = 8;
    return record;
}

// The journal holds a write of each kind for `link`, in English as every
// face stores them.
void journalEveryAction(const QString &link)
{
    QString error;
    const std::unique_ptr<Journal> journal = Journal::open(TestWindow::journalPath(), &error);
    // A failure here returns only from this helper; the calling test is marked as failed but runs
    // on.
    QVERIFY2(journal, qPrintable(error));
    // The action texts cover the forms with a file name or an entry number in them. The last write
    // has no outcome: it is begun and never finished, so the list also holds an entry that is
    // still open.
    const std::pair<const char *, std::optional<JournalOutcome>> writes[] = {
        {"edit", JournalOutcome::Verified},           {"upload", JournalOutcome::Done},
        {"restore defaults", JournalOutcome::Refused}, {"file load: pan.ini", JournalOutcome::NotStored},
        {"load pan.ini", JournalOutcome::NoAnswer},    {"fleet load", JournalOutcome::Interrupted},
        {"rollback of 1", JournalOutcome::Cancelled},  {"edit", std::nullopt},
    };
    for (const auto &[action, outcome] : writes) {
        JournalEntry entry;
        entry.when = QDateTime::currentDateTimeUtc();
        entry.face = JournalFace::Cli;
        entry.action = QLatin1String(action);
        entry.controller.link = link;
        entry.controller.model = 1;
        entry.sent = "[parameters]\ndhcp=0\n";
        // begin() records the write and gives the id that finish() needs to add the outcome to the
        // same entry.
        const std::optional<qint64> id = journal->begin(entry, &error);
        QVERIFY2(id, qPrintable(error));
        if (outcome)
            QVERIFY(journal->finish(*id, *outcome, {QStringLiteral("dhcp")}));
    }
}

} // namespace

// Settings are read from setting.ini in the current directory, so each test writes that file
// before it constructs a window. A window created without one starts in Chinese.
class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, so rows do not share a working
    // directory object. Windows are locals of the test functions and are gone before cleanup()
    // drops it.
    void init() { workingDir = std::make_unique<ScratchWorkingDir>(); }
    void cleanup() { workingDir.reset(); }

    // Every text of the form as the operator sees it, in both languages,
    // at start and after switching to it.
    void everyTextOfTheForm_data()
    {
        // This is the language at the start, not the one expected: the row "Chinese, switched to"
        // starts with english true, presses the button once and is compared with the Chinese file.
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("serviceMode");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Chinese") << false << false << false << "formtexts-zh.txt";
        QTest::newRow("English") << true << false << false << "formtexts-en.txt";
        QTest::newRow("Chinese, switched to") << true << false << true << "formtexts-zh.txt";
        QTest::newRow("English, switched to") << false << false << true << "formtexts-en.txt";
        QTest::newRow("service window, Chinese") << false << true << false << "formtexts-service-zh.txt";
        QTest::newRow("service window, English") << true << true << false << "formtexts-service-en.txt";
        QTest::newRow("service window, English, switched to") << false << true << true << "formtexts-service-en.txt";
    }
    void everyTextOfTheForm()
    {
        QFETCH(bool, english);
        QFETCH(bool, serviceMode);
        QFETCH(bool, switched);
        QFETCH(QString, expected);
        // For English in the service window this writes "[General]", "Language_english=true" and
        // "service_mode=true", a line each. It has to be there before the window is constructed.
        writeFile(QStringLiteral("setting.ini"), QByteArray("[General]\nLanguage_english=") + (english ? "true" : "false")
                                                      + (serviceMode ? "\nservice_mode=true\n" : "\n"));
        TestWindow window;
        if (switched)
            switchLanguage(window);
        const QByteArray shown = formTexts(window);
        QFile file(QStringLiteral(QC_FORM_TEXTS_DIR "/") + expected);
        // QC_WRITE_FORM_TEXTS=1 writes the files anew after a change of the
        // form, for review in the commit's diff.
        if (qEnvironmentVariableIsSet("QC_WRITE_FORM_TEXTS")) {
            // Opening for writing empties the old file. The row then returns without comparing
            // anything, so a run with the variable set says nothing about the texts.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(shown);
            return;
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QList<QByteArray> want = file.readAll().split('\n');
        const QList<QByteArray> got = shown.split('\n');
        // Lines are compared before the counts, so a failure names the first text that differs.
        // The loop ends with the shorter list; the count after it catches lines missing or added
        // at the end.
        for (int i = 0; i < qMin(want.size(), got.size()); ++i)
            QCOMPARE(got.at(i), want.at(i));
        QCOMPARE(got.size(), want.size());
    }

    // No setting.ini is written here, so this also checks that Chinese is the language without any
    // setting.
    void chineseTextsReplaceTheFormTexts()
    {
        TestWindow window;
        Form form(window);
        QCOMPARE(form.label_67->text(), QStringLiteral("控制器版本"));
        QCOMPARE(form.pushButton_DebugSwitch->text(), QStringLiteral("打开调试"));
        QCOMPARE(form.pushButton_Language->text(), QStringLiteral("Language"));
        QCOMPARE(form.groupBox_Param_13->title(), QStringLiteral("S.BUS 设置"));
        QCOMPARE(form.comboBox_StreamType->itemText(1), QStringLiteral("手动设置"));
    }

    void englishTexts()
    {
        // A key ahead of any section header belongs to the general group, so the file needs no
        // "[General]" line.
        writeFile(QStringLiteral("setting.ini"), "Language_english=true\n");
        TestWindow window;
        Form form(window);
        QCOMPARE(form.pushButton_Language->text(), QStringLiteral("语言"));
        QCOMPARE(form.pushButton_DebugSwitch->text(), QStringLiteral("Open Debug"));
        QCOMPARE(form.label_135->text(), QStringLiteral("Pic&Rec"));
        QCOMPARE(form.groupBox_Param_18->title(), QStringLiteral("Net Setting"));
        QCOMPARE(form.label_163->text(), QStringLiteral("GNSS"));
        // Two items, not four: the translated items have to replace those of the form and not be
        // added after them.
        QCOMPARE(form.comboBox_StreamType->count(), 2);
        QCOMPARE(form.comboBox_StreamType->itemText(0), QStringLiteral("Auto"));
        QCOMPARE(form.comboBox_StreamType->itemText(1), QStringLiteral("Manual"));
    }

    // The service pages switch language only where they are on screen: in
    // the service window. Hidden in the main form, they keep the form's texts.
    void serviceWindowSpeaksTheChosenLanguage_data()
    {
        QTest::addColumn<bool>("serviceMode");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("store");
        QTest::newRow("service window, English") << true << true << "Serial debug console" << "Store";
        QTest::newRow("service window, Chinese") << true << false << "串口版调试软件" << "烧写";
        QTest::newRow("main form only, English") << false << true << "串口版调试软件" << "烧写";
    }
    void serviceWindowSpeaksTheChosenLanguage()
    {
        QFETCH(bool, serviceMode);
        QFETCH(bool, english);
        QFETCH(QString, title);
        QFETCH(QString, store);
        writeFile(QStringLiteral("setting.ini"), QByteArray("[General]\nLanguage_english=") + (english ? "true" : "false")
                                                      + (serviceMode ? "\nservice_mode=true\n" : "\n"));
        TestWindow window;
        const auto *pageTitle = window.findChild<QLabel *>(QStringLiteral("label_SoftName"));
        const auto *storeButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_SaveParam"));
        QCOMPARE(pageTitle->text(), title);
        QCOMPARE(storeButton->text(), store);
        // Outside the service window these pages keep the form's texts, so the expectations below
        // would not hold for them.
        if (!serviceMode)
            return;
        // And again after a switch, both ways.
        switchLanguage(window);
        // `store` is the text for the language at the start. After one switch the other one is
        // due, after the second `store` again.
        QCOMPARE(storeButton->text(), english ? QStringLiteral("烧写") : QStringLiteral("Store"));
        switchLanguage(window);
        QCOMPARE(storeButton->text(), store);
    }

    void twoSwitchesRestoreTextsAndSetting()
    {
        writeFile(QStringLiteral("setting.ini"), "Language_english=false\n");
        TestWindow window;
        const QByteArray chinese = formTexts(window);

        DebugLogCapture log;
        Form(window).pushButton_Language->click();
        QVERIFY(window.englishShown());
        QCOMPARE(storedLanguage(), QVariant(QStringLiteral("true")));
        const QByteArray english = formTexts(window);
        // Without this check the comparison after the second switch would also pass if the button
        // changed no text at all.
        QVERIFY(english != chinese);

        switchLanguage(window);
        QVERIFY(!window.englishShown());
        QCOMPARE(storedLanguage(), QVariant(QStringLiteral("false")));
        QCOMPARE(formTexts(window), chinese);
        QVERIFY(log.containsInOrder({"english_selected=1", "english_selected=0"}));
    }

    void switchKeepsTheStreamType_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("auto") << 0 << false;
        QTest::newRow("manual") << 1 << false;
        QTest::newRow("manual, advanced mode") << 1 << true;
    }

    void switchKeepsTheStreamType()
    {
        QFETCH(int, index);
        QFETCH(bool, advanced);
        if (advanced)
            writeFile(QStringLiteral("setting.ini"), "advanced_mode=true\n");
        TestWindow window;
        Form form(window);
        form.comboBox_StreamType->setCurrentIndex(index);
        // Taken after the stream type is set, so the flags belong to the type under test. The test
        // demands only that the switch leaves them as they were, not which type makes the fields
        // editable.
        QList<Qt::TextInteractionFlags> editability;
        for (QTextEdit *edit : {form.textEdit_Stream1, form.textEdit_Stream2, form.textEdit_Stream3, form.textEdit_Stream4})
            editability << edit->textInteractionFlags();

        switchLanguage(window);

        QCOMPARE(form.comboBox_StreamType->currentIndex(), index);
        QCOMPARE(form.comboBox_StreamType->currentText(), index == 0 ? QStringLiteral("Auto") : QStringLiteral("Manual"));
        // The window is never shown in this test, so isVisible() would be false in each row;
        // isVisibleTo() tells whether the selector would appear with the window.
        QCOMPARE(form.comboBox_StreamType->isVisibleTo(&window), advanced);
        QCOMPARE(form.label_114->isVisibleTo(&window), advanced);
        QList<Qt::TextInteractionFlags> after;
        for (QTextEdit *edit : {form.textEdit_Stream1, form.textEdit_Stream2, form.textEdit_Stream3, form.textEdit_Stream4})
            after << edit->textInteractionFlags();
        QCOMPARE(after, editability);
    }

    void debugButtonFollowsTheLink_data()
    {
        QTest::addColumn<bool>("linkOpen");
        // Counted from Chinese, the language without a setting: one switch leads to English, two
        // lead back to Chinese.
        QTest::addColumn<int>("switches");
        QTest::addColumn<QString>("text");
        QTest::newRow("open, English") << true << 1 << "Close Debug";
        QTest::newRow("open, Chinese") << true << 2 << "关闭调试";
        QTest::newRow("closed, English") << false << 1 << "Open Debug";
        QTest::newRow("closed, Chinese") << false << 2 << "打开调试";
    }

    void debugButtonFollowsTheLink()
    {
        QFETCH(bool, linkOpen);
        QFETCH(int, switches);
        QFETCH(QString, text);
        TestWindow window;
        // "UDP" is selected at start.
        if (linkOpen)
            press(window, QStringLiteral("pushButton_DebugSwitch"));
        // Makes sure the press did open the link; otherwise the rows for an open link would be
        // testing a closed one.
        QCOMPARE(window.linkPanel().link().isOpen(), linkOpen);
        for (int i = 0; i < switches; ++i)
            switchLanguage(window);
        QCOMPARE(Form(window).pushButton_DebugSwitch->text(), text);
    }

    // Only the language button keeps the choice for the next start.
    void showingALanguageLeavesTheFileAlone()
    {
        {
            // The inner block destroys the window before the file is examined, so a setting
            // written only on closing would be noticed as well.
            TestWindow window;
            window.setEnglish(true);
            QCOMPARE(Form(window).label_70->text(), QStringLiteral("Gimbal Model"));
            QVERIFY(window.englishShown());
        }
        QVERIFY(!QSettings(QStringLiteral("setting.ini"), QSettings::IniFormat).contains(QStringLiteral("Language_english")));
    }

    // The choice is simply lost for the next start; nothing is reported.
    void unwritableSettingsFileReportsNothing()
    {
        // A folder of that name stands where the settings file should be, so QSettings can neither
        // read nor write it.
        QVERIFY(QDir().mkdir(QStringLiteral("setting.ini")));
        TestWindow window;
        DebugLogCapture log;
        switchLanguage(window);
        // The whole log is compared, so a report of the failed write would show as an extra line.
        // The capture starts after the window is built, which keeps lines from its start out of
        // it.
        QCOMPARE(log.lines(), QStringList{"english_selected=1"});
        QVERIFY(window.englishShown());
    }

    // Each window and dialog an operator can open shows only the language
    // chosen: at its opening, and after a switch while it is open.
    void everyWindowSpeaksTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("sight");
        // Here this is the language at the end, when the window is looked at. Rows with `switched`
        // open in the other one.
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("switched");
        for (const char *sight : {"main window", "service window", "History", "Monitor", "file dialog",
                                  "file of another model", "lock-out question", "message box"}) {
            for (const bool english : {false, true}) {
                for (const bool switched : {false, true}) {
                    // Eight sights in two languages, each opened directly or switched to, give 32
                    // rows.
                    QTest::addRow("%s, %s%s", sight, english ? "English" : "Chinese", switched ? ", switched to" : "")
                        << QString::fromLatin1(sight) << english << switched;
                }
            }
        }
    }
    void everyWindowSpeaksTheChosenLanguage()
    {
        QFETCH(QString, sight);
        QFETCH(bool, english);
        QFETCH(bool, switched);
        // Qt's dialogs, modal: while one is open the language cannot be
        // switched, so it opens after the switch.
        const bool qtDialog = sight == QLatin1String("file dialog") || sight == QLatin1String("file of another model")
                              || sight == QLatin1String("lock-out question") || sight == QLatin1String("message box");
        if (qtDialog && !english && !Translation::qtCatalogueFound())
            QSKIP("Qt's Chinese catalogue qtbase_zh_CN.qm is not installed (qttranslations5-l10n, qt6-translations-l10n)");

        WindowRig rig(QStringList{"1,Pan,2"}, serviceModeSettings);
        LoopbackPeer peer(rig.udpPort());
        rig.setController(1, loopbackController());
        QVERIFY(rig.connect(peer));
        MainWindow &window = rig.w();
        window.show();
        window.setEnglish(switched ? !english : english);
        // A message in the status bar, in the language the window opened in.
        QVERIFY(rig.press(QStringLiteral("pushButton_UpParamAll")));
        QVERIFY(rig.settle(peer));
        // The message is put up before the switch, so its translation while on display is tested
        // too. An empty status bar would let that part pass unnoticed.
        QVERIFY(!window.statusBar()->currentMessage().isEmpty());
        if (qtDialog)
            window.setEnglish(english);

        // Looked at while it is open, after the switch.
        QStringList wrong;
        const auto look = [&](QWidget *shown) {
            // For windows that are not modal this is the switch while they are open. For Qt's
            // dialogs the language was already set above, and this call asks for the same one
            // again.
            window.setEnglish(english);
            // The result is stored and checked at the end of the test, because a QVERIFY in here
            // would only leave the lambda, which for dialogs runs inside a timer callback.
            wrong = otherLanguage(shown, english);
        };
        if (sight == QLatin1String("main window")) {
            look(&window);
        } else if (sight == QLatin1String("service window")) {
            look(window.findChild<QWidget *>(QStringLiteral("serviceWindow")));
        } else if (sight == QLatin1String("History")) {
            // The entries are stored under the name of the running session, the link by which the
            // journal is listed, so they belong to the controller shown.
            journalEveryAction(rig.session().name());
            look(window.openHistory());
        } else if (sight == QLatin1String("Monitor")) {
            window.monitorControl().open();
            look(window.monitorControl().monitor());
        } else if (sight == QLatin1String("file dialog")) {
            // invokeMethod() calls the slot by its name and returns false if there is none. On the
            // same thread the call is direct, so it lasts until the dialog is closed.
            QVERIFY(whileModal([&] { QVERIFY(QMetaObject::invokeMethod(&window, "LoadParamFromFile")); }, look));
        } else if (sight == QLatin1String("file of another model")) {
            ParamFile::Contents otherModel = ParamFile::contentsOf(loopbackController(), QStringLiteral("Tilt"));
            // The values are those of the connected controller; only the model in the header
            // differs, 2 against the 1 set on the rig, and that is what makes the window ask.
            otherModel.header.model = 2;
            QString error;
            QVERIFY2(ParamFile::writeFile(QStringLiteral("tilt.ini"), otherModel, &error), qPrintable(error));
            window.setFileQuestion([](bool, const QString &) { return QStringLiteral("tilt.ini"); });
            // An empty function takes away the scripted answer, so the window puts up its own
            // dialog, which whileModal() waits for.
            window.setConfirmation({});
            QVERIFY(whileModal([&] { QVERIFY(QMetaObject::invokeMethod(&window, "LoadParamFromFile")); }, look));
        } else if (sight == QLatin1String("lock-out question")) {
            window.setLockoutConfirmation({});
            rig.ui().lineEdit_SelfIP->setText(QStringLiteral("10.1.2.3"));
            QVERIFY(whileModal([&] { rig.finishEditing(); }, look));
        } else {
            // The box has no text of its own, so the check falls on its title and on the button
            // labels, which Qt supplies.
            QMessageBox box(QMessageBox::Question, window.windowTitle(), QString(),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel
                                | QMessageBox::Save | QMessageBox::Close,
                            &window);
            QVERIFY(whileModal([&] { box.exec(); }, look));
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }

    // The status bar speaks Chinese, the debug log keeps English.
    void debugLogKeepsEnglish_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("the window's") << "History" << "No controller is shown";
        // Only the start of the line is given, since the system's own wording of the error follows
        // the colon.
        QTest::newRow("the link panel's") << "device" << "Cannot open serial port /dev/quorvex-none: ";
    }
    void debugLogKeepsEnglish()
    {
        QFETCH(QString, report);
        QFETCH(QString, logLine);
        TestWindow window;
        DebugLogCapture log;
        if (report == QLatin1String("History")) {
            QVERIFY(!window.openHistory());
        } else {
            // Answers the question for a device path with a port that does not exist. Choosing the
            // last item of the selector, below, is what raises the question.
            window.linkPanel().setDeviceQuestion([](const QString &) { return QStringLiteral("/dev/quorvex-none"); });
            QComboBox *selector = Form(window).comboBox_Net_Serial;
            selector->setCurrentIndex(selector->count() - 1);
        }
        QVERIFY2(hasChinese(window.statusBar()->currentMessage()), qPrintable(window.statusBar()->currentMessage()));
        const QStringList lines = log.lines();
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(logLine); }),
                 qPrintable(lines.join(QLatin1Char('|'))));
    }

private:
    std::unique_ptr<ScratchWorkingDir> workingDir;
};

// The class is declared in this source file, so the code moc generates for it has to be included
// after it, below.
QTEST_MAIN(LanguageTest)

#include "tst_language.moc"
