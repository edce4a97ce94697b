#pragma once

// The sound libraries (ALSA, libsndfile and its codecs) live in a module of their own that is
// loaded when the program first makes a sound, so that no start pays for mapping them. The
// players here stand in for the module's until then and forward to them afterwards.

#include "platform/TonePlayer.h"
#include "platform/WavePlayer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace platform {

// The module, loaded on the first request for a player from the first of the folders that
// holds one this program can use. Loading is tried once: its outcome stays. It must outlive
// every player it made.
class SoundModule {
public:
    explicit SoundModule(QStringList folders);
    ~SoundModule();
    SoundModule(const SoundModule&) = delete;
    SoundModule& operator=(const SoundModule&) = delete;

    // The program's module, looked for in programFolders().
    static SoundModule& forProgram();
    // Beside the executable (a build tree), then where the installation puts it, relative to
    // the executable's folder, so that a moved installation still finds it.
    static QStringList programFolders();

    // Null when the module cannot be loaded; errorText() says why then.
    std::unique_ptr<WavePlayer> newWavePlayer();
    std::unique_ptr<TonePlayer> newTonePlayer();
    QString errorText() const;

private:
    struct Loaded;
    const Loaded* load();

    const QStringList folders_;
    mutable std::mutex mutex_;
    bool tried_ = false;
    std::unique_ptr<Loaded> loaded_;
    QString error_;
};

// Players that load `module` at their first open, play or tone. A module that cannot be loaded
// fails them as a missing sound device does: open throws, play gives false, the tone is not
// played; the wave player's lastErrorText() says why.
std::unique_ptr<WavePlayer> NewLazyWavePlayer(SoundModule& module);
std::unique_ptr<TonePlayer> NewLazyTonePlayer(SoundModule& module);

// libsndfile to decode, ALSA's "default" PCM to play: the sound module's player, which the
// program loads at the first open or play.
std::unique_ptr<WavePlayer> CreateAlsaWavePlayer();
// The tone on ALSA's "default" PCM, the device the alarm sound plays on: the sound module's,
// which the program loads at the first tone.
std::unique_ptr<TonePlayer> CreateAlsaTonePlayer();

} // namespace platform
