/*
 * Opens the default playback device and pushes a whole buffer of frames through it, waiting while
 * the device is full and recovering from underruns, with ALSA error codes turned into readable
 * text.
 */
#include "sound/AlsaPcm.h"

#include <cerrno>

namespace platform::alsa {
namespace {

constexpr int kWaitMilliseconds = 100;

} // namespace

int OpenDefaultPlayback(PcmPtr& pcm) {
    snd_pcm_t* raw = nullptr;
    // Opened non-blocking so a busy device fails at once instead of waiting; on any error pcm is
    // left unchanged.
    const int openError = snd_pcm_open(&raw, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (openError < 0)
        return openError;
    PcmPtr opened(raw);
    const int blockingError = snd_pcm_nonblock(opened.get(), 0);
    if (blockingError < 0)
        return blockingError;
    pcm = std::move(opened);
    return 0;
}

int WriteAllFrames(snd_pcm_t* pcm, const void* samples, snd_pcm_uframes_t frames) {
    const auto* bytes = static_cast<const char*>(samples);
    const ssize_t frameBytes = snd_pcm_frames_to_bytes(pcm, 1);
    while (frames > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, bytes, frames);
        // A full device buffer: wait up to 100 ms for room, then retry the same frames.
        if (written == -EAGAIN || written == 0) {
            snd_pcm_wait(pcm, kWaitMilliseconds);
            continue;
        }
        if (written < 0) {
            const int recovered = snd_pcm_recover(pcm, static_cast<int>(written), 1);
            if (recovered < 0)
                return recovered;
            continue;
        }
        const auto done = static_cast<snd_pcm_uframes_t>(written);
        bytes += static_cast<ssize_t>(done) * frameBytes;
        frames -= done;
    }
    return 0;
}

QString ErrorText(int error) {
    return QString::fromLocal8Bit(snd_strerror(error));
}

} // namespace platform::alsa
