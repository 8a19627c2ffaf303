#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

struct DeviceData;

namespace Ui {
class MainWindow;
}

// The live values of the form: gimbal and carrier attitude, GNSS state,
// accelerations, target, S.BUS values and bars and the test values, written
// from the device record on every tick.
class LiveView
{
    Q_DECLARE_TR_FUNCTIONS(LiveView)

public:
    explicit LiveView(Ui::MainWindow &form);

    void show(const DeviceData &device);

    // The GNSS state as the form names it.
    static QString gnssText(quint8 state);

private:
    Ui::MainWindow &form;
};
