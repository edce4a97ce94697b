// The sound module's only exported symbols: plain C names the program looks up after loading
// it, so that nothing else of the module is bound by the dynamic loader.

#include "platform/SoundModuleInterface.h"
#include "sound/AlsaPlayers.h"

#include <new>

#define QUELBIN_SOUND_EXPORT extern "C" __attribute__((visibility("default")))

QUELBIN_SOUND_EXPORT int quelbin_sound_module_version() {
    return platform::kSoundModuleVersion;
}

// No exception may leave through a C entry point.
QUELBIN_SOUND_EXPORT platform::WavePlayer* quelbin_sound_new_wave_player() noexcept {
    try {
        return platform::alsa::NewWavePlayer().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QUELBIN_SOUND_EXPORT platform::TonePlayer* quelbin_sound_new_tone_player() noexcept {
    try {
        return platform::alsa::NewTonePlayer().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
