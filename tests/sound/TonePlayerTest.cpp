/*
 * Plays the ALSA tone player into a redefined default device and measures what arrives there. The
 * capture device's file name holds the rate, channel count and sample format that were set, so
 * captured() can read both the format and the samples of the single tone written. Captured
 * measures the first channel's length, loudness, pitch and end levels, and each must fall in the
 * range of a short audible beep. Other tests check that playTone reports whether a device took the
 * tone, and that a device held by another program is refused at once rather than waited for.
 */
#include "platform/TonePlayer.h"

#include "desktop/SoundModule.h"
#include "support/HeldSoundCard.h"
#include "support/ScopedAlsaConfig.h"
#include "support/WaveTestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <vector>

// As in the wave player's tests, ALSA's "default" device is redefined as the file plugin over
// the null device; the file's name tells the rate, channels and sample format of the tone.

namespace platform {
namespace {

using test::fileContents;
using test::ScopedAlsaConfig;

// Holds only the first channel of the captured tone, so the measures below read it as mono.
struct Captured {
    int rate = 0;
    int channels = 0;
    QString format;
    std::vector<short> samples; // the first channel

    // Frames divided by rate: 4000 samples at 8000 Hz make 0.5 seconds.
    double seconds() const { return static_cast<double>(samples.size()) / rate; }
    int peak() const {
        int peak = 0;
        for (short sample : samples)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        return peak;
    }
    // Counted from the rising zero crossings.
    double pitchHertz() const {
        // Each rising crossing starts one period, so rises per second give the frequency; 440
        // rises in one second read as 440 Hz, give or take one at the ends.
        int rises = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            if (samples[i - 1] < 0 && samples[i] >= 0)
                ++rises;
        }
        return rises / seconds();
    }
};

class TonePlayerTest : public ::testing::Test {
protected:
    QString captureDevice() const {
        // The pattern in captured() reads the placeholders back from the file name the plugin
        // writes.
        return ScopedAlsaConfig::fileDevice(dir_.filePath(QStringLiteral("tone-%r-%c-%f.raw")));
    }

    // The one tone captured, or nothing when there is not exactly one.
    std::optional<Captured> captured() const {
        const QStringList names = QDir(dir_.path()).entryList({QStringLiteral("tone-*.raw")});
        // No file, or more than one, fails the test, since the measures need exactly one tone.
        if (names.size() != 1) {
            ADD_FAILURE() << "captured files: " << names.join(' ').toStdString();
            return std::nullopt;
        }
        static const QRegularExpression pattern(QStringLiteral(R"(^tone-(\d+)-(\d+)-(\w+)\.raw$)"));
        const QRegularExpressionMatch match = pattern.match(names.first());
        if (!match.hasMatch()) {
            ADD_FAILURE() << "unexpected name " << names.first().toStdString();
            return std::nullopt;
        }
        Captured tone;
        tone.rate = match.captured(1).toInt();
        tone.channels = match.captured(2).toInt();
        tone.format = match.captured(3);
        const QByteArray bytes = fileContents(dir_.filePath(names.first()));
        const auto* samples = reinterpret_cast<const short*>(bytes.constData());
        const auto count = static_cast<std::size_t>(bytes.size()) / sizeof(short);
        // Frames are interleaved, so stepping by the channel count keeps the first sample of each;
        // 2 channels and 8 shorts give 4 samples. A channel count of zero stops the loop at once.
        for (std::size_t i = 0; tone.channels > 0 && i < count;
             i += static_cast<std::size_t>(tone.channels))
            tone.samples.push_back(samples[i]);
        return tone;
    }

    QTemporaryDir dir_;
    std::unique_ptr<TonePlayer> tone_ = CreateAlsaTonePlayer();
};

TEST_F(TonePlayerTest, ASingleShortAudibleToneReachesTheDefaultDevice) {
    ScopedAlsaConfig config(dir_.path(), captureDevice());

    EXPECT_TRUE(tone_->playTone());

    const std::optional<Captured> tone = captured();
    ASSERT_TRUE(tone);
    // The format is checked first, because the samples were read as shorts.
    ASSERT_EQ(tone->format, "S16_LE");
    ASSERT_FALSE(tone->samples.empty());
    EXPECT_GE(tone->seconds(), 0.05);
    EXPECT_LE(tone->seconds(), 0.5);
    // At least a tenth of full scale, that is 3276.
    EXPECT_GT(tone->peak(), 32768 / 10) << "too quiet to hear";
    EXPECT_GE(tone->pitchHertz(), 300.0);
    EXPECT_LE(tone->pitchHertz(), 3000.0);
    // A tone that starts or stops at full swing clicks in the speaker.
    EXPECT_LT(std::abs(tone->samples.front()), tone->peak() / 20);
    EXPECT_LT(std::abs(tone->samples.back()), tone->peak() / 20);
}

// The caller rings the desktop's bell instead when, and only when, the tone found no device.
TEST_F(TonePlayerTest, SaysWhetherADeviceTookTheTone) {
    struct Case {
        const char* name;
        QString device;
        // What playTone must return for this device.
        bool taken;
    };
    const Case cases[] = {
        {"no sound card", ScopedAlsaConfig::missingCard(), false},
        {"a device that takes no 16-bit samples", ScopedAlsaConfig::muLawOnlyDevice(), false},
        {"a device that fails while playing",
         ScopedAlsaConfig::fileDevice(QStringLiteral("/dev/full")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAlsaConfig config(dir_.path(), c.device);
        EXPECT_EQ(tone_->playTone(), c.taken);
    }
}

TEST_F(TonePlayerTest, ADeviceThatAnotherProgramHoldsGivesNoToneAtOnce) {
    if (const QString why = fakes::HeldSoundCard::whyUnavailable(); !why.isEmpty())
        GTEST_SKIP() << "no sound card to hold here: " << why.toStdString();
    ScopedAlsaConfig config(dir_.path(), fakes::HeldSoundCard::playbackDevice(),
                            fakes::HeldSoundCard::openAsAskedSetting());
    fakes::HeldSoundCard card;
    ASSERT_EQ(card.failure(), QString());

    // Played on a thread of its own, so an open that blocks is noticed after five seconds instead
    // of hanging the test.
    auto playing = std::async(std::launch::async, [this] { return tone_->playTone(); });
    const bool answered = playing.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered)
        card.failWaitingOpens();

    EXPECT_TRUE(answered) << "the beep waited for the program that holds the device";
    EXPECT_FALSE(playing.get());
    // Exactly one refused open: the player tried the held device once and did not try again.
    EXPECT_EQ(card.refusedOpens(), 1);
    EXPECT_EQ(card.failure(), QString());
}

} // namespace
} // namespace platform
