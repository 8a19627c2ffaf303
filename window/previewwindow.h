#pragma once

#include "streamdecoder.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

// A window that plays one stream address live (StreamDecoder) and tells in
// its status line the picture's size, frames per second, bitrate and, where
// the picture carries a time stamp band, its delay until painted; or why
// there is no picture. It takes a snapshot as PNG and opens the stream
// again by itself when it comes back.
class PreviewWindow : public QWidget
{
    Q_OBJECT

public:
    // `line` 1..4: the stream line the address is of; `controller` the
    // name of the controller that holds it.
    PreviewWindow(const QString &address, int line, const QString &controller, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    const QString &address() const { return streamAddress; }
    QString statusText() const;
    // The picture shown last (null before the first).
    QImage picture() const { return lastPicture.image; }
    int picturesPainted() const { return painted; }
    // Where the picture is painted, in the window's coordinates: scaled to
    // fit the window, its sides kept in proportion.
    QRect pictureRect() const;
    // The delays of the pictures painted with a time stamp band, in
    // milliseconds, oldest first.
    const std::vector<int> &delays() const { return paintedDelays; }
    // From the window's opening to its first picture painted.
    std::optional<qint64> firstPictureMs() const { return firstPicture; }
    // Saves the picture shown; false with the reason in the status line
    // when there is none or it cannot be written.
    bool saveSnapshot(const QString &path);

signals:
    void picturePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void play();
    void takePicture();
    void stateChanged(StreamDecoder::State state, StreamDecoder::Problem problem, const QString &detail);
    void askSnapshot();
    void retranslate();
    void showStatus();
    QString problemText() const;

    const QString streamAddress;
    const int line;
    const QString controller;
    std::unique_ptr<StreamDecoder> decoder;
    QLabel *addressLabel;
    QLabel *statusLabel;
    QComboBox *transportChoice;
    QPushButton *snapshotButton;
    QWidget *pictureArea;

    // The picture shown, and whether it was not painted yet.
    StreamDecoder::Picture lastPicture;
    bool freshPicture = false;
    StreamDecoder::State state = StreamDecoder::State::Connecting;
    StreamDecoder::Problem problem = StreamDecoder::Problem::None;
    QString problemDetail;
    QString snapshotNote;
    int painted = 0;
    std::vector<int> paintedDelays;
    QElapsedTimer sinceOpened;
    std::optional<qint64> firstPicture;
};
