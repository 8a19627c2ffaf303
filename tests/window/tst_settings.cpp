// setting.ini and ModelMap.ini as the window reads them at start-up.

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "startupsettings.h"
#include "apptests.h"

// Checks what the window and StartupSettings make of the two ini files. The settings tests write a
// file into a fresh scratch folder, start the log capture, build a window, and then compare its
// title, language, visible widgets and log lines. The model map tests mostly call StartupSettings
// directly, on a buffer or on a file, and compare both tables as text through describe(). The last
// two look at the button states of a window built with and without a map. The metatype declaration
// lets a list of records travel in a test data column.
Q_DECLARE_METATYPE(QList<ModelRecord>)

namespace {

// These must equal the logged lines exactly. The check for absent lines compares whole lines, so
// an outdated text here would never match and that check would pass without testing anything.
const QString noTitle = QStringLiteral("not contain Windows_title,save to default");
const QString languageFound = QStringLiteral("contain Language_english");
const QString noLanguage = QStringLiteral("not contain Language_english");
const QString noAdvanced = QStringLiteral("not contain advanced_mode,set to default");
const QString defaultTitle = QStringLiteral("Quorvex_Config_V2.0");

ModelRecord model(int id, const QString &name, const QList<int> &codes = {})
{
    ModelRecord record;
    // Keeps the low 8 bits, so expected tables give the number already reduced, such as 7 for 263.
    record.modelId = quint8(id);
    record.modelName = name;
    record.functionCodes = codes;
    return record;
}

// Turns a table into one line per record, so that a failed comparison prints something readable.
// model(12, "Q30T", {7, 8, 14}) becomes "12|Q30T|7 8 14". A record with number 0 and no name gives
// "0||", which keeps it distinct from an empty table, which gives an empty string.
QString describe(const QList<ModelRecord> &table)
{
    QStringList lines;
    for (const ModelRecord &record : table) {
        QStringList codes;
        for (int code : record.functionCodes)
            codes << QString::number(code);
        // Name and codes go in through one arg() call, so a percent sign followed by a digit
        // inside a name is not taken for a place marker.
        lines << QStringLiteral("%1|%2|%3").arg(record.modelId).arg(record.modelName, codes.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row, so a file written for one row is not there for the next. The "no
    // file" row depends on this.
    void init() { workingDir = std::make_unique<ScratchWorkingDir>(); }
    void cleanup() { workingDir.reset(); }

    void startUpSettings_data()
    {
        QTest::addColumn<QByteArray>("ini"); // null: no setting.ini at all
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<QStringList>("absentLog");

        // An absent file and an empty one must give the same defaults and the same messages, so
        // the first two rows share this list.
        const QStringList allMissing = {noTitle, noLanguage, "english_selected=0", noAdvanced};
        QTest::newRow("no file") << QByteArray() << defaultTitle << false << false << allMissing
                                 << QStringList{languageFound};
        // Empty but not null, so unlike the row above this one does write a file.
        QTest::newRow("empty file") << QByteArray("") << defaultTitle << false << false << allMissing
                                    << QStringList{languageFound};
        QTest::newRow("all keys")
            << QByteArray("[General]\nWindows_title=Pod Console\nLanguage_english=true\nadvanced_mode=true\n")
            << "Pod Console" << true << true << QStringList{languageFound, "english_selected=1"}
            << QStringList{noTitle, noLanguage, noAdvanced};
        // From here on the rows leave out the [General] header; the keys must be found without it
        // as well.
        QTest::newRow("title missing")
            << QByteArray("Language_english=false\nadvanced_mode=false\n") << defaultTitle << false << false
            << QStringList{noTitle, languageFound, "english_selected=0"} << QStringList{noLanguage, noAdvanced};
        QTest::newRow("language missing")
            << QByteArray("Windows_title=T\nadvanced_mode=true\n") << "T" << false << true
            << QStringList{noLanguage, "english_selected=0"} << QStringList{noTitle, languageFound, noAdvanced};
        QTest::newRow("advanced mode missing")
            << QByteArray("Windows_title=T\nLanguage_english=true\n") << "T" << true << false
            << QStringList{languageFound, "english_selected=1", noAdvanced} << QStringList{noTitle, noLanguage};
        // "yes" must switch English on just as "true" does, and in the next row "0" must switch it
        // off. In both rows the key counts as present.
        QTest::newRow("language yes") << QByteArray("Language_english=yes\n") << defaultTitle << true << false
                                      << QStringList{languageFound, "english_selected=1"} << QStringList{noLanguage};
        QTest::newRow("language 0") << QByteArray("Language_english=0\n") << defaultTitle << false << false
                                    << QStringList{languageFound, "english_selected=0"} << QStringList{noLanguage};
        // The expected title is empty, neither the text in the file nor the default. The key is
        // there, so the message about a missing title must not appear.
        QTest::newRow("title with unquoted comma")
            << QByteArray("Windows_title=Pod, Console\n") << QString() << false << false << QStringList{noLanguage}
            << QStringList{noTitle};
        QTest::newRow("UTF-8 title") << QByteArray("Windows_title=云台调试\n") << QStringLiteral("云台调试") << false
                                     << false << QStringList{noLanguage} << QStringList{noTitle};
    }

    void startUpSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, title);
        QFETCH(bool, english);
        QFETCH(bool, advanced);
        QFETCH(QStringList, expectedLog);
        QFETCH(QStringList, absentLog);
        // Tells the null array of "no file" from the empty one of "empty file"; isEmpty() would
        // treat both alike.
        if (!ini.isNull())
            writeFile(QStringLiteral("setting.ini"), ini);

        // Must exist before the window, because the messages are logged while the window is being
        // constructed.
        DebugLogCapture log;
        TestWindow window;
        Form form(window);

        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.englishShown(), english);
        // One label stands for the whole translation: its text must agree with the language the
        // window reports.
        QCOMPARE(form.label_67->text(), english ? QStringLiteral("Controller Firmware") : QStringLiteral("控制器版本"));
        // The window is never shown here, so isVisible() would be false for every widget.
        // isVisibleTo() tells whether the widget would appear if the window were shown.
        QCOMPARE(form.label_114->isVisibleTo(&window), advanced);
        QCOMPARE(form.comboBox_StreamType->isVisibleTo(&window), advanced);
        QVERIFY2(log.containsInOrder(expectedLog), qPrintable(log.lines().join(QLatin1Char('\n'))));
        for (const QString &line : absentLog)
            QVERIFY2(!log.lines().contains(line), qPrintable(line));
    }

    // Defaults live in memory only.
    void startUpWritesNoSettingsFile()
    {
        { TestWindow window; }
        // The window has already been destroyed at this point, so a file written during teardown
        // would be noticed as well.
        QVERIFY(!QFile::exists(QStringLiteral("setting.ini")));
    }

    void parseModelMap_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<ModelRecord>>("table");

        QTest::newRow("empty file") << QByteArray() << QList<ModelRecord>{};
        // A bare line end still makes a record, with number 0 and no name, while an empty file
        // makes none.
        QTest::newRow("empty line") << QByteArray("\n") << QList<ModelRecord>{model(0, "")};
        QTest::newRow("number only") << QByteArray("5\n") << QList<ModelRecord>{model(5, "")};
        QTest::newRow("number and name") << QByteArray("5,Q10") << QList<ModelRecord>{model(5, "Q10")};
        QTest::newRow("name and codes") << QByteArray("12,Q30T,7,8,14\n")
                                        << QList<ModelRecord>{model(12, "Q30T", {7, 8, 14})};
        QTest::newRow("spaces around name kept") << QByteArray("3, Q 10 ,2\n")
                                                 << QList<ModelRecord>{model(3, " Q 10 ", {2})};
        // 263 is 256 + 7, so 7 remains.
        QTest::newRow("low 8 bits of the number") << QByteArray("263,Big\n") << QList<ModelRecord>{model(7, "Big")};
        // Fields that are not numbers become 0 and keep their place: "x" gives model 0, and "a",
        // "4", the empty field and "-2" give 0, 4, 0 and -2.
        QTest::newRow("non-numeric fields") << QByteArray("x,Name,a,4,,-2\n")
                                            << QList<ModelRecord>{model(0, "Name", {0, 4, 0, -2})};
        // The table is neither sorted nor merged: model 3 appears twice, each time with its own
        // codes.
        QTest::newRow("file order, duplicates kept")
            << QByteArray("3,A,2\n1,B\n3,A,13\n")
            << QList<ModelRecord>{model(3, "A", {2}), model(1, "B"), model(3, "A", {13})};
        QTest::newRow("CRLF line ends") << QByteArray("1,A,7\r\n2,B\r\n")
                                        << QList<ModelRecord>{model(1, "A", {7}), model(2, "B")};
    }

    void parseModelMap()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<ModelRecord>, table);
        // The buffer works on this array without copying it, so the array has to outlive it.
        QBuffer buffer(&text);
        // Text mode drops the carriage return of a CRLF line end. Without it the name in the last
        // row would arrive as "B" plus a carriage return.
        QVERIFY(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(describe(StartupSettings::parseModelMap(buffer)), describe(table));
    }

    void readModelMapFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<ModelRecord>>("table");
        QTest::newRow("plain") << QByteArray("3,Q3,7\n") << QList<ModelRecord>{model(3, "Q3", {7})};
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows, and would swallow the 3. The mark itself must not reach the first field, or the
        // number would no longer read as 3.
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" "3,云台,7\n4,B\n")
                                               << QList<ModelRecord>{model(3, QStringLiteral("云台"), {7}), model(4, "B")};
    }

    void readModelMapFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<ModelRecord>, table);
        writeFile(QStringLiteral("ModelMap.ini"), text);
        DebugLogCapture log;
        QCOMPARE(describe(StartupSettings::readModelMap()), describe(table));
        // The counterpart of the next test, which expects this very line when the file is absent.
        QVERIFY(!log.lines().contains(QStringLiteral("No ModelMap.ini for model info")));
    }

    void missingModelMapLeavesTheTableEmpty()
    {
        DebugLogCapture log;
        TestWindow window;
        // No model offers a function: the model-dependent buttons stay off.
        QPushButton *photo = Form(window).pushButton_CmdOperation_1;
        QVERIFY(!photo->isEnabledTo(photo->parentWidget()));
        QVERIFY(log.lines().contains(QStringLiteral("No ModelMap.ini for model info")));
    }

    // The table is read before the model-dependent buttons are set for model 0.
    void windowReadsTheModelMapBeforeSettingTheButtons()
    {
        // Code 7 belongs to model 0 and code 8 only to model 9, so the photo button must be on and
        // the recording button off. If the buttons were set before the table was read, the photo
        // button would be off as well, as in the test above.
        writeFile(QStringLiteral("ModelMap.ini"), "0,Unknown,7\n9,Q9,8\n");
        TestWindow window;
        // The service pages are disabled as a whole; what counts is the button's own state.
        QPushButton *photo = Form(window).pushButton_CmdOperation_1;
        QPushButton *recording = Form(window).pushButton_CmdOperation_2;
        QVERIFY(photo->isEnabledTo(photo->parentWidget()));
        QVERIFY(!recording->isEnabledTo(recording->parentWidget()));
    }

private:
    std::unique_ptr<ScratchWorkingDir> workingDir;
};

QTEST_MAIN(SettingsTest)

#include "tst_settings.moc"
