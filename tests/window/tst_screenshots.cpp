// Pictures of the window for the documentation. Runs only when
// QC_SCREENSHOT_DIR names the folder to write them to (scripts/screenshots.sh).

#include <QDir>
#include <QTest>
#include <memory>

#include "apptests.h"
#include "formfonts.h"

class ScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Resolved before the tests move into their scratch folders.
        const QString dir = qEnvironmentVariable("QC_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            target = QDir(dir).absolutePath();
        FormFonts::substituteMissingFamilies();
    }
    void init() { workingDir = std::make_unique<ScratchWorkingDir>(); }
    void cleanup() { workingDir.reset(); }

    void window_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << "window-zh.png" << false;
        QTest::newRow("English") << "window-en.png" << true;
    }

    void window()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, english);
        if (target.isEmpty())
            QSKIP("QC_SCREENSHOT_DIR is not set");

        writeFile(QStringLiteral("setting.ini"), english ? "Language_english=true\n" : "Language_english=false\n");
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString path = QDir(target).filePath(fileName);
        QVERIFY2(window.grab().save(path), qPrintable(path));
    }

private:
    std::unique_ptr<ScratchWorkingDir> workingDir;
    QString target;
};

QTEST_MAIN(ScreenshotTest)

#include "tst_screenshots.moc"
