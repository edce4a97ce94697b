#pragma once

// What the wave player and the beep share of ALSA: the playback device they both play on, and
// how a whole block of samples is written to it.

#include <QString>

#include <alsa/asoundlib.h>

#include <memory>

namespace platform::alsa {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const noexcept { snd_pcm_close(pcm); }
};
using PcmPtr = std::unique_ptr<snd_pcm_t, PcmCloser>;

// Opens ALSA's "default" playback device, or gives the negative ALSA error. A device that
// another program holds makes the open fail at once (EBUSY) instead of waiting on the GUI
// thread until that program lets go; once open, writes and drains wait as usual.
int OpenDefaultPlayback(PcmPtr& pcm);

// Writes all frames, riding out underruns and short writes. Returns 0 or a negative ALSA error.
int WriteAllFrames(snd_pcm_t* pcm, const void* samples, snd_pcm_uframes_t frames);

QString ErrorText(int error);

} // namespace platform::alsa
