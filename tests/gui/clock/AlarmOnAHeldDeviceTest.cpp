/*
 * Runs the whole program with the ALSA wave player while a held sound card refuses playback, and
 * checks that the alarm tick neither blocks nor loses its order. The alarm should restore the
 * window, report the device error, beep five times and then show the alarm box.
 */
#include "core/AppState.h"
#include "desktop/SoundModule.h"
#include "gui/Program.h"
#include "gui/clock/ClockWindow.h"
#include "platform/ErrorHandler.h"
#include "platform/ProfileService.h"
#include "platform/WavePlayer.h"
#include "support/Fakes.h"
#include "support/HeldSoundCard.h"
#include "support/ScopedAlsaConfig.h"
#include "support/WaveTestFiles.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace {

// The whole program with the real wave player, at the alarm, while another program holds the
// sound card: the alarm goes on at once with the device's reason and the beeps.
class AlarmOnAHeldDevice : public ::testing::Test {
protected:
    // The clock starts one second before 07.30, so a single tick reaches the alarm's second zero.
    // The initializers use members in their declaration order: settingsDir before settingsFolder,
    // and the wave player before program.
    AlarmOnAHeldDevice()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(7, 29, 59))), formats(regional),
          settingsFolder(settingsDir.path()), profile(settingsFolder), errors(desktop),
          program(Services{desktop, clock, formats, *wavePlayer, profile, errors, notifications}) {
        program.create();
    }

    fakes::Desktop desktop;
    fakes::Clock clock;
    fakes::RegionalSettings regional;
    platform::Formats formats;
    std::unique_ptr<platform::WavePlayer> wavePlayer = platform::CreateAlsaWavePlayer();
    QTemporaryDir settingsDir;
    fakes::SettingsFolder settingsFolder;
    platform::ProfileService profile;
    platform::ErrorHandler errors;
    fakes::Notifications notifications;
    Program program;
};

TEST_F(AlarmOnAHeldDevice, TheErrorAndTheBeepsComeAtOnceThenTheAlarmBox) {
    // Skipped with the reason when this machine has no sound card the holder can hold.
    if (const QString why = fakes::HeldSoundCard::whyUnavailable(); !why.isEmpty())
        GTEST_SKIP() << "no sound card to hold here: " << why.toStdString();
    QTemporaryDir dataDir;
    const QString chime = dataDir.filePath(QStringLiteral("Quelbin.wav"));
    // A mono 16-bit PCM wave of 800 samples at 8000 Hz lasts a tenth of a second.
    platform::test::writeWave(chime, SF_FORMAT_PCM_16, 1, 8000, std::vector<short>(800, 1000));
    platform::test::ScopedAlsaConfig config(dataDir.path(), fakes::HeldSoundCard::playbackDevice(),
                                            fakes::HeldSoundCard::openAsAskedSetting());
    fakes::HeldSoundCard card;
    ASSERT_EQ(card.failure(), QString());
    AppState& state = program.state();
    state.inForce.DataDir = dataDir.path() + QLatin1Char('/');
    state.inForce.ShowMessages = true;
    program.QelTimer()->TimeField->setText(QStringLiteral("07.30"));

    // The tick runs here, on the GUI thread; should it wait for the device, the holder gives
    // up after a while so that the test can tell.
    std::promise<void> tickDone;
    // If the tick has not finished within five seconds, the holder makes the opens that are
    // waiting fail, so a blocked tick ends and shows up in the time check.
    auto watchdog = std::async(std::launch::async, [&card, done = tickDone.get_future()] {
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            card.failWaitingOpens();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    clock.current = clock.current.addSecs(1);
    program.QelTimer()->Timer1Timer();
    const qint64 tickMilliseconds = elapsed.elapsed();
    tickDone.set_value();
    watchdog.get();

    EXPECT_LT(tickMilliseconds, 2000) << "the alarm waited for the program holding the device";
    QStringList expected{"restore", "message"};
    for (int beep = 0; beep < 5; ++beep)
        expected << "beep"
                 << "pause";
    expected << "dialog";
    EXPECT_EQ(desktop.whats(), expected);
    EXPECT_EQ(desktop.textsOf("message"),
              QStringList{QStringLiteral("Media error : No sound device available: ") +
                          QString::fromLocal8Bit(std::strerror(EBUSY))});
    EXPECT_EQ(desktop.textsOf("dialog"), QStringList{"E' Ora !!!"});
    EXPECT_EQ(card.failure(), QString());
}

} // namespace
