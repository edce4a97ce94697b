#pragma once

// A sound card whose one playback device another program holds, as the kernel shows such a
// card to ALSA: /dev/snd/controlC0 answers, and /dev/snd/pcmC0D0p refuses a non-blocking open
// at once with EBUSY while a blocking open waits until the holder lets go. The machines the
// tests run on have no sound card at all, so the files are served through FUSE, mounted over
// /dev in the calling thread's own mount namespace; ALSA's "hw" plugin reaches them exactly as
// it reaches a real card. Only the calling thread and the threads it starts see the card, and
// for as long as the object lives they see no other file under /dev.

#include <QString>

#include <atomic>
#include <memory>

namespace fakes {

class HeldSoundCard {
public:
    // Empty when the card can be put in place here; else the reason it cannot.
    static QString whyUnavailable();

    HeldSoundCard();
    // Lets every open still waiting fail as the holder went on holding, and removes the card.
    ~HeldSoundCard();
    HeldSoundCard(const HeldSoundCard&) = delete;
    HeldSoundCard& operator=(const HeldSoundCard&) = delete;

    // Empty when the card is in place; else what went wrong.
    QString failure() const;
    // Opens of the playback device that now wait for the holder.
    int waitingOpens() const;
    // Opens that were refused at once because they would not wait.
    int refusedOpens() const;
    // Answers every waiting open with EBUSY, as if it had given up.
    void failWaitingOpens();

    // The ALSA definition of the card's playback device, for ScopedAlsaConfig.
    static QString playbackDevice();
    // A line of the user's ALSA configuration under which ALSA opens a card's device the way
    // the caller asks: a blocking open then waits for the holder, as the kernel makes it. (By
    // default ALSA opens a card's device without waiting whatever the caller asks.)
    static QString openAsAskedSetting();

private:
    class Server;
    std::unique_ptr<Server> server_;
};

} // namespace fakes
