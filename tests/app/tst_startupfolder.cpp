// Where the start-up files are found: the working directory when it holds
// them, otherwise the user's configuration folder, which the first start
// fills with the sample model map.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "startupsettings.h"
#include "support/logcapture.h"

namespace {

// The ":/" prefix names a Qt resource, so this sample can be read without a file on disk.
const QString compiledInSample = QStringLiteral(":/ModelMap.sample.ini");

// A file that can't be opened and an empty one both give an empty array; the "empty: none there"
// column relies on that.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing creates or truncates the file but not its parent folders, so callers make
// those first.
bool write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestStartupFolder : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init() before every data row too, so no row sees files left by another.
        // Only "work" is made here; the user folder starts out absent.
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(scratch->path()).mkpath(QStringLiteral("work")));
        previousDir = QDir::currentPath();
        QDir::setCurrent(scratch->filePath(QStringLiteral("work")));
    }
    void cleanup()
    {
        // Leave the scratch folder before deleting it, as some systems refuse to remove a current
        // directory. The start-up folder outlives a test, so it is cleared as well.
        QDir::setCurrent(previousDir);
        StartupSettings::setFolder(QString());
        scratch.reset();
    }

    void chooseFolder_data()
    {
        QTest::addColumn<QStringList>("workingFiles");
        QTest::addColumn<QByteArray>("userModelMap"); // empty: the user folder does not exist yet
        QTest::addColumn<QStringList>("samples");
        QTest::addColumn<bool>("userFolderChosen");
        QTest::addColumn<QByteArray>("modelMapAfter"); // in the user folder; empty: none there

        const QByteArray sample = contentOf(compiledInSample);
        // The first entry names no file, so a copy must come from trying the next candidate.
        const QStringList samples = {QStringLiteral("missing.ini"), compiledInSample};
        QTest::newRow("setting.ini in the working directory")
            << QStringList{"setting.ini"} << QByteArray() << samples << false << QByteArray();
        QTest::newRow("ModelMap.ini in the working directory")
            << QStringList{"ModelMap.ini"} << QByteArray() << samples << false << QByteArray();
        QTest::newRow("first start") << QStringList{} << QByteArray() << samples << true << sample;
        // The same bytes go in and come out: a sample must not overwrite an existing map.
        QTest::newRow("own model map kept")
            << QStringList{} << QByteArray("9,Own,2\n") << samples << true << QByteArray("9,Own,2\n");
        // Without a usable sample the user folder is still created and chosen, just without a map
        // in it.
        QTest::newRow("no sample to copy")
            << QStringList{} << QByteArray() << QStringList{"missing.ini"} << true << QByteArray();
    }

    void chooseFolder()
    {
        QFETCH(QStringList, workingFiles);
        QFETCH(QByteArray, userModelMap);
        QFETCH(QStringList, samples);
        QFETCH(bool, userFolderChosen);
        QFETCH(QByteArray, modelMapAfter);
        // A lone newline will do as content: the presence of the file decides, not its settings.
        for (const QString &name : workingFiles)
            QVERIFY(write(name, "\n"));
        // Neither "config" nor the folder below it exists yet, so chooseFolder() has to create
        // both levels.
        const QString userFolder = scratch->filePath(QStringLiteral("config/quorvex-config"));
        const QString userMap = userFolder + QStringLiteral("/ModelMap.ini");
        if (!userModelMap.isEmpty()) {
            QVERIFY(QDir().mkpath(userFolder));
            QVERIFY(write(userMap, userModelMap));
        }

        const QString chosen = StartupSettings::chooseFolder(userFolder, samples);

        // An empty result stands for staying in the working directory.
        QCOMPARE(chosen, userFolderChosen ? QDir(userFolder).absolutePath() : QString());
        // When the working directory wins, the user folder must not be created as a side effect.
        QCOMPARE(QDir(userFolder).exists(), userFolderChosen);
        QCOMPARE(contentOf(userMap), modelMapAfter);
        // Resource files are read-only and QFile::copy() carries that over, so a copied sample
        // needs write permission added.
        if (!modelMapAfter.isEmpty()) {
            // The operator edits the copy.
            QVERIFY(QFile::permissions(userMap) & QFile::WriteOwner);
        }
    }

    void uncreatableUserFolderLeavesTheWorkingDirectory()
    {
        // A regular file stands where a parent folder is needed, so creating the path fails
        // whatever rights the test runs with.
        const QString blocker = scratch->filePath(QStringLiteral("file"));
        QVERIFY(write(blocker, "not a folder"));
        DebugLogCapture log;
        QCOMPARE(StartupSettings::chooseFolder(blocker + QStringLiteral("/quorvex-config"), {compiledInSample}),
                 QString());
        QCOMPARE(log.lines().size(), 1);
    }

    void readersUseTheStartupFolder()
    {
        const QString folder = scratch->filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(write(folder + QStringLiteral("/ModelMap.ini"), "4,Folder\n"));
        // Both places hold a map with a different name, so the name read tells which one was used.
        QVERIFY(write(QStringLiteral("ModelMap.ini"), "5,Working\n"));

        StartupSettings::setFolder(folder);
        const QList<ModelRecord> table = StartupSettings::readModelMap();
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.first().modelName, QStringLiteral("Folder"));
        // The caller owns the returned object. Only its file name is checked, so setting.ini need
        // not exist.
        std::unique_ptr<QSettings> settings(StartupSettings::open());
        QCOMPARE(QFileInfo(settings->fileName()).absoluteFilePath(), QDir(folder).filePath("setting.ini"));

        // Clearing the folder must take effect on the next call, so the readers can't keep the
        // earlier table or path.
        StartupSettings::setFolder(QString());
        QCOMPARE(StartupSettings::readModelMap().first().modelName, QStringLiteral("Working"));
        settings.reset(StartupSettings::open());
        QCOMPARE(QFileInfo(settings->fileName()).absoluteFilePath(), QDir::current().filePath("setting.ini"));
    }

private:
    std::unique_ptr<QTemporaryDir> scratch;
    QString previousDir;
};

QTEST_MAIN(TestStartupFolder)

#include "tst_startupfolder.moc"
