#include "previewwindow.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>

#include "paramtable.h"
#include "windowtexts.h"

namespace {

// The delays the status line takes its median of: about a second's.
constexpr int delaysShown = 30;
// The delays kept for delays(), beyond which the oldest half goes.
constexpr size_t delaysKept = 100000;

int median(std::vector<int> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

PreviewWindow::PreviewWindow(const QString &address, int line, const QString &controller, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , streamAddress(address)
    , line(line)
    , controller(controller)
    , addressLabel(new QLabel(this))
    , statusLabel(new QLabel(this))
    , transportChoice(new QComboBox(this))
    , snapshotButton(new QPushButton(this))
    , pictureArea(new QWidget(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    sinceOpened.start();
    addressLabel->setText(address);
    addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    transportChoice->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
    pictureArea->setMinimumSize(320, 180);
    pictureArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *top = new QHBoxLayout;
    top->addWidget(addressLabel, 1);
    top->addWidget(transportChoice);
    top->addWidget(snapshotButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pictureArea, 1);
    layout->addWidget(statusLabel);
    resize(800, 520);

    connect(transportChoice, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PreviewWindow::play);
    connect(snapshotButton, &QPushButton::clicked, this, &PreviewWindow::askSnapshot);
    retranslate();
    play();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::play()
{
    const auto transport =
        transportChoice->currentIndex() == 1 ? StreamDecoder::Transport::Udp : StreamDecoder::Transport::Tcp;
    // The one playing stops first: destroying it does not wait for the network.
    decoder.reset();
    decoder = std::make_unique<StreamDecoder>(streamAddress, transport);
    connect(decoder.get(), &StreamDecoder::pictureReady, this, &PreviewWindow::takePicture);
    connect(decoder.get(), &StreamDecoder::stateChanged, this, &PreviewWindow::stateChanged);
    state = StreamDecoder::State::Connecting;
    problem = StreamDecoder::Problem::None;
    showStatus();
    decoder->start();
}

void PreviewWindow::takePicture()
{
    std::optional<StreamDecoder::Picture> picture = decoder->takePicture();
    if (!picture)
        return;
    freshPicture = true;
    lastPicture = std::move(*picture);
    update(pictureRect());
}

void PreviewWindow::stateChanged(StreamDecoder::State now, StreamDecoder::Problem why, const QString &detail)
{
    state = now;
    problem = why;
    problemDetail = detail;
    showStatus();
}

QRect PreviewWindow::pictureRect() const
{
    const QRect area = pictureArea->geometry();
    if (lastPicture.image.isNull())
        return area;
    QSize size = lastPicture.image.size();
    size.scale(area.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(), size);
    rect.moveCenter(area.center());
    return rect;
}

void PreviewWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = pictureArea->geometry();
    painter.fillRect(area, Qt::black);
    if (lastPicture.image.isNull())
        return;
    painter.drawImage(pictureRect(), lastPicture.image);
    // A repaint of the same picture (the status line's, a resize) is no new
    // picture and no new delay.
    if (!freshPicture)
        return;
    freshPicture = false;
    ++painted;
    if (!firstPicture)
        firstPicture = sinceOpened.elapsed();
    if (lastPicture.stamp) {
        if (const std::optional<int> delay = TimestampBand::delayMillis(*lastPicture.stamp, TimestampBand::nowMillis())) {
            if (paintedDelays.size() >= delaysKept)
                paintedDelays.erase(paintedDelays.begin(), paintedDelays.begin() + delaysKept / 2);
            paintedDelays.push_back(*delay);
        }
    }
    showStatus();
    emit picturePainted();
}

QString PreviewWindow::problemText() const
{
    using Problem = StreamDecoder::Problem;
    const QString detail = problemDetail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(problemDetail);
    switch (problem) {
    case Problem::None: return QString();
    case Problem::BadAddress: return tr("Not an address of a stream: %1").arg(streamAddress);
    case Problem::Refused: return tr("Connection refused; trying again");
    case Problem::NotFound: return tr("The server has no stream at this address; trying again");
    case Problem::Unreachable: return tr("No answer from the stream's server%1; trying again").arg(detail);
    case Problem::NotVideo: return tr("The stream carries no video that can be shown%1").arg(detail);
    case Problem::Lost: return tr("The stream stopped%1; reconnecting").arg(detail);
    }
    return QString();
}

QString PreviewWindow::statusText() const
{
    return statusLabel->text();
}

void PreviewWindow::showStatus()
{
    QString text;
    if (state == StreamDecoder::State::Failed) {
        text = problemText();
    } else if (state == StreamDecoder::State::Connecting || lastPicture.image.isNull()) {
        text = tr("Connecting…");
    } else {
        text = tr("%1×%2 %3, %4 frames/s, %5 Mbit/s")
                   .arg(lastPicture.image.width())
                   .arg(lastPicture.image.height())
                   .arg(lastPicture.codec.toUpper())
                   .arg(lastPicture.framesPerSecond, 0, 'f', 0)
                   .arg(lastPicture.kilobitsPerSecond / 1000, 0, 'f', 1);
        if (!paintedDelays.empty()) {
            const auto recent = paintedDelays.end() - std::min<std::ptrdiff_t>(delaysShown, paintedDelays.size());
            text += tr(", delay %1 ms").arg(median(std::vector<int>(recent, paintedDelays.end())));
        }
    }
    if (!snapshotNote.isEmpty())
        text += QStringLiteral(" — ") + snapshotNote;
    if (statusLabel->text() != text)
        statusLabel->setText(text);
}

void PreviewWindow::askSnapshot()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString name = QStringLiteral("stream%1-%2.png")
                             .arg(line)
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    auto *dialog = new QFileDialog(this, tr("Save snapshot"), QDir(folder).filePath(name), tr("PNG images (*.png)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &PreviewWindow::saveSnapshot);
    dialog->open();
}

bool PreviewWindow::saveSnapshot(const QString &path)
{
    const bool saved = !lastPicture.image.isNull() && lastPicture.image.save(path, "PNG");
    if (lastPicture.image.isNull())
        snapshotNote = tr("no picture to save yet");
    else if (!saved)
        snapshotNote = tr("cannot write %1").arg(QDir::toNativeSeparators(path));
    else
        snapshotNote = tr("saved %1").arg(QDir::toNativeSeparators(path));
    showStatus();
    return saved;
}

void PreviewWindow::retranslate()
{
    setWindowTitle(tr("%1 of %2").arg(ParamTable::streamLineName(line, translated), controller));
    snapshotButton->setText(tr("Snapshot"));
    transportChoice->setToolTip(tr("How the stream comes: RTSP over TCP or over UDP"));
    showStatus();
}

void PreviewWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
