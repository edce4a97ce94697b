#pragma once

namespace platform {

// Sounds one short tone on the sound device and returns when it has sounded: the program's
// beep, heard also where the desktop's bell is muted or missing.
class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // False when no sound device could be opened for the tone. A device that opens and then
    // fails while playing counts as having taken the tone. Never throws.
    virtual bool playTone() noexcept = 0;
};

} // namespace platform
