#pragma once

// What the program and the sound module agree on: the module's file name and the C entry
// points it exports. The players cross as the program's own interfaces, so both sides must be
// built from the same headers; the version refuses a module built from other ones.

namespace platform {

class TonePlayer;
class WavePlayer;

// Raise it with every change to WavePlayer, TonePlayer, MediaError or the entry points below.
inline constexpr int kSoundModuleVersion = 2;

inline constexpr const char* kSoundModuleFileName = "quelbin_sound.so";

inline constexpr const char* kSoundModuleVersionSymbol = "quelbin_sound_module_version";
inline constexpr const char* kSoundModuleWavePlayerSymbol = "quelbin_sound_new_wave_player";
inline constexpr const char* kSoundModuleTonePlayerSymbol = "quelbin_sound_new_tone_player";

// The entry points' types. The players are new objects that the caller owns and deletes;
// null when there was no memory for one.
using SoundModuleVersionFunction = int();
using SoundModuleWavePlayerFunction = WavePlayer*();
using SoundModuleTonePlayerFunction = TonePlayer*();

} // namespace platform
