// The window's parts on their own: what they say and show for the
// engine's reports, and the command pad's table.

#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include "commandpad.h"
#include "functionavailability.h"
#include "liveview.h"
#include "parametereditor.h"
#include "paramfile.h"
#include "paramtable.h"
#include "translation.h"
#include "windowtexts.h"
#include "ui_mainwindow.h"

// Qt Test runs each slot once per row of the table that its _data partner fills. The text tests
// share one piece of state, the language set through Translation::choose: they set English,
// compare, then set Chinese and compare again, so Chinese stays chosen for whatever runs next. A
// new test that reads texts must therefore choose its language itself.
class TestParts : public QObject
{
    Q_OBJECT

    // The form, made as the main window makes it, for a part to take.
    struct FormHost
    {
        QMainWindow window;
        // Holds only pointers to the widgets; setupUi puts them under window, which deletes them.
        // The tests declare the part after the host, so it is destroyed first, while the widgets
        // still exist.
        Ui::MainWindow form;
        FormHost() { form.setupUi(&window); }
    };

    // Lists the enabled command buttons in ascending order, so a test can compare the whole list
    // at once. The form must hold a button for each number from 1 to ButtonCount, since the result
    // of findChild is used unchecked.
    static QList<int> enabledButtons(const QWidget &window)
    {
        QList<int> enabled;
        for (int number = 1; number <= CommandPad::ButtonCount; ++number) {
            auto *button = window.findChild<QPushButton *>(QStringLiteral("pushButton_CmdOperation_%1").arg(number));
            // isEnabled() would also be false for a button under a disabled parent. Asking
            // relative to the parent sees the button's own setting alone, whatever state the
            // surrounding widgets are in.
            if (button->isEnabledTo(button->parentWidget()))
                enabled << number;
        }
        return enabled;
    }

private slots:
    void problemTexts_data()
    {
        QTest::addColumn<QString>("key"); // empty: the stream text
        // The enum travels as int, so the table needs no metatype for it; the test casts it back.
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("text");
        QTest::newRow("incomplete") << "gnss_offset_x" << int(ParamTable::Problem::Incomplete)
                                    << "GPS dist_x(mm) is incomplete, parameters not uploaded yet";
        QTest::newRow("out of range") << "service1_source_port" << int(ParamTable::Problem::OutOfRange)
                                      << "Service 1 source port is out of range (0 to 65535), parameters not "
                                         "uploaded yet";
        // The limits in the text depend on the field: 0 to 65535 for the port above, -32768 to
        // 32767 for this offset.
        QTest::newRow("signed range") << "imu_offset_z" << int(ParamTable::Problem::OutOfRange)
                                      << "IMU dist_z(mm) is out of range (-32768 to 32767), parameters not "
                                         "uploaded yet";
        QTest::newRow("no mask") << "subnet_mask" << int(ParamTable::Problem::NotAMask)
                                 << "Subnet Mask is no subnet mask, parameters not uploaded yet";
        // An empty key makes the test pass a null field, and problemText then speaks of the stream
        // address.
        QTest::newRow("stream text") << "" << int(ParamTable::Problem::NotLatin1)
                                     << "Stream address holds characters the controller cannot store, parameters "
                                        "not uploaded yet";
        QTest::newRow("stream text incomplete") << "" << int(ParamTable::Problem::Incomplete)
                                                << "Stream address is incomplete, parameters not uploaded yet";
        // With no problem the text is empty, even though a field is given.
        QTest::newRow("no problem") << "dhcp" << int(ParamTable::Problem::None) << "";
    }
    void problemTexts()
    {
        QFETCH(QString, key);
        QFETCH(int, problem);
        QFETCH(QString, text);
        const ParamTable::Field *field = key.isEmpty() ? nullptr : ParamTable::find(key);
        // A key missing from the table would otherwise leave a null field, and the row would test
        // the stream text instead.
        QVERIFY(key.isEmpty() || field);
        Translation::choose(true);
        QCOMPARE(ParameterEditor::problemText(ParamTable::Problem(problem), field), text);
        Translation::choose(false);
        const QString chinese = ParameterEditor::problemText(ParamTable::Problem(problem), field);
        // The table holds no Chinese wording for this test; the text only has to be empty exactly
        // when the English one is, and to name the field.
        QCOMPARE(chinese.isEmpty(), text.isEmpty());
        // Stream rows have no field to look for. parameterName answers in the language chosen at
        // the time of the call, so this check must run while Chinese is still set.
        if (field && !text.isEmpty())
            QVERIFY(chinese.contains(parameterName(field->key)));
    }


    void statusTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("ack");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        using Kind = StatusReport::Kind;
        // For an acknowledged command the code picks the wording and the command number is put
        // into it: code 1 with command 7 gives "Command 7 is processing".
        QTest::newRow("sent on") << int(Kind::Acknowledged) << 0 << 7 << "Command 7 has sended" << "命令 7 已发送";
        QTest::newRow("processing") << int(Kind::Acknowledged) << 1 << 7 << "Command 7 is processing"
                                    << "命令 7 正在进行处理";
        QTest::newRow("success") << int(Kind::Acknowledged) << 2 << 200 << "Command 200 success" << "命令 200 成功";
        QTest::newRow("failure") << int(Kind::Acknowledged) << 3 << 7 << "Command 7 fail" << "命令 7 失败";
        // Codes past 3 are shown as numbers. 4 is the first of them, and 255 in the next row is
        // the largest a quint8 can hold.
        QTest::newRow("unknown code") << int(Kind::UnknownAck) << 4 << 7 << "Command 7 unknow ack_code 4"
                                      << "命令 7 unknow ack_code 4";
        QTest::newRow("unknown code 255") << int(Kind::UnknownAck) << 255 << 255 << "Command 255 unknow ack_code 255"
                                          << "命令 255 unknow ack_code 255";
        // A stray acknowledgement shows its code but no command number, and reads the same in both
        // languages.
        QTest::newRow("stray") << int(Kind::StrayAck) << 2 << 0 << "ack 2" << "ack 2";
        // From here on the kind alone decides the text; the two zeros are only fillers.
        QTest::newRow("upload") << int(Kind::UploadDone) << 0 << 0 << "Upload parameter success" << "上传参数成功";
        QTest::newRow("download") << int(Kind::DownloadDone) << 0 << 0 << "Download parameter success"
                                  << "下载参数成功";
        QTest::newRow("chip reset") << int(Kind::ChipResetSending) << 0 << 0 << "Chip Reset command sending"
                                    << "芯片复位发送";
    }
    void statusTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, ack);
        QFETCH(int, command);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // The casts are needed: narrowing an int to quint8 inside braces does not compile.
        const StatusReport status{StatusReport::Kind(kind), quint8(ack), quint8(command)};
        Translation::choose(true);
        QCOMPARE(statusText(status), english);
        Translation::choose(false);
        QCOMPARE(statusText(status), chinese);
    }

    void gnssTexts_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("0") << 0 << "UnLocked" << "未定位";
        QTest::newRow("1") << 1 << "Locked" << "已定位";
        // 2 is the first value past the two named states and 255 the last a quint8 can hold; both
        // must get the same text.
        QTest::newRow("2") << 2 << "Unknow" << "未知状态";
        QTest::newRow("255") << 255 << "Unknow" << "未知状态";
    }
    void gnssTexts()
    {
        QFETCH(int, state);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        Translation::choose(true);
        QCOMPARE(LiveView::gnssText(quint8(state)), english);
        Translation::choose(false);
        QCOMPARE(LiveView::gnssText(quint8(state)), chinese);
    }

    // The engine names fields and stream lines in English; the window shows
    // them in the chosen language.
    void parameterNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("offset") << "gnss_offset_x" << "GPS dist_x(mm)" << "GPS dist_x(mm)";
        // The number is taken from the key into the name: function13_channel becomes "S.BUS
        // Setting 13".
        QTest::newRow("channel of function 13") << "function13_channel" << "S.BUS Setting 13" << "S.BUS 设置 13";
        QTest::newRow("reversal of function 5") << "function5_reversed" << "S.BUS Setting 5 Rev"
                                                << "S.BUS 设置 5 反向";
        QTest::newRow("port") << "service1_source_port" << "Service 1 source port" << "服务1源端口";
        QTest::newRow("mask") << "subnet_mask" << "Subnet Mask" << "子网掩码";
        QTest::newRow("first stream line") << "stream1" << "Stream1" << "主码流";
        // stream1 has a name of its own in Chinese, while this key falls back to a general one
        // with its number.
        QTest::newRow("stream line beyond the editors") << "stream6" << "Stream 6" << "视频流 6";
    }
    void parameterNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        Translation::choose(true);
        QCOMPARE(parameterName(key), english);
        Translation::choose(false);
        QCOMPARE(parameterName(key), chinese);
    }

    // Why a file was refused, as the window tells it: the engine's English
    // reason translated, with the file, line and field around it.
    void fileRefusals_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // The byte 0xff occurs nowhere in valid UTF-8, so the file is refused as a whole and the
        // text names no line.
        QTest::newRow("a whole file") << QByteArray("\xff") << "a.ini: not UTF-8 text" << "a.ini：不是UTF-8文本";
        // Lines count from 1 and the section header is one of them: [file] is 1, format=1 is 2,
        // garbage is 3. The refused line is quoted at the end.
        QTest::newRow("a line") << QByteArray("[file]\nformat=1\ngarbage\n") << "a.ini, line 3: line not understood: garbage"
                                << "a.ini，第3行：无法识别的行：garbage";
    }
    void fileRefusals()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        ParamFile::Contents contents;
        ParamFile::Error error;
        QVERIFY(!ParamFile::read(file, &contents, &error));
        Translation::choose(true);
        // One error is described twice: the language counts when describe runs, not when the file
        // was read.
        QCOMPARE(error.describe(QStringLiteral("a.ini"), translated), english);
        Translation::choose(false);
        QCOMPARE(error.describe(QStringLiteral("a.ini"), translated), chinese);
    }

    // Each function code of ModelMap.ini enables its one button; 1 and 14 are
    // known and enable none; buttons 13 to 16 are never switched.
    void functionsEnableTheirButtons_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("button"); // 0: none
        // Indexed by code - 1: code 2 gives button 7, code 7 gives button 1, code 13 gives button
        // 12. If LastKnownCode grows, the table needs an entry for each new code.
        const int buttons[] = {0, 7, 8, 9, 10, 11, 1, 2, 3, 4, 5, 6, 12, 0};
        for (int code = FunctionAvailability::FirstKnownCode; code <= FunctionAvailability::LastKnownCode; ++code)
            QTest::addRow("code %d", code) << code << buttons[code - 1];
        QTest::newRow("code 0") << 0 << 0;
        QTest::newRow("code 15") << 15 << 0;
    }
    void functionsEnableTheirButtons()
    {
        QFETCH(int, code);
        QFETCH(int, button);
        FormHost host;
        CommandPad pad(host.form, nullptr);
        pad.offerFunctions({code});
        QList<int> expected = {13, 14, 15, 16};
        // Buttons from the table are at most 12, so putting one in front keeps the ascending order
        // of enabledButtons: code 2 expects 7, 13, 14, 15, 16.
        if (button)
            expected.prepend(button);
        QCOMPARE(enabledButtons(host.window), expected);
    }

    // The pairs follow no single offset: bits 0 to 4 light buttons 7 to 11, but bit 8 lights 2 and
    // bit 9 lights 4. Each therefore has its own row.
    void eachLampFollowsItsOwnBit_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<int>("button"); // 0: none lit
        QTest::newRow("bit 0: lock") << 0 << 7;
        QTest::newRow("bit 1: follow") << 1 << 8;
        QTest::newRow("bit 2: look down") << 2 << 9;
        QTest::newRow("bit 3: track") << 3 << 10;
        QTest::newRow("bit 4: gaze") << 4 << 11;
        QTest::newRow("bit 5 not shown") << 5 << 0;
        QTest::newRow("bit 8: recording") << 8 << 2;
        QTest::newRow("bit 9: night vision") << 9 << 4;
        QTest::newRow("bit 10: lamp") << 10 << 5;
        QTest::newRow("bit 11: range finding") << 11 << 6;
        QTest::newRow("bit 31 not shown") << 31 << 0;
    }
    void eachLampFollowsItsOwnBit()
    {
        QFETCH(int, bit);
        QFETCH(int, button);
        FormHost host;
        CommandPad pad(host.form, nullptr);
        // Starting from a report with no bit set makes the next one a change, as between two
        // reports of a running controller.
        pad.showFunctionState(0);
        // The shift is unsigned because the last row sets bit 31, the top bit of a 32-bit word.
        pad.showFunctionState(1u << bit);
        for (int number = 1; number <= CommandPad::ButtonCount; ++number) {
            auto *shown = host.window.findChild<QPushButton *>(QStringLiteral("pushButton_CmdOperation_%1").arg(number));
            // Lit means exactly this style sheet; a change to the string in the pad has to be made
            // here too.
            const bool lit = shown->styleSheet() == QLatin1String("background-color:green");
            // Checks the dark buttons as well as the lit one. Numbers start at 1, so a row with
            // button 0 demands that none is lit.
            QCOMPARE(lit, number == button);
        }
    }
};

// Supplies a main() with the QApplication that the widgets need.
QTEST_MAIN(TestParts)

#include "tst_parts.moc"
