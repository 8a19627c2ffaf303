/*
 * Draws the whole of a round from one random generator and puts parts of it into words, for the
 * command lines and the log. planRound() seeds the generator, picks the kind of round and the
 * faults, then the stores, the files based on the first store, and last the steps with their
 * writers. The generator is handed by reference through the helpers, so adding, dropping or moving
 * a draw changes what later ones give for the same seed. Faults::arguments() and writerOptions()
 * turn the drawn values into options, leaving out those still at their defaults.
 */
#include "plan.h"

#include <QRandomGenerator>
#include <array>
#include <cmath>

#include "controllermodel.h"

namespace {

bool chance(QRandomGenerator &random, int percent)
{
    // The draw is 0 to 99, so 0 percent never holds and 100 always does.
    return int(random.bounded(100)) < percent;
}

// Rounded to hundredths, so that the value printed is the value used.
double between(QRandomGenerator &random, double low, double high)
{
    // With 0.01 to 0.4 and a draw of 0.25 the sum is 0.1075, which becomes 0.11. Rounding can
    // reach either end of the range, so a low of 0 can give exactly 0.
    return std::round((low + (high - low) * random.generateDouble()) * 100.0) / 100.0;
}

template <typename T, size_t N>
T oneOf(QRandomGenerator &random, const std::array<T, N> &choices)
{
    return choices[random.bounded(int(N))];
}

qint64 randomAddress(QRandomGenerator &random)
{
    switch (random.bounded(10)) {
    case 0: return oneOf<qint64>(random, std::array<qint64, 2>{0, 0xFFFFFFFF});
    // The unsigned literals matter: with a signed int the top bit of 192 << 24 would make the
    // address negative once widened to qint64.
    case 1: return (192u << 24 | 168u << 16 | 144u << 8) | random.bounded(256);
    case 2:
    case 3:
    case 4:
    case 5: return (127u << 24) | random.bounded(1 << 24);
    default: return random.generate();
    }
}

qint64 randomValue(const FileKey &key, QRandomGenerator &random)
{
    // Values at the limits would seldom come up in an even draw, so a fifth of the numbers,
    // offsets and ports are taken from them. The other kinds ignore this draw.
    const bool edge = chance(random, 20);
    switch (key.kind) {
    case KeyKind::Number: return edge ? oneOf<qint64>(random, std::array<qint64, 2>{0, 255}) : random.bounded(256);
    case KeyKind::Offset:
        // The upper bound of bounded() is exclusive, so 32768 here lets 32767 be drawn.
        return edge ? oneOf<qint64>(random, std::array<qint64, 3>{-32768, 0, 32767}) : random.bounded(-32768, 32768);
    case KeyKind::Port: return edge ? oneOf<qint64>(random, std::array<qint64, 2>{0, 65535}) : random.bounded(65536);
    // Stops at 254, since 255 is 0xFF and already means no channel.
    case KeyKind::Channel: return chance(random, 30) ? 0xFF : random.bounded(255);
    case KeyKind::Reversed: return random.bounded(2);
    // The bits above the 18 functions'.
    case KeyKind::OtherBits: return qint64(random.generate() >> 18) << 18;
    // One in five is a byte from 2 to 255, which is neither yes nor no and has to survive as a
    // number.
    case KeyKind::Flag: return chance(random, 80) ? random.bounded(2) : random.bounded(2, 256);
    case KeyKind::Address: return randomAddress(random);
    // 0 to 32 are prefix lengths; the rest, 33 to 255, have no dotted form and are spelled as
    // numbers.
    case KeyKind::Mask: return chance(random, 85) ? random.bounded(33) : random.bounded(33, 256);
    }
    return 0;
}

char randomStreamCharacter(QRandomGenerator &random)
{
    // Characters that mean something to a parameter file or get trimmed as blanks. The line break
    // is not among them, because it separates stream lines.
    static const QByteArray awkward = " \t\"=;#[]\\'\r\x0b\x0c";
    switch (random.bounded(10)) {
    case 0: return awkward.at(random.bounded(awkward.size()));
    case 1: {
        // A control character, the line break aside.
        const int c = random.bounded(1, 32);
        // A drawn line break becomes 1 rather than being drawn again, so the result stays within
        // one line. Zero cannot come up, as the draw starts at 1.
        return char(c == '\n' ? 1 : c);
    }
    case 2:
    case 3: return char(random.bounded(0x80, 0x100));
    default: return char(random.bounded(0x20, 0x7F));
    }
}

QByteArray randomStreamLine(QRandomGenerator &random)
{
    QByteArray line;
    if (chance(random, 40)) {
        line = QStringLiteral("rtsp://%1.%2.%3.%4:%5/%6")
                   .arg(random.bounded(256))
                   .arg(random.bounded(256))
                   .arg(random.bounded(256))
                   .arg(random.bounded(256))
                   .arg(random.bounded(65536))
                   .arg(oneOf<const char *>(random, std::array<const char *, 3>{"main.264", "sub", "live/ch0"}))
                   .toLatin1();
    } else {
        // From 0 to 80 characters, so a line may be empty.
        const int length = random.bounded(81);
        for (int i = 0; i < length; ++i)
            line += randomStreamCharacter(random);
    }
    if (chance(random, 15))
        line.prepend(QByteArray(random.bounded(1, 4), ' '));
    // Together with the blanks put in front, this makes lines that lose their ends unless the file
    // quotes them.
    if (chance(random, 15))
        line.append(QByteArray(random.bounded(1, 4), chance(random, 50) ? ' ' : '\t'));
    return line;
}

QByteArray randomStreamText(QRandomGenerator &random)
{
    switch (random.bounded(10)) {
    case 0: return QByteArray();
    // One to three line breaks and nothing else: text that is not empty although its lines are.
    case 1: return QByteArray(random.bounded(1, 4), '\n');
    case 2: {
        // Full, or one short of full.
        QByteArray text;
        // Each pass adds at least the line break, so the loop ends even when empty lines are
        // drawn. The last line is cut wherever the capacity falls.
        while (text.size() < streamTextCapacity)
            text += randomStreamLine(random) + '\n';
        return text.left(streamTextCapacity - random.bounded(2));
    }
    default: {
        QByteArray text;
        const int lines = random.bounded(1, 6);
        for (int i = 0; i < lines; ++i)
            text += (i > 0 ? "\n" : "") + randomStreamLine(random);
        // Five long lines may exceed the capacity, so the text is cut to what the store can hold.
        return text.left(streamTextCapacity);
    }
    }
}

// `image` with some keys (and perhaps its stream text) given random values;
// the log's account of what changed.
QString change(StoreImage &image, QRandomGenerator &random)
{
    // Kept to report real differences: a key that happened to draw its old value is left out of
    // the account.
    const StoreImage before = image;
    const QVector<FileKey> &keys = fileKeys();
    if (chance(random, 10)) {
        for (const FileKey &key : keys)
            image.setValue(key, randomValue(key, random));
        image.setStreamText(randomStreamText(random));
    } else {
        // From one to eight draws, or none at all in one case of twenty. A key may be drawn twice,
        // in which case the later value stands.
        const int count = chance(random, 5) ? 0 : random.bounded(1, 9);
        for (int i = 0; i < count; ++i) {
            const FileKey &key = keys.at(random.bounded(keys.size()));
            image.setValue(key, randomValue(key, random));
        }
        if (chance(random, 35))
            image.setStreamText(randomStreamText(random));
    }
    QStringList changes;
    for (const FileKey &key : keys) {
        if (image.value(key) != before.value(key))
            changes << key.name + QLatin1Char('=') + canonicalText(image, key);
    }
    if (image.streamText() != before.streamText())
        changes << QStringLiteral("stream text (%1 bytes)=\"%2\"")
                       .arg(image.streamText().size())
                       .arg(escaped(image.streamText()));
    return changes.isEmpty() ? QStringLiteral("no change") : changes.join(QStringLiteral(", "));
}

// Values the console must refuse, each for one key.
std::optional<FileFlaw> randomFlaw(QRandomGenerator &random)
{
    // Several miss by the smallest step: 32768 is one above the largest offset, 65536 one above
    // the largest port, and the stream line is one byte longer than the capacity. Channel 0 is
    // refused because channels are written from 1.
    static const std::array<FileFlaw, 10> flaws = {{
        {QStringLiteral("gnss_offset_x"), "32768"},
        {QStringLiteral("imu_mounting"), "256"},
        {QStringLiteral("service1_source_port"), "65536"},
        {QStringLiteral("address"), "192.168.1.256"},
        {QStringLiteral("gateway"), "010.0.0.1"},
        {QStringLiteral("subnet_mask"), "255.0.255.0"},
        {QStringLiteral("function3_channel"), "0"},
        {QStringLiteral("function2_reversed"), "maybe"},
        // Function 1's bit belongs to function1_reversed.
        {QStringLiteral("other_reversal_bits"), "0x00000001"},
        {QStringLiteral("stream1"), QByteArray(streamTextCapacity + 1, 'x')},
    }};
    return oneOf(random, flaws);
}

PlannedFile planFile(const StoreImage &from, int model, QRandomGenerator &random)
{
    // The values begin as a copy of the store the file is based on, so change() yields both the
    // file's content and its account against that store.
    PlannedFile file{from, {}, std::nullopt, {}, {}};
    file.changes = change(file.values, random);
    // The other tenth draws from all 256 models and may still hit the round's own, so compare the
    // models rather than assume a mismatch.
    file.header.model = chance(random, 90) ? model : int(random.bounded(256));
    file.header.modelName = oneOf<const char *>(random, std::array<const char *, 3>{"", "Q10F", " Q30T mini "});
    if (chance(random, 4))
        file.flaw = randomFlaw(random);
    // The text comes last because it needs the values, the header and the flaw. A flaw appears
    // only in the text; file.values keeps the proper value.
    file.text = parameterFileText(file.values, file.header, random, file.flaw);
    return file;
}

Faults planFaults(const QString &kind, QRandomGenerator &random)
{
    Faults faults;
    if (chance(random, 35))
        faults.loss = between(random, 0.01, 0.4);
    if (chance(random, 20))
        faults.corrupt = between(random, 0.01, 0.2);
    // A retry after a refused store is the case a write most easily gets wrong.
    faults.refuseStore = chance(random, kind == QLatin1String("retry") ? 50 : 18);
    if (chance(random, 15)) {
        const QStringList names = ControllerModel::fieldNames();
        const int count = random.bounded(1, 3);
        for (int i = 0; i < count; ++i) {
            const QString name = names.at(random.bounded(names.size()));
            // The same name may be drawn twice, so two draws can leave a single refused field.
            if (!faults.refusedFields.contains(name))
                faults.refusedFields << name;
        }
    }
    if (chance(random, 25))
        faults.slowStore = between(random, 0.1, 3);
    if (chance(random, 15))
        faults.dropReplies = random.bounded(1, 60);
    // Two writers are judged strictly only while the controller's memory
    // goes one way, from what it held to the file: no power cycle.
    if (kind != QLatin1String("two writers") && chance(random, 12))
        faults.restartAfter = between(random, 0.2, 4);
    if (chance(random, 8))
        faults.silentAfter = between(random, 0.3, 6);
    return faults;
}

WriterPlan planWriter(int file, int stopPercent, QRandomGenerator &random)
{
    WriterPlan writer;
    // The index must point into RoundPlan::files by the time planRound() reaches its last loop,
    // which looks the file up.
    writer.file = file;
    writer.keepAddress = chance(random, 20);
    writer.allowUnreachable = chance(random, 80);
    if (chance(random, 50))
        writer.timeout = between(random, 1.5, 8);
    // stopPercent is the caller's choice; without a stop, stopAfter stays 0 and is not used.
    if (chance(random, stopPercent)) {
        writer.stop = chance(random, 50) ? Stop::Term : Stop::Kill;
        writer.stopAfter = between(random, 0.05, 1.6);
    }
    return writer;
}

} // namespace

QStringList Faults::arguments() const
{
    QStringList arguments;
    // For shares and counts 0 means the fault is off, while the two times below use -1 for that,
    // so 0 seconds would still be passed on.
    if (loss > 0)
        arguments << QStringLiteral("--loss") << QString::number(loss);
    if (corrupt > 0)
        arguments << QStringLiteral("--corrupt") << QString::number(corrupt);
    if (refuseStore)
        arguments << QStringLiteral("--refuse-store");
    // The option is repeated for each field rather than given a list.
    for (const QString &field : refusedFields)
        arguments << QStringLiteral("--refuse-field") << field;
    if (slowStore > 0)
        arguments << QStringLiteral("--slow-store") << QString::number(slowStore);
    if (dropReplies > 0)
        arguments << QStringLiteral("--drop-replies") << QString::number(dropReplies);
    if (restartAfter >= 0)
        arguments << QStringLiteral("--restart-after") << QString::number(restartAfter);
    if (silentAfter >= 0)
        arguments << QStringLiteral("--silent-after") << QString::number(silentAfter);
    return arguments;
}

QString Faults::text() const
{
    const QStringList options = arguments();
    return options.isEmpty() ? QStringLiteral("none") : options.join(QLatin1Char(' '));
}

RoundPlan planRound(quint64 seed, int number)
{
    // The seed goes in as its low and high halves, so seeds that differ only above bit 31 still
    // give different input. The round's number makes each round of a run its own.
    const std::array<quint32, 3> words = {quint32(seed), quint32(seed >> 32), quint32(number)};
    QRandomGenerator random(words.data(), words.data() + words.size());

    RoundPlan plan;
    plan.number = number;
    // Gives load 40 in a hundred, retry 27, two writers 13 and fleet 20.
    const int kind = random.bounded(100);
    plan.kind = kind < 40   ? QStringLiteral("load")
                : kind < 67 ? QStringLiteral("retry")
                : kind < 80 ? QStringLiteral("two writers")
                            : QStringLiteral("fleet");
    // Two to four controllers, the upper bound being exclusive.
    plan.controllers = plan.kind == QLatin1String("fleet") ? random.bounded(2, 5) : 1;
    plan.model = chance(random, 70) ? 1 : random.bounded(256);
    plan.simulatorSeed = random.generate();
    plan.faults = planFaults(plan.kind, random);
    for (int controller = 0; controller < plan.controllers; ++controller) {
        std::optional<StoreImage> store;
        QString changes;
        // The others get no store, which later counts as one holding the defaults; their account
        // of changes stays empty.
        if (chance(random, 85)) {
            store = StoreImage::defaults();
            changes = change(*store, random);
        }
        plan.stores << store;
        plan.storeChanges << changes;
    }
    // Files are based on the first controller's store, in a fleet too, so for the other
    // controllers a file's account of changes does not describe what the load changes.
    const StoreImage first = plan.stores.first().value_or(StoreImage::defaults());
    plan.files << planFile(first, plan.model, random);

    if (plan.kind == QLatin1String("load")) {
        plan.steps << StepPlan{false, {planWriter(0, 30, random)}};
    } else if (plan.kind == QLatin1String("retry")) {
        plan.steps << StepPlan{false, {planWriter(0, 45, random)}};
        plan.steps << StepPlan{false, {planWriter(0, 15, random)}};
        // Four retries in ten get a third write, half of them with a new file based on the first
        // file's values, so that it differs from what the earlier loads were meant to leave.
        if (chance(random, 40)) {
            int file = 0;
            if (chance(random, 50)) {
                plan.files << planFile(plan.files.first().values, plan.model, random);
                file = 1;
            }
            plan.steps << StepPlan{false, {planWriter(file, 15, random)}};
        }
    } else if (plan.kind == QLatin1String("two writers")) {
        // Both load the one file, each its own copy of it; the keep-address
        // check of each would depend on how the other's write ended.
        StepPlan step;
        for (int copy = 0; copy < 2; ++copy) {
            WriterPlan writer = planWriter(0, 25, random);
            // A copy has a path of its own, and the journal's action names the path, which is how
            // the entries of the two writers are told apart.
            writer.copy = copy;
            writer.keepAddress = false;
            // The first starts at once and the second within 0.4 seconds, close enough for the
            // writes to overlap.
            writer.startDelay = copy == 0 ? 0 : between(random, 0, 0.4);
            step.writers << writer;
        }
        plan.steps << step;
    } else {
        // A fleet writer is built by hand: it has no stop and no timeout of its own, and it loads
        // file 0.
        WriterPlan writer;
        writer.keepAddress = chance(random, 30);
        writer.allowUnreachable = chance(random, 80);
        writer.anyModel = chance(random, 5);
        plan.steps << StepPlan{true, {writer}};
    }
    // Runs once all files and steps are in place. Where the file is for another model, half of the
    // writers are told to load it anyway and the others should be refused; this replaces what a
    // fleet writer drew above.
    for (StepPlan &step : plan.steps) {
        for (WriterPlan &writer : step.writers) {
            if (plan.files.at(writer.file).header.model != plan.model)
                writer.anyModel = chance(random, 50);
        }
    }
    return plan;
}

QStringList writerOptions(const WriterPlan &writer)
{
    QStringList options;
    if (writer.keepAddress)
        options << QStringLiteral("--keep-address");
    if (writer.allowUnreachable)
        options << QStringLiteral("--allow-unreachable");
    if (writer.anyModel)
        options << QStringLiteral("--any-model");
    if (writer.timeout > 0)
        options << QStringLiteral("--timeout") << QString::number(writer.timeout);
    return options;
}

QString describe(const WriterPlan &writer, bool fleet)
{
    // Files are counted from 1 in the log and from 0 in the plan.
    QString text = QStringLiteral("%1 file %2")
                       .arg(fleet ? QStringLiteral("fleet load") : QStringLiteral("load"))
                       .arg(writer.file + 1);
    const QStringList options = writerOptions(writer);
    if (!options.isEmpty())
        text += QLatin1Char(' ') + options.join(QLatin1Char(' '));
    if (writer.startDelay > 0)
        text += QStringLiteral(", started %1 s later").arg(writer.startDelay);
    // The time counts from the writer's own start, not from that of the step.
    if (writer.stop != Stop::None)
        text += QStringLiteral(", %1 after %2 s")
                    .arg(writer.stop == Stop::Term ? QStringLiteral("SIGTERM") : QStringLiteral("SIGKILL"))
                    .arg(writer.stopAfter);
    return text;
}
