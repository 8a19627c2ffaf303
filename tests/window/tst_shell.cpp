// The window as the constructor leaves it, its entry validators and its
// teardown.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QValidator>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "apptests.h"
#include "support/pseudoterminal.h"

namespace {

// Form widgets are those with a name of their own; Qt's internal helpers
// are unnamed or named "qt_..." (or, in Qt 6, are a tab bar's named scroll
// buttons), and top-level popups are not part of it.
bool isFormWidget(const QWidget *widget)
{
    // The name decides, so a form widget without an object name would slip past the walk over the
    // form below.
    return !widget->isWindow() && !widget->objectName().isEmpty()
        && !widget->objectName().startsWith(QLatin1String("qt_"))
        && !qobject_cast<const QTabBar *>(widget->parentWidget());
}

} // namespace

// Builds the window in an empty scratch folder, so without either ini file, and checks the state
// it starts in: size, icon, slider ranges, and which widgets are hidden or disabled. Further tests
// feed text straight to the entry validators, destroy the window while its link is running, and
// start the console program as a separate process. Most tests never show the window, so they ask
// for a widget's own flags or its visibility relative to an ancestor.
class ShellTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { workingDir = std::make_unique<ScratchWorkingDir>(); }
    void cleanup() { workingDir.reset(); }

    void windowHasTheFormsFixedSize()
    {
        TestWindow window;
        QCOMPARE(window.size(), QSize(1068, 620));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(window.minimumSize(), QSize(1068, 620));
        QCOMPARE(window.maximumSize(), QSize(1068, 620));
    }

    void windowIconComesFromTheResource()
    {
        TestWindow window;
        QVERIFY(!window.windowIcon().isNull());
        // An icon can be non-null although its file could not be loaded. Only a list of sizes
        // shows that an image was really found.
        QVERIFY(!window.windowIcon().availableSizes().isEmpty());
    }

    void servicePagesAreHiddenButKeepWorking()
    {
        TestWindow window;
        QTabWidget *pages = Form(window).tabWidget_2;
        // Looks at the widget's own hidden flag, so it works although the window has not been
        // shown.
        QVERIFY(pages->isHidden());
        QVERIFY(!pages->isEnabled());

        const auto edits = pages->findChildren<QLineEdit *>();
        // Without this the loop below could run over nothing and still pass.
        QVERIFY(!edits.isEmpty());
        for (QLineEdit *edit : edits) {
            // A disabled widget takes no input from the user, but setters called from code still
            // work on it. The window can therefore go on using these fields as storage.
            edit->setText(QStringLiteral("12"));
            QCOMPARE(edit->text(), QStringLiteral("12"));
        }
        for (QComboBox *combo : pages->findChildren<QComboBox *>()) {
            // With fewer than two entries there is no other entry to switch to, so the check would
            // prove nothing.
            if (combo->count() < 2)
                continue;
            combo->setCurrentIndex(combo->count() - 1);
            QCOMPARE(combo->currentIndex(), combo->count() - 1);
        }
        for (QCheckBox *box : pages->findChildren<QCheckBox *>()) {
            box->setChecked(true);
            QVERIFY(box->isChecked());
        }
    }

    void peerTabsStartEmptyAndHidden()
    {
        TestWindow window;
        QTabWidget *tabs = Form(window).tabWidget;
        QCOMPARE(tabs->count(), 0);
        QVERIFY(tabs->isHidden());
    }

    void slidersStartWithTheirRanges_data()
    {
        QTest::addColumn<QString>("slider");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("zoom speed") << "verticalSlider_zoom" << -1000 << 1000 << 0;
        // With a minimum of 1 the slider cannot rest at 0 like the others, so it starts at 1.
        QTest::newRow("zoom value clamped to 1") << "horizontalSlider_ZoomValue" << 1 << 10000 << 1;
        QTest::newRow("pitch control") << "horizontalSlider_PitchControlValue" << -1200 << 1200 << 0;
        QTest::newRow("heading control") << "horizontalSlider_HeadingControlValue" << -3000 << 3000 << 0;
        // The widgets are numbered from 1, so the names run from horizontalSlider_1 to
        // horizontalSlider_13.
        for (int channel = 1; channel <= 13; ++channel)
            QTest::addRow("S.BUS channel %d", channel)
                << QStringLiteral("horizontalSlider_%1").arg(channel) << -1024 << 1024 << 0;
    }

    void slidersStartWithTheirRanges()
    {
        QFETCH(QString, slider);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        TestWindow window;
        auto *bar = window.findChild<QSlider *>(slider);
        // Stops the test on a misspelt or renamed slider before the null pointer is used.
        QVERIFY(bar);
        QCOMPARE(bar->minimum(), minimum);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), value);
    }

    // Walks the whole form: the operator sees every widget except those the
    // window hides, and may use every one except those it disables.
    void onlyTheNamedWidgetsAreHiddenOrDisabled()
    {
        TestWindow window;
        QStringList hidden;
        QStringList disabled;
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            if (!isFormWidget(widget))
                continue;
            // A hidden widget hides its children; only the outermost counts.
            if (!widget->isVisibleTo(widget->parentWidget()) && widget->parentWidget()->isVisibleTo(&window))
                hidden << widget->objectName();
            // Qt sets this attribute on a widget that was disabled by its own call, not on one
            // that is disabled only through its parent. So tabWidget_2 is listed, but not
            // everything inside it.
            if (widget->testAttribute(Qt::WA_ForceDisabled))
                disabled << widget->objectName();
        }
        // The widgets come in the order of the object tree, so both sides are sorted and a changed
        // layout order does not matter.
        hidden.sort();
        disabled.sort();

        // The last two are hidden because no setting.ini turns advanced mode on. A widget newly
        // hidden at start has to be added here, or the test fails.
        QStringList expectedHidden = {"tabWidget", "tabWidget_2", "label_114", "comboBox_StreamType"};
        QStringList expectedDisabled = {"tabWidget_2", "radioButton_DHCPFlag"};
        // Without a ModelMap.ini no model offers a function, so the twelve command buttons are
        // disabled one by one.
        for (int n = 1; n <= 12; ++n)
            expectedDisabled << QStringLiteral("pushButton_CmdOperation_%1").arg(n);
        expectedHidden.sort();
        expectedDisabled.sort();
        QCOMPARE(hidden, expectedHidden);
        QCOMPARE(disabled, expectedDisabled);
    }

    void entryValidators_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("input");
        // The state travels as a plain int, so the enum needs no metatype declaration; the test
        // converts the validator's answer the same way.
        QTest::addColumn<int>("state");

        const QStringList addressFields = {"lineEdit_SelfIP",   "lineEdit_SubnetMask", "lineEdit_GatewayIP",
                                           "lineEdit_DestIP1",  "lineEdit_CameraIP",   "lineEdit_DestIP2"};
        for (const QString &field : addressFields) {
            const QByteArray name = field.toLatin1();
            QTest::addRow("%s address", name.constData()) << field << "192.168.144.25" << int(QValidator::Acceptable);
            // Spaces around the numbers are allowed, before and after the dots.
            QTest::addRow("%s spaces", name.constData()) << field << " 10 . 0 .0.  1" << int(QValidator::Acceptable);
            // Intermediate lets the user go on typing, while a line edit refuses a keystroke that
            // would make its text Invalid.
            QTest::addRow("%s unfinished", name.constData()) << field << "192.168." << int(QValidator::Intermediate);
            // No further typing can turn 256 into a valid first number, so it is refused at once.
            QTest::addRow("%s 256", name.constData()) << field << "256.1.1.1" << int(QValidator::Invalid);
            QTest::addRow("%s letters", name.constData()) << field << "camera" << int(QValidator::Invalid);
            QTest::addRow("%s host:port", name.constData()) << field << "10.0.0.1:80" << int(QValidator::Invalid);
            // Read as ASCII digits, a full-width number would go out as 0.
            QTest::addRow("%s full-width digits", name.constData())
                << field << QString::fromUtf8("１９２.168.1.1") << int(QValidator::Invalid);
        }

        // Each number field takes what its place in the message holds.
        const QStringList portFields = {"lineEdit_SourcePort1", "lineEdit_SourcePort2", "lineEdit_DestPort1",
                                        "lineEdit_DestPort2"};
        const QStringList offsetFields = {"lineEdit_imudist_x", "lineEdit_imudist_y", "lineEdit_imudist_z",
                                          "lineEdit_gpsdist_x", "lineEdit_gpsdist_y", "lineEdit_gpsdist_z"};
        for (const QString &field : portFields + offsetFields) {
            const QByteArray name = field.toLatin1();
            // Ports run from 0 to 65535, offsets from -32768 to 32767. The rows below choose their
            // limits by this flag.
            const bool port = portFields.contains(field);
            QTest::addRow("%s digits", name.constData()) << field << "8554" << int(QValidator::Acceptable);
            // Trailing spaces must not make a field invalid, since the text may be padded when it
            // is shown.
            QTest::addRow("%s as shown", name.constData()) << field << "80  " << int(QValidator::Acceptable);
            QTest::addRow("%s letters", name.constData()) << field << "12a" << int(QValidator::Invalid);
            QTest::addRow("%s full-width digits", name.constData())
                << field << QString::fromUtf8("８５５４") << int(QValidator::Invalid);
            // An empty field is unfinished rather than wrong; otherwise the user could not clear
            // it to type a new number.
            QTest::addRow("%s empty", name.constData()) << field << "" << int(QValidator::Intermediate);
            QTest::addRow("%s minus", name.constData())
                << field << "-5" << int(port ? QValidator::Invalid : QValidator::Acceptable);
            QTest::addRow("%s lowest", name.constData())
                << field << (port ? "0" : "-32768") << int(QValidator::Acceptable);
            // 65536 has as many digits as the highest port, so it can be typed but is not
            // accepted. The next row has one digit more, 655350, and is refused outright. The
            // offsets behave the same way with 32768 and -327680.
            QTest::addRow("%s beyond the highest", name.constData())
                << field << (port ? "65536" : "32768") << int(QValidator::Intermediate);
            QTest::addRow("%s too many digits", name.constData())
                << field << (port ? "655350" : "-327680") << int(QValidator::Invalid);
        }
    }

    void entryValidators()
    {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(int, state);
        TestWindow window;
        auto *edit = window.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        QVERIFY(edit->validator());
        // validate() takes the text and the cursor position by reference, so it needs variables it
        // may change. The cursor is put at the end, as after typing.
        int position = input.size();
        QCOMPARE(int(edit->validator()->validate(input, position)), state);
    }

    void teardownStopsARunningReceiver()
    {
        // Held by pointer so that the test can destroy the window at a chosen moment and look at
        // what is left.
        auto window = std::make_unique<TestWindow>();
        // "UDP" is selected at start.
        press(*window, QStringLiteral("pushButton_DebugSwitch"));
        // Makes sure there is a running receiver to stop; without one the check after the teardown
        // would say little.
        QVERIFY(window->linkPanel().link().receiverRunning());
        // Turns null by itself when the link is destroyed. No event loop runs before the check, so
        // a link merely marked for later deletion would still be seen here.
        QPointer<ControllerLink> watch(&window->linkPanel().link());

        window.reset();
        // Gone at once with its thread, not left to an event loop that may
        // never run again.
        QVERIFY(watch.isNull());
    }

#ifndef Q_OS_WIN
    // From a shell without a display (SSH, a packaging script): printed on
    // standard output, before any window system is asked for.
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("pattern");
        // The option must start a line of its own, indented by at least one space, with some
        // output before it.
        QTest::newRow("help") << "--help" << "\\n +--serial <port> ";
        // The output has to begin with the program name, followed by two numbers joined by a dot
        // and a line end, so a message printed ahead of it fails the row.
        QTest::newRow("version") << "--version" << "^quorvex-config \\d+\\.\\d+\\n$";
    }
    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, pattern);
        const QString console = qEnvironmentVariable("QC_CONSOLE");
        if (console.isEmpty())
            QSKIP("QC_CONSOLE does not name quorvex-config");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The platform variable goes too: a value inherited from the test run could select a
        // platform that needs no display and hide the fact that the program asked for one.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(console, {option});
        // Also returns false when the program could not be started at all; errorString() then
        // gives the reason.
        QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // Checked first because the exit code means something only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
        QVERIFY2(QRegularExpression(pattern).match(out).hasMatch(), qPrintable(out));
    }
#endif

    // A pseudo-terminal stands in for the serial adapter. It may have gone
    // before the window closes, and the port then reports an error as it is
    // closed while the window is half torn down: no error may reach the
    // deleted form.
    void teardownWithSerialLinkOpen_data()
    {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("device present") << false;
        QTest::newRow("device gone") << true;
    }
    void teardownWithSerialLinkOpen()
    {
        // Without QC_HAVE_PTY the rest of the body is not compiled, so this line is all that
        // remains of the test.
        REQUIRE_PSEUDO_TERMINALS();
#ifdef QC_HAVE_PTY
        QFETCH(bool, unplugged);
        PseudoTerminal adapter;
        QVERIFY(!adapter.path().isEmpty());

        auto window = std::make_unique<TestWindow>();
        QComboBox *selector = Form(*window).comboBox_Net_Serial;
        // The path is added as the last entry and then selected, which replaces the "UDP" chosen
        // at start, so the switch opens the serial device.
        selector->addItem(adapter.path());
        selector->setCurrentIndex(selector->count() - 1);
        press(*window, QStringLiteral("pushButton_DebugSwitch"));
        QVERIFY(window->linkPanel().link().isOpen());
        QPointer<ControllerLink> watch(&window->linkPanel().link());
        // The receiver must be running before the device is taken away, so that both rows tear
        // down a link in use.
        QVERIFY(watch->receiverRunning());
        if (unplugged)
            adapter.unplug();

        // The test also relies on this line getting through without a crash, since an error that
        // reached the deleted form would show here.
        window.reset();
        QVERIFY(watch.isNull());
#endif
    }

private:
    // Set only between init() and cleanup(), so each row starts with a new folder.
    std::unique_ptr<ScratchWorkingDir> workingDir;
};

QTEST_MAIN(ShellTest)

#include "tst_shell.moc"
