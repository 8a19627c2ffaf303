/*
 * Prints live telemetry as text, CSV or JSON, or with --stats a line of link health each second,
 * until it is stopped or the link is given up. A null session marks a controller that is lost:
 * controllerLost() clears it and starts a deadline, and the peerReturned handler attaches a new
 * session only in that state. The rows are connected to one session object, so watchSession() has
 * to be called again for each new one.
 */
#include "watchcommand.h"

#include <QJsonArray>

#include "messages.h"
#include "telemetrycsv.h"

WatchCommand::WatchCommand(CliContext &cli) : OneControllerCommand(cli)
{
    // Each loss starts the timer anew, and it must end the run once at most for each start.
    peerReturnDeadline.setSingleShot(true);
    connect(&peerReturnDeadline, &QTimer::timeout, this, &WatchCommand::finishLinkLost);
}

void WatchCommand::run()
{
    connect(&cli.link, &ControllerLink::serialLost, this,
            [this](const QString &port) { cli.tell(tr("serial port %1 lost, waiting for it to return").arg(port)); });
    connect(&cli.link, &ControllerLink::serialBack, this,
            [this](const QString &port) { cli.tell(tr("serial port %1 is back").arg(port)); });
    connect(&cli.link, &ControllerLink::peerReturned, this, [this](const Peer &peer) {
        // Only the controller this watch lost is waited for.
        if (session)
            return;
        // Stopped first, or the deadline of the past loss would end the resumed watch.
        peerReturnDeadline.stop();
        cli.tell(tr("controller %1 is back").arg(peer.text()));
        // The order matters: the peer is chosen, then a session attached, and only then can
        // watchSession() connect to it.
        cli.link.choosePeer(peer);
        attachSession();
        watchSession();
    });
    if (cli.options.stats) {
        connect(&statsTimer, &QTimer::timeout, this, &WatchCommand::printLinkHealth);
        // The first line comes after one second. This way returns early because its lines come
        // from the timer and need neither the clock nor frames.
        statsTimer.start(1000);
        return;
    }
    // Started once for the whole run, so the CSV time column runs on across a loss and return and
    // does not begin again at zero. The header below is likewise printed once.
    clock.start();
    if (cli.options.csv)
        cli.print(telemetrycsv::headerLine() + QLatin1Char('\n'));
    watchSession();
}

void WatchCommand::controllerLost()
{
    // The silence of a lost serial port ends with its return.
    if (cli.link.waitingForSerial())
        return;
    // The port is still there but the controller is silent, so there is no return to wait for.
    if (cli.options.serial) {
        finishLinkLost();
        return;
    }
    // A rebooted controller talks from a new port; the link tells when it does.
    const Peer lost = cli.link.peer();
    cli.tell(tr("controller %1 lost, waiting for it to return").arg(lost.text()));
    // Null lets the peerReturned handler act; with a session set it ignores the signal.
    session = nullptr;
    cli.link.forgetPeer(lost);
    peerReturnDeadline.start(int(ControllerLink::PeerReturnWindowMs));
}

void WatchCommand::watchSession()
{
    // After a return this is called in --stats mode too, where the timer goes on printing by
    // itself.
    if (cli.options.stats)
        return;
    // Message 10 ends each round of the polls 0, 1 and 10.
    connect(session, &Session::frameReceived, this, [this](quint16 msgId) {
        if (msgId == MsgId::CarrierState)
            printWatchLine();
    });
}

void WatchCommand::printWatchLine()
{
    const Telemetry telemetry = session->telemetry();
    if (cli.options.csv) {
        cli.print(telemetrycsv::row(telemetry, clock.elapsed()) + QLatin1Char('\n'));
        return;
    }
    const DeviceData &d = telemetry.values;
    const int channels = int(std::size(d.sbusChannels));
    if (cli.options.json) {
        QJsonArray sbus;
        for (int i = 0; i < channels; ++i)
            sbus.append(d.sbusChannels[i]);
        cli.printJson({{QStringLiteral("gimbal"), QJsonArray{d.gimbalRoll, d.gimbalPitch, d.gimbalYaw}},
                       {QStringLiteral("carrier"), QJsonArray{d.fcRoll, d.fcPitch, d.fcYaw}},
                       {QStringLiteral("gnss_state"), int(d.gnssState)},
                       {QStringLiteral("longitude"), d.targetLongitude},
                       {QStringLiteral("latitude"), d.targetLatitude},
                       {QStringLiteral("altitude"), d.targetAltitude},
                       {QStringLiteral("distance"), d.measuredDistance},
                       {QStringLiteral("sbus"), sbus}});
        return;
    }
    QStringList sbus;
    for (int i = 0; i < channels; ++i)
        sbus << QString::number(d.sbusChannels[i]);
    // Each arg() fills the lowest marker left, so the calls must stay in the order of %1 to %12.
    // The joined channels go in as one text.
    cli.print(tr("gimbal %1/%2/%3 carrier %4/%5/%6 gnss %7 position %8,%9,%10 distance %11 sbus %12\n")
                  .arg(d.gimbalRoll, 0, 'f', 2)
                  .arg(d.gimbalPitch, 0, 'f', 2)
                  .arg(d.gimbalYaw, 0, 'f', 2)
                  .arg(d.fcRoll, 0, 'f', 2)
                  .arg(d.fcPitch, 0, 'f', 2)
                  .arg(d.fcYaw, 0, 'f', 2)
                  .arg(d.gnssState)
                  .arg(d.targetLongitude, 0, 'f', 8)
                  .arg(d.targetLatitude, 0, 'f', 8)
                  .arg(d.targetAltitude, 0, 'f', 2)
                  .arg(d.measuredDistance, 0, 'f', 2)
                  .arg(sbus.join(QLatin1Char(','))));
}

void WatchCommand::printLinkHealth()
{
    const LinkHealth health = cli.link.linkHealth();
    struct Field
    {
        QString key;
        QJsonValue value; // null while not known
        QString text;     // "-" while not known
    };
    // Gives one value in both forms. With one decimal, 12.34 becomes 12.34 in JSON but "12.3" in
    // the text line; rounding touches the text alone. A missing value becomes null and "-".
    const auto number = [](const QString &key, std::optional<double> value, int decimals = 1) {
        return value ? Field{key, *value, QString::number(*value, 'f', decimals)}
                     : Field{key, QJsonValue(), QStringLiteral("-")};
    };
    const std::optional<LinkHealth::RoundTrip> &roundTrip = health.roundTrip;
    // Picks one part of the round trip by member pointer. Without a round trip the median and the
    // worst are both unknown.
    const auto roundTripPart = [&roundTrip](double LinkHealth::RoundTrip::*part) {
        return roundTrip ? std::optional<double>((*roundTrip).*part) : std::nullopt;
    };
    const Field fields[] = {
        number(QStringLiteral("frames_per_s"), health.framesPerSecond, 0),
        number(QStringLiteral("retransmitted_pct"), health.retransmittedPercent),
        number(QStringLiteral("checksum_drops"), double(health.checksumDrops), 0),
        number(QStringLiteral("length_drops"), double(health.lengthDrops), 0),
        number(QStringLiteral("rtt_median_ms"), roundTripPart(&LinkHealth::RoundTrip::medianMs), 2),
        number(QStringLiteral("rtt_worst_ms"), roundTripPart(&LinkHealth::RoundTrip::worstMs), 2),
        number(QStringLiteral("since_heard_ms"), health.msSinceHeard ? std::optional<double>(*health.msSinceHeard)
                                                                     : std::nullopt, 0),
    };
    // QJsonObject sorts its keys, so the order of the fields array shows only in the text line.
    if (cli.options.json) {
        QJsonObject object;
        for (const Field &field : fields)
            object.insert(field.key, field.value);
        cli.printJson(object);
        return;
    }
    QStringList line;
    for (const Field &field : fields)
        line << field.key + QLatin1Char('=') + field.text;
    cli.print(line.join(QLatin1Char(' ')) + QLatin1Char('\n'));
}
