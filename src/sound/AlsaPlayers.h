#pragma once

// The players the sound module makes: libsndfile to decode, ALSA's "default" PCM to play.

#include "platform/TonePlayer.h"
#include "platform/WavePlayer.h"

#include <memory>

namespace platform::alsa {

std::unique_ptr<WavePlayer> NewWavePlayer();
std::unique_ptr<TonePlayer> NewTonePlayer();

} // namespace platform::alsa
