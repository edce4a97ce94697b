// Modules that look like the sound module but are not one this program can use: built from
// other interface headers (another version), or lacking an entry point. Which, the build says.

#include "platform/SoundModuleInterface.h"

#define OTHER_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef OTHER_MODULE_VERSION
OTHER_MODULE_EXPORT int quelbin_sound_module_version() {
    return OTHER_MODULE_VERSION;
}
#endif

#ifdef OTHER_MODULE_HAS_PLAYERS
// Never called: a refused module is unloaded before its players are asked for.
OTHER_MODULE_EXPORT platform::WavePlayer* quelbin_sound_new_wave_player() {
    return nullptr;
}
OTHER_MODULE_EXPORT platform::TonePlayer* quelbin_sound_new_tone_player() {
    return nullptr;
}
#endif
