// The function table of the gimbal models: which command buttons a model
// listed in ModelMap.ini offers.

#include <QtTest>

#include "functionavailability.h"

class TestFunctionAvailability : public QObject
{
    Q_OBJECT

private slots:
    void buttonForFunction_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("button");
        const int buttons[] = {0, 7, 8, 9, 10, 11, 1, 2, 3, 4, 5, 6, 12, 0};
        for (int code = 1; code <= 14; ++code)
            QTest::addRow("code %d", code) << code << buttons[code - 1];
        QTest::newRow("code 0") << 0 << -1;
        QTest::newRow("code 15") << 15 << -1;
        QTest::newRow("negative") << -2 << -1;
    }
    void buttonForFunction()
    {
        QFETCH(int, code);
        QFETCH(int, button);
        QCOMPARE(FunctionAvailability::buttonForFunction(code), button);
    }

    void availabilityByModel()
    {
        const QList<ModelRecord> table = {
            {3, "Cam3", {7, 8, 14, 20}},
            {5, "First", {2}},
            {5, "Second", {13, 0}},
            {6, "Bare", {}},
        };
        const auto model3 = FunctionAvailability::forModel(table, 3);
        QCOMPARE(model3.buttons, (QList<int>{1, 2}));
        QCOMPARE(model3.unknownCodes, QList<int>{20});

        const auto model5 = FunctionAvailability::forModel(table, 5);
        QCOMPARE(model5.buttons, (QList<int>{7, 12}));
        QCOMPARE(model5.unknownCodes, QList<int>{0});
        QCOMPARE(FunctionAvailability::modelName(table, 5), QStringLiteral("Second"));

        QVERIFY(FunctionAvailability::forModel(table, 6).buttons.isEmpty());
        // 259 has the low byte of model 3 but is not model 3.
        QVERIFY(FunctionAvailability::forModel(table, 259).buttons.isEmpty());
        QVERIFY(FunctionAvailability::forModel(table, -253).buttons.isEmpty());
        QCOMPARE(FunctionAvailability::modelName(table, 9), QString());
        QVERIFY(FunctionAvailability::forModel({}, 0).buttons.isEmpty());
    }
};

QTEST_MAIN(TestFunctionAvailability)

#include "tst_functionavailability.moc"
