#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <optional>

struct DeviceData;

namespace Ui {
class MainWindow;
}

// The live values of the form: gimbal and carrier attitude, GNSS state,
// accelerations, target, S.BUS values and bars and the test values, written
// from the device record on every tick.
class LiveView : public QObject
{
    Q_OBJECT

public:
    explicit LiveView(Ui::MainWindow &form);

    void show(const DeviceData &device);

    // The GNSS state as the form names it.
    static QString gnssText(quint8 state);

protected:
    // The GNSS state anew in the language chosen, also while no controller
    // is shown and nothing else writes it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::MainWindow &form;
    // The state the GNSS box shows; none before the first record.
    std::optional<quint8> gnssState;
};
