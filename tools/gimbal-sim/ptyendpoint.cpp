/*
 * Opens a pseudo-terminal pair, keeps both ends, and passes bytes between the controller's end and
 * Qt signals. open() must succeed before write() has any effect; from then on the notifier calls
 * readAvailable() when input arrives, which emits it as received(). close() undoes open() and
 * serves both the destructor and an open() that fails at the link.
 */
#include "ptyendpoint.h"

#include "simlog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Points the symbolic link `path` at `target`: a new link under a temporary
// name, renamed over the old one, so a reader never meets a half-made link.
bool pointLinkAt(const QString &path, const QString &target, QString *error)
{
    // The process id keeps two running simulators from sharing a temporary name: for /tmp/gimbal
    // and process 4711 it is /tmp/gimbal.4711.new.
    const QString made = QStringLiteral("%1.%2.new").arg(path).arg(QCoreApplication::applicationPid());
    // A leftover of that name would make QFile::link fail, since it does not overwrite.
    QFile::remove(made);
    if (!QFile::link(target, made)) {
        *error = QStringLiteral("cannot make the link %1").arg(path);
        return false;
    }
    // std::rename replaces an existing link in one step; QFile::rename would refuse to.
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QStringLiteral("cannot make the link %1: %2").arg(path, qt_error_string(errno));
        QFile::remove(made);
        return false;
    }
    return true;
}

} // namespace

PtyEndpoint::PtyEndpoint(QObject *parent) : QObject(parent) {}

PtyEndpoint::~PtyEndpoint()
{
    close();
}

bool PtyEndpoint::open(const QString &linkPath, QString *error)
{
    char name[256] = {};
    if (::openpty(&masterFd, &slaveFd, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("no pseudo-terminal: %1").arg(qt_error_string(errno));
        // Both at -1 mean closed, which write() and close() test for.
        masterFd = slaveFd = -1;
        return false;
    }
    slavePath = QString::fromLocal8Bit(name);
    termios settings;
    if (tcgetattr(slaveFd, &settings) == 0) {
        // Raw mode keeps the terminal from echoing, translating line ends or acting on control
        // bytes, any of which would spoil binary frames.
        cfmakeraw(&settings);
        cfsetspeed(&settings, B115200);
        tcsetattr(slaveFd, TCSANOW, &settings);
    }
    // readAvailable() reads until nothing is left, so a blocking descriptor would hang the event
    // loop there.
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    notifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &PtyEndpoint::readAvailable);
    if (!linkPath.isEmpty()) {
        if (!pointLinkAt(linkPath, slavePath, error)) {
            close();
            return false;
        }
        // Remembered only once the link is made, so close() after a failure has no link to remove.
        this->linkPath = linkPath;
    }
    return true;
}

void PtyEndpoint::write(const QByteArray &bytes)
{
    if (masterFd < 0)
        return;
    // One attempt without a retry; EAGAIN means the terminal is full and is not logged.
    if (::write(masterFd, bytes.constData(), size_t(bytes.size())) < 0 && errno != EAGAIN)
        qCWarning(lcSim).noquote() << QStringLiteral("serial write failed: %1").arg(qt_error_string(errno));
}

void PtyEndpoint::readAvailable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(masterFd, buffer, sizeof buffer);
        if (count > 0) {
            // A chunk holds up to 4096 bytes and may end in the middle of a frame; the receiver
            // has to join them.
            emit received(QByteArray(buffer, int(count)));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break;
    }
}

void PtyEndpoint::close()
{
    // The name goes with the device; another program's link stays.
    if (!linkPath.isEmpty() && QFileInfo(linkPath).symLinkTarget() == slavePath)
        QFile::remove(linkPath);
    linkPath.clear();
    // The notifier must go before its descriptor is closed, or it would watch a closed or reused
    // number.
    delete notifier;
    notifier = nullptr;
    if (slaveFd >= 0)
        ::close(slaveFd);
    if (masterFd >= 0)
        ::close(masterFd);
    slaveFd = masterFd = -1;
}
