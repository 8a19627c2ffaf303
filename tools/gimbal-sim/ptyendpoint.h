#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The controller's end of a pseudo-terminal: the console opens the other end
// (path()) as its serial port. Built only where the platform has
// pseudo-terminals.
//
// With a link path, a symbolic link there names the console's end while it
// is open, as the system names a plugged-in adapter: made when it opens
// (replacing whatever link was there in one step), removed when it closes.
class PtyEndpoint : public QObject
{
    Q_OBJECT

public:
    explicit PtyEndpoint(QObject *parent = nullptr);
    ~PtyEndpoint() override;

    // `linkPath`: empty for none.
    bool open(const QString &linkPath, QString *error);
    QString path() const { return slavePath; }
    // A console that does not read lets the terminal fill up; what does not
    // fit is lost like bytes on a wire nobody listens to.
    void write(const QByteArray &bytes);

signals:
    void received(const QByteArray &bytes);

private:
    void readAvailable();
    void close();

    // The console's side is kept open here too, so the controller's side
    // never reads a hang-up while no console has the port open.
    int masterFd = -1;
    int slaveFd = -1;
    QString slavePath;
    QString linkPath;
    QSocketNotifier *notifier = nullptr;
};
