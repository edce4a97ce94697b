#include "sound/AlsaPcm.h"
#include "sound/AlsaPlayers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform {
namespace {

constexpr unsigned int kSampleRate = 48000;
// A high A: clear on small laptop speakers, not shrill.
constexpr double kPitchHertz = 880.0;
constexpr unsigned int kToneMilliseconds = 150;
// Rising and falling edges keep the speaker from clicking at the start and the end.
constexpr unsigned int kEdgeMilliseconds = 5;
constexpr double kLoudness = 0.4;
constexpr unsigned int kLatencyMicroseconds = 50000;

std::vector<short> makeTone() {
    constexpr unsigned int frames = kSampleRate * kToneMilliseconds / 1000;
    constexpr unsigned int edge = kSampleRate * kEdgeMilliseconds / 1000;
    std::vector<short> samples(frames);
    for (unsigned int frame = 0; frame < frames; ++frame) {
        const unsigned int fromEdge = std::min(frame, frames - 1 - frame);
        const double envelope =
            fromEdge >= edge
                ? 1.0
                : 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(fromEdge) / edge);
        const double wave = std::sin(2.0 * std::numbers::pi * kPitchHertz * frame / kSampleRate);
        samples[frame] = static_cast<short>(std::lround(32767.0 * kLoudness * envelope * wave));
    }
    return samples;
}

class AlsaTonePlayer final : public TonePlayer {
public:
    bool playTone() noexcept override {
        alsa::PcmPtr pcm;
        if (alsa::OpenDefaultPlayback(pcm) < 0)
            return false;
        // A device that takes none of this is as good as none: the caller beeps otherwise.
        if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                               kSampleRate, 1, kLatencyMicroseconds) < 0)
            return false;
        // Played to its end, so that beeps in a row stay apart on a device that only one
        // program may hold at a time.
        if (alsa::WriteAllFrames(pcm.get(), tone_.data(), tone_.size()) == 0)
            snd_pcm_drain(pcm.get());
        else
            snd_pcm_drop(pcm.get());
        return true;
    }

private:
    const std::vector<short> tone_ = makeTone();
};

} // namespace

namespace alsa {

std::unique_ptr<TonePlayer> NewTonePlayer() {
    return std::make_unique<AlsaTonePlayer>();
}

} // namespace alsa
} // namespace platform
