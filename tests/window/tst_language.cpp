// The Chinese and English text sets and the language button.

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <memory>

#include "apptests.h"

namespace {

// Checks which texts the form shows in Chinese and English, and what switching between them keeps
// or stores. Tests that need a starting language or mode write setting.ini before they construct
// the window, which takes its choices from there. The path is relative, so init() gives each test
// and data row a scratch working directory of its own. formTexts() turns the whole form into
// sorted lines, which are compared with stored text files or with an earlier snapshot of the same
// window.
QVariant storedLanguage()
{
    return QSettings(QStringLiteral("setting.ini"), QSettings::IniFormat).value(QStringLiteral("Language_english"));
}

// Goes through the button because setEnglish() shows a language without storing the choice.
void switchLanguage(MainWindow &window)
{
    press(window, QStringLiteral("pushButton_Language"));
}

// Every text of the form, a line per widget and property, in the order of
// the widgets' names.
QByteArray formTexts(MainWindow &window)
{
    QStringList lines;
    // property may point into a temporary made by qPrintable(), valid just for the duration of the
    // call, so it is copied into the line at once.
    const auto add = [&lines](const QWidget *widget, const char *property, const QString &text) {
        // An empty text gives no line, so a widget that loses its text shows up as a missing line.
        if (!text.isEmpty())
            lines << QStringLiteral("%1.%2: %3").arg(widget->objectName(), QLatin1String(property), text);
    };
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // Without a stable name of its own a widget could not be matched between runs; the qt_
        // prefix marks children that Qt creates inside its own widgets.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget))
            add(widget, "text", label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(widget, "text", button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            add(widget, "title", box->title());
        else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                add(widget, qPrintable(QStringLiteral("tab%1").arg(i)), tabs->tabText(i));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // The link selector lists this machine's serial ports between
            // its first and last item.
            const bool linkSelector = widget->objectName() == QLatin1String("comboBox_Net_Serial");
            // The last item's index depends on how many ports the machine has, so it gets a fixed
            // label. With three ports between the ends it is item 4, with none item 1, and both
            // are written as itemLast.
            for (int i = 0; i < combo->count(); ++i) {
                if (!linkSelector || i == 0 || i == combo->count() - 1)
                    add(widget, linkSelector && i > 0 ? "itemLast" : qPrintable(QStringLiteral("item%1").arg(i)),
                        combo->itemText(i));
            }
        }
        // Outside the chain above, so named widgets of other classes still contribute their
        // tooltips.
        add(widget, "toolTip", widget->toolTip());
    }
    // findChildren() returns descendants and not the window itself, so its title is added
    // separately.
    add(&window, "windowTitle", window.windowTitle());
    // Sorting before the join keeps a text that contains line feeds together with its widget's
    // name. Carriage returns are then written out as a visible \r, so they can be read in the
    // stored files.
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n')).replace(QLatin1Char('\r'), QLatin1String("\\r")).toUtf8() + '\n';
}

} // namespace

class LanguageTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { workingDir = std::make_unique<ScratchWorkingDir>(); }
    void cleanup() { workingDir.reset(); }

    // Every text of the form as the operator sees it, in both languages,
    // at start and after switching to it.
    void everyTextOfTheForm_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("serviceMode");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Chinese") << false << false << false << "formtexts-zh.txt";
        QTest::newRow("English") << true << false << false << "formtexts-en.txt";
        // The first flag is the language at start, not the one expected: this row starts in
        // English, switches once and must match the same file as a start in Chinese.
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
            // In this mode the row returns without comparing anything. Rows that share a file
            // overwrite one another, so a run without the variable is needed to show that they
            // agree.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(shown);
            return;
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QList<QByteArray> want = file.readAll().split('\n');
        const QList<QByteArray> got = shown.split('\n');
        // Comparing line by line makes a failure name the first differing line instead of the
        // whole text. The loop stops at the shorter list, so with 10 lines wanted and 12 shown the
        // last two are caught by the size check after it.
        for (int i = 0; i < qMin(want.size(), got.size()); ++i)
            QCOMPARE(got.at(i), want.at(i));
        QCOMPARE(got.size(), want.size());
    }

    void chineseTextsReplaceTheFormTexts()
    {
        // No settings file is written here, so this also checks that Chinese is the default.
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
        // Keys ahead of any section header belong to the General group in an INI file, so this is
        // read like the files that name the group.
        writeFile(QStringLiteral("setting.ini"), "Language_english=true\n");
        TestWindow window;
        Form form(window);
        QCOMPARE(form.pushButton_Language->text(), QStringLiteral("语言"));
        QCOMPARE(form.pushButton_DebugSwitch->text(), QStringLiteral("Open Debug"));
        QCOMPARE(form.label_135->text(), QStringLiteral("Pic&Rec"));
        QCOMPARE(form.groupBox_Param_18->title(), QStringLiteral("Net Setting"));
        QCOMPARE(form.label_163->text(), QStringLiteral("GNSS"));
        // The count shows that the English items replaced the Chinese ones and were not appended
        // to them.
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
        if (!serviceMode)
            return;
        // And again after a switch, both ways.
        switchLanguage(window);
        // One switch shows the language opposite to the row's; the second must bring back the
        // row's own text.
        QCOMPARE(storeButton->text(), english ? QStringLiteral("烧写") : QStringLiteral("Store"));
        switchLanguage(window);
        QCOMPARE(storeButton->text(), store);
    }

    void twoSwitchesRestoreTextsAndSetting()
    {
        writeFile(QStringLiteral("setting.ini"), "Language_english=false\n");
        TestWindow window;
        const QByteArray chinese = formTexts(window);

        // Capturing starts once the window exists, so the log holds what the two switches write
        // and nothing from the start.
        DebugLogCapture log;
        Form(window).pushButton_Language->click();
        QVERIFY(window.englishShown());
        QCOMPARE(storedLanguage(), QVariant(QStringLiteral("true")));
        const QByteArray english = formTexts(window);
        // Without this check a button that changed no text would pass the comparison after the
        // second switch.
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
        // Taken after the stream type is chosen, so the language switch is all that lies between
        // the two snapshots.
        QList<Qt::TextInteractionFlags> editability;
        for (QTextEdit *edit : {form.textEdit_Stream1, form.textEdit_Stream2, form.textEdit_Stream3, form.textEdit_Stream4})
            editability << edit->textInteractionFlags();

        switchLanguage(window);

        QCOMPARE(form.comboBox_StreamType->currentIndex(), index);
        // The index stays while the item's text is translated. The window started in Chinese, as
        // no language was stored, so one switch leads to the English names.
        QCOMPARE(form.comboBox_StreamType->currentText(), index == 0 ? QStringLiteral("Auto") : QStringLiteral("Manual"));
        // isVisibleTo() tells whether the widget would show along with the window, so the answer
        // does not depend on the window being on screen.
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
        QTest::addColumn<int>("switches");
        QTest::addColumn<QString>("text");
        // The window starts in Chinese, so one switch ends in English and two end in Chinese
        // again.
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
        // Confirms the row's link state first, since the button text expected below depends on it.
        QCOMPARE(window.linkPanel().link().isOpen(), linkOpen);
        for (int i = 0; i < switches; ++i)
            switchLanguage(window);
        QCOMPARE(Form(window).pushButton_DebugSwitch->text(), text);
    }

    // Only the language button keeps the choice for the next start.
    void showingALanguageLeavesTheFileAlone()
    {
        {
            // The inner scope destroys the window before the file is read, so anything stored
            // while it closes would be noticed too.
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
        // A folder of that name cannot be opened as a file, whatever rights the user running the
        // test has.
        QVERIFY(QDir().mkdir(QStringLiteral("setting.ini")));
        TestWindow window;
        DebugLogCapture log;
        switchLanguage(window);
        // The whole list is compared, so an additional message about the failed store would fail
        // the test.
        QCOMPARE(log.lines(), QStringList{"english_selected=1"});
        QVERIFY(window.englishShown());
    }

private:
    // Outlives the windows, which are local to the test functions and gone before cleanup()
    // releases the directory.
    std::unique_ptr<ScratchWorkingDir> workingDir;
};

QTEST_MAIN(LanguageTest)

#include "tst_language.moc"
