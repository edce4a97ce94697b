#pragma once

#include <QString>

#include <atomic>
#include <stdexcept>

namespace platform {

// Thrown by WavePlayer::open with a text a person can read, naming what went wrong.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

// Plays one wave file on the sound device, to its end, while the caller waits.
class WavePlayer {
public:
    virtual ~WavePlayer() = default;
    // Opens the file and the sound device for it. Throws MediaError when the file is missing,
    // is not a sound file the player reads, or no sound device can take it.
    virtual void open(const QString& path) = 0;
    // Plays from the start to the end and returns then. A refusal of the device is not thrown:
    // it is kept as the last error text and false is returned.
    virtual bool play() = 0;
    // A flag that, once set (also from a signal handler), cuts the sound short within a
    // fraction of a second; play() then returns true. The program's end must not wait for a
    // long chime. Null, the default, plays every sound to its end. A player whose play()
    // returns at once has nothing to cut and may keep the default.
    virtual void stopWhen(const std::atomic<bool>* stop) noexcept { static_cast<void>(stop); }
    // Releases the file and the device; nothing when nothing is open. Never throws.
    virtual void close() noexcept = 0;
    virtual bool isOpen() const = 0;
    // The text of the last failure, empty when there was none.
    virtual QString lastErrorText() const = 0;
};

} // namespace platform
