// The function table of the gimbal models: which functions a model listed in
// ModelMap.ini offers.

#include <QtTest>

#include "functionavailability.h"

class TestFunctionAvailability : public QObject
{
    Q_OBJECT

private slots:
    void availabilityByModel()
    {
        // Model 5 is listed twice to show how rows with the same number combine, and codes 20 and
        // 0 stand for codes the program does not know.
        const QList<ModelRecord> table = {
            {3, "Cam3", {7, 8, 14, 20}},
            {5, "First", {2}},
            {5, "Second", {13, 0}},
            {6, "Bare", {}},
        };
        const auto model3 = FunctionAvailability::forModel(table, 3);
        QCOMPARE(model3.functions, (QList<int>{7, 8, 14}));
        QCOMPARE(model3.unknownCodes, QList<int>{20});

        // Both rows count: 2 comes from the first and 13 from the second, while the name is taken
        // from the later row.
        const auto model5 = FunctionAvailability::forModel(table, 5);
        QCOMPARE(model5.functions, (QList<int>{2, 13}));
        QCOMPARE(model5.unknownCodes, QList<int>{0});
        QCOMPARE(FunctionAvailability::modelName(table, 5), QStringLiteral("Second"));

        QVERIFY(FunctionAvailability::forModel(table, 6).functions.isEmpty());
        // 259 has the low byte of model 3 but is not model 3.
        QVERIFY(FunctionAvailability::forModel(table, 259).functions.isEmpty());
        // -253 is 3 - 256, so its low byte is 3 as well; the whole number has to match.
        QVERIFY(FunctionAvailability::forModel(table, -253).functions.isEmpty());
        QCOMPARE(FunctionAvailability::modelName(table, 9), QString());
        // An empty table offers nothing, even for model 0.
        QVERIFY(FunctionAvailability::forModel({}, 0).functions.isEmpty());
    }
};

QTEST_MAIN(TestFunctionAvailability)

#include "tst_functionavailability.moc"
