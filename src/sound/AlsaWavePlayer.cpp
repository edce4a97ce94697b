#include "sound/AlsaPcm.h"
#include "sound/AlsaPlayers.h"

#include "platform/PosixFile.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Small enough to keep memory flat for long alarm sounds, large enough that ALSA gets whole
// periods per write.
constexpr sf_count_t kBlockFrames = 4096;
// About 100 ms of buffer: short enough that play() returns soon after the sound ends.
constexpr unsigned int kLatencyMicroseconds = 100000;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SoundFilePtr = std::unique_ptr<SNDFILE, SoundFileCloser>;
using alsa::PcmPtr;

// The sample type handed to ALSA, chosen so that the decoded samples keep all their bits.
enum class SampleType { Short, Int, Float };

SampleType sampleTypeFor(int soundFileFormat) {
    switch (soundFileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return SampleType::Int;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return SampleType::Float;
    default:
        // 8- and 16-bit PCM, A-law, µ-law and the ADPCM codings hold at most 16 bits.
        return SampleType::Short;
    }
}

snd_pcm_format_t alsaFormatFor(SampleType type) {
    switch (type) {
    case SampleType::Int:
        return SND_PCM_FORMAT_S32_LE;
    case SampleType::Float:
        return SND_PCM_FORMAT_FLOAT_LE;
    case SampleType::Short:
        break;
    }
    return SND_PCM_FORMAT_S16_LE;
}

sf_count_t readFrames(SNDFILE* file, short* samples, sf_count_t frames) {
    return sf_readf_short(file, samples, frames);
}
sf_count_t readFrames(SNDFILE* file, int* samples, sf_count_t frames) {
    return sf_readf_int(file, samples, frames);
}
sf_count_t readFrames(SNDFILE* file, float* samples, sf_count_t frames) {
    return sf_readf_float(file, samples, frames);
}

class AlsaWavePlayer final : public WavePlayer {
public:
    ~AlsaWavePlayer() override { close(); }

    void open(const QString& path) override {
        close();
        lastError_.clear();
        if (!QFileInfo::exists(path))
            fail(QStringLiteral("The file was not found: %1").arg(path));

        // The alarm's minute must not wait on a pipe or a device put in the sound's place.
        Descriptor source;
        try {
            source = OpenRegularFile(QFile::encodeName(path));
        } catch (const NotRegularFileError&) {
            fail(QStringLiteral("Not a playable wave file: %1 (not a regular file)").arg(path));
        } catch (const FileSystemError& error) {
            fail(QStringLiteral("Not a playable wave file: %1 (%2)")
                     .arg(path, QString::fromLocal8Bit(std::strerror(error.error()))));
        }
        SF_INFO info{};
        SoundFilePtr file(sf_open_fd(source.get(), SFM_READ, &info, SF_FALSE));
        if (!file)
            fail(QStringLiteral("Not a playable wave file: %1 (%2)")
                     .arg(path, QString::fromUtf8(sf_strerror(nullptr))));

        PcmPtr pcm;
        const int openError = alsa::OpenDefaultPlayback(pcm);
        if (openError < 0)
            fail(QStringLiteral("No sound device available: %1").arg(alsa::ErrorText(openError)));

        SampleType type = sampleTypeFor(info.format);
        int setupError = configure(pcm.get(), type, info);
        if (setupError < 0 && type != SampleType::Short) {
            // Some devices take only 16-bit samples; libsndfile converts for us then.
            type = SampleType::Short;
            setupError = configure(pcm.get(), type, info);
        }
        if (setupError < 0)
            fail(QStringLiteral("The sound device cannot play %1: %2")
                     .arg(path, alsa::ErrorText(setupError)));

        path_ = path;
        channels_ = static_cast<unsigned int>(info.channels);
        sampleType_ = type;
        source_ = std::move(source);
        file_ = std::move(file);
        pcm_ = std::move(pcm);
    }

    bool play() override {
        lastError_.clear();
        if (!isOpen()) {
            lastError_ = QStringLiteral("No wave file is open to play.");
            return false;
        }
        // Every play starts at the beginning, also after an earlier play reached the end.
        if (sf_seek(file_.get(), 0, SEEK_SET) < 0)
            return readFailure();
        const int prepareError = snd_pcm_prepare(pcm_.get());
        if (prepareError < 0)
            return deviceFailure(prepareError);

        switch (sampleType_) {
        case SampleType::Int:
            return playAll<int>();
        case SampleType::Float:
            return playAll<float>();
        case SampleType::Short:
            break;
        }
        return playAll<short>();
    }

    void close() noexcept override {
        pcm_.reset();
        file_.reset();
        source_ = Descriptor();
    }

    void stopWhen(const std::atomic<bool>* stop) noexcept override { stop_ = stop; }

    bool isOpen() const override { return file_ && pcm_; }
    QString lastErrorText() const override { return lastError_; }

private:
    static int configure(snd_pcm_t* pcm, SampleType type, const SF_INFO& info) {
        return snd_pcm_set_params(pcm, alsaFormatFor(type), SND_PCM_ACCESS_RW_INTERLEAVED,
                                  static_cast<unsigned int>(info.channels),
                                  static_cast<unsigned int>(info.samplerate), 1,
                                  kLatencyMicroseconds);
    }

    [[noreturn]] void fail(const QString& text) {
        lastError_ = text;
        throw MediaError(text);
    }

    template <typename Sample> bool playAll() {
        std::vector<Sample> block(static_cast<std::size_t>(kBlockFrames) * channels_);
        for (;;) {
            if (stopRequested()) {
                // What the device still holds is dropped, not drained: the end is waiting.
                snd_pcm_drop(pcm_.get());
                return true;
            }
            const sf_count_t frames = readFrames(file_.get(), block.data(), kBlockFrames);
            if (frames <= 0)
                break;
            const int writeError = alsa::WriteAllFrames(pcm_.get(), block.data(),
                                                        static_cast<snd_pcm_uframes_t>(frames));
            if (writeError < 0)
                return deviceFailure(writeError);
        }
        if (sf_error(file_.get()) != SF_ERR_NO_ERROR)
            return readFailure();
        const int drainError = snd_pcm_drain(pcm_.get());
        if (drainError < 0)
            return deviceFailure(drainError);
        return true;
    }

    bool stopRequested() const {
        return stop_ != nullptr && stop_->load(std::memory_order_relaxed);
    }

    bool deviceFailure(int error) {
        snd_pcm_drop(pcm_.get());
        lastError_ = QStringLiteral("The sound device refused to play %1: %2")
                         .arg(path_, alsa::ErrorText(error));
        return false;
    }

    bool readFailure() {
        snd_pcm_drop(pcm_.get());
        lastError_ = QStringLiteral("Reading %1 failed: %2")
                         .arg(path_, QString::fromUtf8(sf_strerror(file_.get())));
        return false;
    }

    // The sound file reads from source_, which it does not close: declared first, closed last.
    Descriptor source_;
    SoundFilePtr file_;
    PcmPtr pcm_;
    QString path_;
    unsigned int channels_ = 0;
    SampleType sampleType_ = SampleType::Short;
    QString lastError_;
    const std::atomic<bool>* stop_ = nullptr;
};

} // namespace

namespace alsa {

std::unique_ptr<WavePlayer> NewWavePlayer() {
    return std::make_unique<AlsaWavePlayer>();
}

} // namespace alsa
} // namespace platform
