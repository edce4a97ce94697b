#include "platform/WavePlayer.h"

#include "desktop/SoundModule.h"
#include "support/HeldSoundCard.h"
#include "support/NonRegularFiles.h"
#include "support/ScopedAlsaConfig.h"
#include "support/WaveTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The machine running these tests has no sound card. Each test redefines ALSA's "default"
// device as the file plugin over the null device, which stores every byte the player writes,
// so the stored bytes are exactly the samples the player sent to "default".

namespace platform {
namespace {

using test::decodedBytes;
using test::fileContents;
using test::ScopedAlsaConfig;
using test::writeWave;

// More than two read blocks of the player, and a last block that is not full.
constexpr int kFrames = 9001;

QByteArray bytesOf(const std::vector<short>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()),
                      static_cast<qsizetype>(samples.size() * sizeof(short)));
}

// Left rises and right falls through the whole 16-bit range, so a lost, repeated or
// swapped sample shows in the bytes.
std::vector<short> stereoRamp(int frames) {
    std::vector<short> samples;
    for (int frame = 0; frame < frames; ++frame) {
        const int left = (frame * 37) % 65536 - 32768;
        samples.push_back(static_cast<short>(left));
        samples.push_back(static_cast<short>(-left - 1));
    }
    return samples;
}

// A sine of its own pitch on each channel, loud enough to use every bit of 8-bit samples.
std::vector<double> sine(int frames, int channels, int sampleRate) {
    std::vector<double> samples;
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const double hertz = 440.0 * (channel + 1);
            samples.push_back(0.8 * std::sin(2.0 * std::numbers::pi * hertz * frame / sampleRate));
        }
    }
    return samples;
}

class WavePlayerTest : public ::testing::Test {
protected:
    QString pathIn(const QString& name) const { return dir_.filePath(name); }

    // Opens `wave` on the given device, plays it `times` times and closes it again.
    void playOn(const QString& device, const QString& wave, int times = 1) {
        ScopedAlsaConfig config(dir_.path(), device);
        player_->open(wave);
        for (int round = 0; round < times; ++round) {
            SCOPED_TRACE(round);
            EXPECT_TRUE(player_->play()) << player_->lastErrorText().toStdString();
            EXPECT_EQ(player_->lastErrorText(), QString());
        }
        player_->close();
        EXPECT_FALSE(player_->isOpen());
    }

    QTemporaryDir dir_;
    std::unique_ptr<WavePlayer> player_ = CreateAlsaWavePlayer();
};

TEST_F(WavePlayerTest, SendsSixteenBitStereoSamplesUnchangedToTheDefaultDevice) {
    const QString wave = pathIn(QStringLiteral("ramp.wav"));
    const std::vector<short> samples = stereoRamp(kFrames);
    writeWave(wave, SF_FORMAT_PCM_16, 2, 44100, samples);
    const QString raw = pathIn(QStringLiteral("out.raw"));

    playOn(ScopedAlsaConfig::fileDevice(raw), wave);

    // Only the redefined "default" writes this file.
    EXPECT_EQ(fileContents(raw), bytesOf(samples));
}

TEST_F(WavePlayerTest, PlayingTwiceAfterOneOpenPlaysTheWholeSoundTwice) {
    const QString wave = pathIn(QStringLiteral("ramp.wav"));
    const std::vector<short> samples = stereoRamp(kFrames);
    writeWave(wave, SF_FORMAT_PCM_16, 2, 8000, samples);
    const QString raw = pathIn(QStringLiteral("out.raw"));

    playOn(ScopedAlsaConfig::fileDevice(raw), wave, 2);

    EXPECT_EQ(fileContents(raw), bytesOf(samples) + bytesOf(samples));
}

TEST_F(WavePlayerTest, OpeningAnotherFileWhileOpenPlaysTheNewFileInItsOwnFormat) {
    const QString floatWave = pathIn(QStringLiteral("float.wav"));
    writeWave(floatWave, SF_FORMAT_FLOAT, 1, 48000, sine(kFrames, 1, 48000));
    const QString shortWave = pathIn(QStringLiteral("ramp.wav"));
    const std::vector<short> samples = stereoRamp(kFrames);
    writeWave(shortWave, SF_FORMAT_PCM_16, 2, 44100, samples);
    const QString raw = pathIn(QStringLiteral("out.raw"));

    ScopedAlsaConfig config(dir_.path(), ScopedAlsaConfig::fileDevice(raw));
    player_->open(floatWave);
    player_->open(shortWave);
    EXPECT_TRUE(player_->play()) << player_->lastErrorText().toStdString();
    player_->close();

    EXPECT_EQ(fileContents(raw), bytesOf(samples));
}

TEST_F(WavePlayerTest, FallsBackToSixteenBitsWhenTheDeviceRefusesFloatSamples) {
    const QString wave = pathIn(QStringLiteral("float.wav"));
    writeWave(wave, SF_FORMAT_FLOAT, 2, 44100, sine(kFrames, 2, 44100));
    const QString raw = pathIn(QStringLiteral("out.raw"));

    playOn(ScopedAlsaConfig::sixteenBitOnlyDevice(raw), wave);

    EXPECT_EQ(fileContents(raw), decodedBytes<short>(wave));
}

TEST_F(WavePlayerTest, ADeviceThatFailsWhilePlayingGivesFalseAndAReadableText) {
    const QString wave = pathIn(QStringLiteral("ramp.wav"));
    writeWave(wave, SF_FORMAT_PCM_16, 2, 44100, stereoRamp(kFrames));
    ScopedAlsaConfig config(dir_.path(), ScopedAlsaConfig::fileDevice(QStringLiteral("/dev/full")));
    player_->open(wave);

    bool played = true;
    EXPECT_NO_THROW(played = player_->play());

    EXPECT_FALSE(played);
    EXPECT_TRUE(player_->lastErrorText().startsWith(
        QStringLiteral("The sound device refused to play %1: ").arg(wave)))
        << player_->lastErrorText().toStdString();
    EXPECT_TRUE(player_->isOpen());
}

TEST_F(WavePlayerTest, PlayingWithNothingOpenGivesFalseAndSaysWhy) {
    EXPECT_FALSE(player_->play());
    EXPECT_FALSE(player_->lastErrorText().isEmpty());

    const QString wave = pathIn(QStringLiteral("ramp.wav"));
    writeWave(wave, SF_FORMAT_PCM_16, 2, 44100, stereoRamp(100));
    playOn(ScopedAlsaConfig::fileDevice(pathIn(QStringLiteral("out.raw"))), wave);
    EXPECT_FALSE(player_->play());
    EXPECT_FALSE(player_->lastErrorText().isEmpty());
}

TEST_F(WavePlayerTest, AFailedOpenAfterASuccessfulOneLeavesNothingOpen) {
    const QString wave = pathIn(QStringLiteral("ramp.wav"));
    writeWave(wave, SF_FORMAT_PCM_16, 2, 44100, stereoRamp(100));
    ScopedAlsaConfig config(dir_.path(),
                            ScopedAlsaConfig::fileDevice(pathIn(QStringLiteral("out.raw"))));
    player_->open(wave);

    EXPECT_THROW(player_->open(pathIn(QStringLiteral("missing.wav"))), MediaError);

    EXPECT_FALSE(player_->isOpen());
    EXPECT_FALSE(player_->play());
}

// A flag set before the play, as when the session's end came first, plays nothing and is no
// failure: the program goes on to its end without a fallback beep or an error box.
TEST_F(WavePlayerTest, AStopSetBeforeThePlayPlaysNothingAndIsNoFailure) {
    const QString wave = pathIn(QStringLiteral("ramp.wav"));
    writeWave(wave, SF_FORMAT_PCM_16, 2, 8000, stereoRamp(kFrames));
    const QString raw = pathIn(QStringLiteral("out.raw"));
    ScopedAlsaConfig config(dir_.path(), ScopedAlsaConfig::fileDevice(raw));
    const std::atomic<bool> stop{true};
    player_->stopWhen(&stop);
    player_->open(wave);

    EXPECT_TRUE(player_->play()) << player_->lastErrorText().toStdString();

    EXPECT_EQ(player_->lastErrorText(), QString());
    EXPECT_EQ(fileContents(raw), QByteArray());
}

// Takes what the file device writes into a named pipe at the pace of a sound card playing
// 16-bit mono at `rate` (the null device under it takes samples at once), so that a write
// of the player waits as it would for a real card.
class PacedSink {
public:
    PacedSink(const QString& fifo, int rate) : bytesPerTick_(rate * 2 / kTicksPerSecond) {
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
            throw std::runtime_error("cannot make the named pipe");
        // Open before the player's writer, so that neither side waits for the other.
        fd_ = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            throw std::runtime_error("cannot open the named pipe");
        // The smallest pipe: what the player is ahead of the "card" is a fraction of a second.
        ::fcntl(fd_, F_SETPIPE_SZ, 4096);
        reader_ = std::thread([this] { readAtPace(); });
    }
    ~PacedSink() {
        done_ = true;
        reader_.join();
        ::close(fd_);
    }
    PacedSink(const PacedSink&) = delete;
    PacedSink& operator=(const PacedSink&) = delete;

    std::size_t received() const { return received_; }

private:
    static constexpr int kTicksPerSecond = 10;

    void readAtPace() {
        std::vector<char> block(static_cast<std::size_t>(bytesPerTick_));
        while (!done_) {
            const ssize_t got = ::read(fd_, block.data(), block.size());
            if (got > 0)
                received_ += static_cast<std::size_t>(got);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kTicksPerSecond));
        }
    }

    int bytesPerTick_;
    int fd_ = -1;
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> received_{0};
    std::thread reader_;
};

// A long sound cut short returns within a fraction of a second of the stop, with only its
// beginning played. Without the stop, the play would take the whole sound's time.
TEST_F(WavePlayerTest, AStopWhilePlayingCutsALongSoundShort) {
    constexpr int kRate = 8000;
    constexpr int kSeconds = 20;
    const QString wave = pathIn(QStringLiteral("long.wav"));
    writeWave(wave, SF_FORMAT_PCM_16, 1, kRate, sine(kRate * kSeconds, 1, kRate));
    const QString fifo = pathIn(QStringLiteral("paced.raw"));
    PacedSink sink(fifo, kRate);
    ScopedAlsaConfig config(dir_.path(), ScopedAlsaConfig::fileDevice(fifo));
    std::atomic<bool> stop{false};
    player_->stopWhen(&stop);
    player_->open(wave);

    using Clock = std::chrono::steady_clock;
    std::future<bool> played = std::async(std::launch::async, [this] { return player_->play(); });
    // Generous, for a loaded machine: the sound is playing once the "card" took some of it.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kSeconds / 2);
    while (sink.received() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(sink.received(), 0U) << "nothing was played";
    stop = true;

    ASSERT_EQ(played.wait_for(std::chrono::seconds(3)), std::future_status::ready)
        << "the sound played on after the stop";
    EXPECT_TRUE(played.get()) << player_->lastErrorText().toStdString();
    player_->close();
    const std::size_t wholeSound = std::size_t{kRate} * kSeconds * sizeof(short);
    EXPECT_LT(sink.received(), wholeSound / 2);
}

TEST_F(WavePlayerTest, ADeviceThatAnotherProgramHoldsFailsTheOpenAtOnceAndSaysSo) {
    if (const QString why = fakes::HeldSoundCard::whyUnavailable(); !why.isEmpty())
        GTEST_SKIP() << "no sound card to hold here: " << why.toStdString();
    const QString wave = pathIn(QStringLiteral("ramp.wav"));
    writeWave(wave, SF_FORMAT_PCM_16, 2, 44100, stereoRamp(100));
    ScopedAlsaConfig config(dir_.path(), fakes::HeldSoundCard::playbackDevice(),
                            fakes::HeldSoundCard::openAsAskedSetting());
    fakes::HeldSoundCard card;
    ASSERT_EQ(card.failure(), QString());

    auto opening = std::async(std::launch::async, [this, &wave]() -> QString {
        try {
            player_->open(wave);
            return QStringLiteral("opened");
        } catch (const MediaError& error) {
            return error.text();
        }
    });
    // An open that waits would wait for as long as the other program goes on playing.
    const bool answered = opening.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered)
        card.failWaitingOpens();
    const QString text = opening.get();

    EXPECT_TRUE(answered) << "the open waited for the program that holds the device";
    EXPECT_EQ(text, QStringLiteral("No sound device available: ") +
                        QString::fromLocal8Bit(std::strerror(EBUSY)));
    EXPECT_EQ(card.refusedOpens(), 1);
    EXPECT_FALSE(player_->isOpen());
    EXPECT_EQ(card.failure(), QString());
}

// --- Every format a wave file may hold reaches the device as libsndfile decodes it ---

enum class DeviceSamples { S16, S32, Float };

struct FormatCase {
    const char* name;
    int subFormat;
    int channels;
    int sampleRate;
    DeviceSamples expected;
};

void PrintTo(const FormatCase& format, std::ostream* out) {
    *out << format.name;
}

class WavePlayerFormatTest : public WavePlayerTest,
                             public ::testing::WithParamInterface<FormatCase> {};

QByteArray decodedAs(DeviceSamples samples, const QString& wave) {
    switch (samples) {
    case DeviceSamples::S32:
        return decodedBytes<int>(wave);
    case DeviceSamples::Float:
        return decodedBytes<float>(wave);
    case DeviceSamples::S16:
        break;
    }
    return decodedBytes<short>(wave);
}

int bytesPerSample(DeviceSamples samples) {
    return samples == DeviceSamples::S16 ? 2 : 4;
}

TEST_P(WavePlayerFormatTest, DeviceGetsWhatLibsndfileDecodesInTheChosenSampleFormat) {
    const FormatCase& format = GetParam();
    const QString wave = pathIn(QStringLiteral("sound.wav"));
    writeWave(wave, format.subFormat, format.channels, format.sampleRate,
              sine(kFrames, format.channels, format.sampleRate));
    const QString raw = pathIn(QStringLiteral("out.raw"));

    playOn(ScopedAlsaConfig::fileDevice(raw), wave);

    const QByteArray played = fileContents(raw);
    EXPECT_EQ(played.size(), kFrames * format.channels * bytesPerSample(format.expected));
    EXPECT_TRUE(played == decodedAs(format.expected, wave));
}

INSTANTIATE_TEST_SUITE_P(
    WaveFormats, WavePlayerFormatTest,
    ::testing::Values(
        FormatCase{"Unsigned8BitMono8000", SF_FORMAT_PCM_U8, 1, 8000, DeviceSamples::S16},
        FormatCase{"Unsigned8BitStereo44100", SF_FORMAT_PCM_U8, 2, 44100, DeviceSamples::S16},
        FormatCase{"Pcm16Mono48000", SF_FORMAT_PCM_16, 1, 48000, DeviceSamples::S16},
        FormatCase{"Pcm24Stereo48000", SF_FORMAT_PCM_24, 2, 48000, DeviceSamples::S32},
        FormatCase{"Pcm24Mono8000", SF_FORMAT_PCM_24, 1, 8000, DeviceSamples::S32},
        FormatCase{"Pcm32Stereo44100", SF_FORMAT_PCM_32, 2, 44100, DeviceSamples::S32},
        FormatCase{"FloatStereo48000", SF_FORMAT_FLOAT, 2, 48000, DeviceSamples::Float},
        FormatCase{"DoubleMono44100", SF_FORMAT_DOUBLE, 1, 44100, DeviceSamples::Float},
        FormatCase{"ALawMono8000", SF_FORMAT_ALAW, 1, 8000, DeviceSamples::S16},
        FormatCase{"MuLawStereo8000", SF_FORMAT_ULAW, 2, 8000, DeviceSamples::S16}),
    [](const ::testing::TestParamInfo<FormatCase>& param) {
        return std::string(param.param.name);
    });

// --- Failed opens throw a text a person can read and leave nothing open ---

enum class Input { MissingFile, TextFile, Wave };

struct OpenErrorCase {
    const char* name;
    Input input;
    QString (*device)(const QString& rawPath);
    // The text starts with this, with the path for %1 where it has one. A reason from the
    // library follows unless `complete` is set.
    const char* textStart;
    bool complete;
};

void PrintTo(const OpenErrorCase& error, std::ostream* out) {
    *out << error.name;
}

class WavePlayerOpenErrorTest : public WavePlayerTest,
                                public ::testing::WithParamInterface<OpenErrorCase> {
protected:
    QString prepareInput(Input input) {
        switch (input) {
        case Input::MissingFile:
            return pathIn(QStringLiteral("missing.wav"));
        case Input::TextFile: {
            const QString path = pathIn(QStringLiteral("notes.wav"));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Buon compleanno, Marta!\nRicordati la torta.\n");
            return path;
        }
        case Input::Wave:
            break;
        }
        const QString path = pathIn(QStringLiteral("ramp.wav"));
        writeWave(path, SF_FORMAT_PCM_16, 2, 44100, stereoRamp(100));
        return path;
    }
};

TEST_P(WavePlayerOpenErrorTest, ThrowsAReadableTextAndLeavesNothingOpen) {
    const OpenErrorCase& error = GetParam();
    const QString path = prepareInput(error.input);
    ScopedAlsaConfig config(dir_.path(), error.device(pathIn(QStringLiteral("out.raw"))));
    QString textStart = QString::fromUtf8(error.textStart);
    if (textStart.contains(QStringLiteral("%1")))
        textStart = textStart.arg(path);

    QString text;
    try {
        player_->open(path);
        ADD_FAILURE() << "open did not throw";
    } catch (const MediaError& thrown) {
        text = thrown.text();
    }

    if (error.complete) {
        EXPECT_EQ(text, textStart);
    } else {
        EXPECT_TRUE(text.startsWith(textStart)) << text.toStdString();
        EXPECT_GT(text.size(), textStart.size()) << "no reason given: " << text.toStdString();
    }
    EXPECT_EQ(player_->lastErrorText(), text);
    EXPECT_FALSE(player_->isOpen());
    player_->close();
    EXPECT_FALSE(player_->isOpen());
    EXPECT_FALSE(player_->play());
}

QString fileDevice(const QString& rawPath) {
    return ScopedAlsaConfig::fileDevice(rawPath);
}
QString missingCard(const QString&) {
    return ScopedAlsaConfig::missingCard();
}
QString muLawOnlyDevice(const QString&) {
    return ScopedAlsaConfig::muLawOnlyDevice();
}

INSTANTIATE_TEST_SUITE_P(
    OpenErrors, WavePlayerOpenErrorTest,
    ::testing::Values(OpenErrorCase{"MissingFile", Input::MissingFile, fileDevice,
                                    "The file was not found: %1", true},
                      OpenErrorCase{"TextFileNamedWav", Input::TextFile, fileDevice,
                                    "Not a playable wave file: %1 (", false},
                      OpenErrorCase{"NoSoundDevice", Input::Wave, missingCard,
                                    "No sound device available: ", false},
                      OpenErrorCase{"DeviceRefusesEveryFormat", Input::Wave, muLawOnlyDevice,
                                    "The sound device cannot play %1: ", false}),
    [](const ::testing::TestParamInfo<OpenErrorCase>& param) {
        return std::string(param.param.name);
    });

// The alarm's minute must not wait on a pipe or a device where the sound should be: the open
// fails at once, as for a file that is no wave file, and the alarm goes on with its beeps.
class WaveFileIsNotRegular : public NonRegularFileTest {
protected:
    QString oddFileName() const override { return QStringLiteral("Quelbin.wav"); }

    std::unique_ptr<WavePlayer> player_ = CreateAlsaWavePlayer();
};

TEST_P(WaveFileIsNotRegular, FailsTheOpenAtOnce) {
    EXPECT_EQ(OutcomeWithin([&] {
                  try {
                      player_->open(oddFile());
                      return std::string("opened");
                  } catch (const MediaError& error) {
                      return error.text().toStdString();
                  }
              }),
              QStringLiteral("Not a playable wave file: %1 (not a regular file)")
                  .arg(oddFile())
                  .toStdString());
}

INSTANTIATE_TEST_SUITE_P(Each, WaveFileIsNotRegular, testing::ValuesIn(AllNonRegularFiles),
                         NonRegularFileCaseName);

} // namespace
} // namespace platform
