/*
 * Drives a WavePlayer for one named file and keeps the text of the last failure for errorMessage.
 */
#include "platform/MediaPlayer.h"

#include "platform/WavePlayer.h"

namespace platform {

MediaPlayer::MediaPlayer(WavePlayer& device, QObject* parent) : QObject(parent), device_(device) {}

void MediaPlayer::open() {
    lastError_.clear();
    try {
        device_.open(fileName_);
    } catch (const MediaError& error) {
        lastError_ = error.text();
        // Rethrown after its text is kept, so callers still see the failure.
        throw;
    }
}

void MediaPlayer::play() {
    if (!device_.play())
        lastError_ = device_.lastErrorText();
}

void MediaPlayer::close() noexcept {
    device_.close();
}

QString MediaPlayer::errorMessage() const {
    return lastError_.isEmpty() ? QStringLiteral("Unknown error code") : lastError_;
}

} // namespace platform
