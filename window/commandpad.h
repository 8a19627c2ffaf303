#pragma once

#include <QButtonGroup>
#include <QList>
#include <QObject>
#include <QPointer>

#include "session.h"

namespace Ui {
class MainWindow;
}

// The camera and gimbal commands of the form: the sixteen command buttons as
// one button group over a table of what each one sends, the zoom sliders and
// the two control sliders that steer the gimbal. The model's functions enable
// buttons 1 to 12; the function state the controller reports lights them.
class CommandPad : public QObject
{
    Q_OBJECT

public:
    static constexpr int ButtonCount = 16;

    CommandPad(Ui::MainWindow &form, QObject *parent);

    // The session commands go to; none: they go nowhere.
    void setSession(Session *session);

    // What button `number` (1..16) sends, as its click does.
    void press(int number);
    // Enables buttons 1 to 12 for the model's function codes; disables the
    // rest of them. Returns the codes no button stands for.
    void offerFunctions(const QList<int> &functionCodes);
    // Lights the buttons whose function state bit is set.
    void showFunctionState(quint32 functionStateBits);

    // The zoom value slider moved: absolute zoom.
    void zoomValueChanged();
    // The zoom rocker moved or was let go (it springs back to 0).
    void zoomDirectionChanged();
    void zoomReleased();
    // A control slider pressed or let go: steering, and the tick rate the
    // window should run at.
    void steeringPressed(bool pitch);
    void steeringReleased(bool pitch);
    // Hands the control sliders' positions to the session, for the control
    // message of this tick.
    void passSteeringPositions();

signals:
    void tickIntervalChanged(int milliseconds);

private:
    void steer(bool pitch, bool heading, bool pressed);

    Ui::MainWindow &form;
    QButtonGroup buttons;
    QPointer<Session> session;
    bool pitchHeld = false;
    bool headingHeld = false;
};
