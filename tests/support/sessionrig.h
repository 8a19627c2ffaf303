#pragma once

// The engine with one simulated controller behind a fake link: every frame
// the session sends is decoded, handed to the controller, and its answers
// come back as real frames — at once, late, twice, refused or not at all.
// What the controller stored is read from its store file, through the
// table's layout of the blocks it keeps.

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>

#include "controllermodel.h"
#include "messages.h"
#include "paramtable.h"
#include "session.h"
#include "support/wire.h"

inline const ParamTable::Field &field(const char *key)
{
    return *ParamTable::find(QLatin1String(key));
}

inline int indexOf(const char *key)
{
    return ParamTable::indexOf(field(key));
}

class FakeLink : public FrameSink
{
public:
    LinkForm linkForm() const override { return LinkForm::Serial; }
    void sendFrame(const QByteArray &bytes) override
    {
        SentFrame frame;
        if (!decodeFrame(LinkForm::Serial, bytes, frame))
            frame.msgId = 0xFFFF;
        sent.append(frame);
    }
    QList<SentFrame> sent;
};

// How the controller's answers travel.
enum class Delivery {
    AtOnce,
    Late,      // each answer arrives one tick after the frame it answers
    Twice,     // each answer arrives twice
    LoseFirst, // the first three answers are lost
};

class SessionRig
{
public:
    SessionRig() : controller(1, store.filePath(QStringLiteral("params"))) {}

    FakeLink link;
    Session session{link};
    QTemporaryDir store;
    ControllerModel controller;
    Delivery delivery = Delivery::AtOnce;
    // Decides per sent frame whether the controller answers it at all, and
    // may replace its answers (a refusal).
    std::function<QList<SimMessage>(const SentFrame &, QList<SimMessage>)> answerFilter;

    // One tick: the session sends a frame, the controller's answers come
    // back as `delivery` says.
    SentFrame tick()
    {
        const QList<QByteArray> due = std::exchange(late, {});
        session.tick();
        const SentFrame sent = link.sent.last();
        QList<SimMessage> replies = controller.receive(sent.msgId, sent.payload).replies;
        if (answerFilter)
            replies = answerFilter(sent, replies);
        QList<QByteArray> frames;
        for (const SimMessage &reply : replies)
            frames.append(buildFrame(LinkForm::Serial, replySequence++, reply.id,
                                     reinterpret_cast<const uchar *>(reply.payload.constData()),
                                     quint16(reply.payload.size())));
        for (const QByteArray &frame : due)
            session.receiveFrame(frame);
        switch (delivery) {
        case Delivery::AtOnce:
            deliver(frames);
            break;
        case Delivery::Late:
            late = frames;
            break;
        case Delivery::Twice:
            deliver(frames);
            deliver(frames);
            break;
        case Delivery::LoseFirst:
            if (lost < 3)
                lost += int(frames.size());
            else
                deliver(frames);
            break;
        }
        return sent;
    }

    void deliver(const QList<QByteArray> &frames)
    {
        for (const QByteArray &frame : frames)
            session.receiveFrame(frame);
    }

    // Ticks until `done` holds, at most `limit` ticks.
    bool runUntil(const std::function<bool()> &done, int limit = 200)
    {
        for (int i = 0; i < limit && !done(); ++i)
            tick();
        return done();
    }

    bool idle() const { return session.state() == Session::State::Ready; }

    // The first download: the controller's values are shown.
    bool readParameters()
    {
        session.readParameters();
        return runUntil([this] { return session.parameters().has_value(); });
    }

    // What the controller holds in its memory, which its answers report.
    qint64 held(const char *key) const { return valueIn(controller.parameterBlock() + controller.streamBlock(), key); }
    // What it stored in its flash, which outlives a power cycle; the
    // defaults while it stored nothing.
    qint64 stored(const char *key) const
    {
        QFile file(store.filePath(QStringLiteral("params")));
        const QByteArray flash = file.open(QIODevice::ReadOnly)
                                     ? file.readAll()
                                     : ControllerModel::defaultParameterBlock() + ControllerModel::defaultStreamBlock();
        return valueIn(flash, key);
    }
    static qint64 valueIn(const QByteArray &blocks, const char *key)
    {
        DeviceData record;
        const auto *bytes = reinterpret_cast<const uchar *>(blocks.constData());
        ParamTable::readBlock(MsgId::ParameterBlock, bytes, record);
        ParamTable::readBlock(MsgId::StreamBlock, bytes + ControllerModel::ParameterBlockSize, record);
        return ParamTable::value(record, field(key));
    }

    // Another console writes `value` into `key` and has it stored, past
    // this session.
    void otherWriterStores(const char *key, qint64 value)
    {
        DeviceData record;
        const QByteArray blocks = controller.parameterBlock() + controller.streamBlock();
        const auto *bytes = reinterpret_cast<const uchar *>(blocks.constData());
        ParamTable::readBlock(MsgId::ParameterBlock, bytes, record);
        ParamTable::readBlock(MsgId::StreamBlock, bytes + ControllerModel::ParameterBlockSize, record);
        ParamTable::setValue(record, field(key), value);
        const quint16 block = field(key).message;
        QByteArray payload = block == MsgId::ParameterBlock ? controller.parameterBlock() : controller.streamBlock();
        ParamTable::writeBlock(block, record, reinterpret_cast<uchar *>(payload.data()));
        controller.receive(block, payload);
        QByteArray store(16, '\0');
        store[0] = char(CommandCode::SaveParameters);
        store[1] = char(otherCommandSequence++);
        controller.receive(MsgId::Command, store);
    }

    SessionReply *edit(const char *key, const QString &entry)
    {
        ParameterEdit change;
        change.entries.insert(indexOf(key), entry);
        return session.editParameters(change);
    }

    // The distinct store commands sent: a retransmission has the same
    // command sequence.
    int stores() const
    {
        QSet<int> sequences;
        for (const SentFrame &sent : link.sent) {
            if (sent.msgId == MsgId::Command && sent.byte(0) == CommandCode::SaveParameters)
                sequences.insert(sent.byte(1));
        }
        return int(sequences.size());
    }

    int count(quint16 msgId, int from = 0) const
    {
        int n = 0;
        for (int i = from; i < link.sent.size(); ++i)
            n += link.sent.at(i).msgId == msgId ? 1 : 0;
        return n;
    }

private:
    QList<QByteArray> late;
    quint8 otherCommandSequence = 0x80;
    quint16 replySequence = 0;
    int lost = 0;
};

