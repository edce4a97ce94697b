#pragma once

#include <QObject>
#include <QString>

namespace platform {

class WavePlayer;

// The non-visual media player component that sits on a window: it names the file, opens the
// sound device for it alone, plays the whole sound while the caller waits and closes it. It
// is never visible; each play starts at the beginning of the sound.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    MediaPlayer(WavePlayer& device, QObject* parent = nullptr);

    void setFileName(const QString& fileName) { fileName_ = fileName; }
    QString fileName() const { return fileName_; }

    // Throws MediaError when the file or the device cannot be opened.
    void open();
    // A refusal of the device is kept for errorMessage(), not thrown.
    void play();
    void close() noexcept;
    // The text of the last failure, or "Unknown error code" when there is none to tell.
    QString errorMessage() const;

private:
    WavePlayer& device_;
    QString fileName_;
    QString lastError_;
};

} // namespace platform
