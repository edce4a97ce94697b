#pragma once

#include "core/AppState.h"
#include "platform/ErrorHandler.h"
#include "platform/ProfileService.h"
#include "support/Fakes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The state the windows share, without any window: fake desktop, clock, sound and regional
// settings, and a settings folder of its own.
class StateFixture : public ::testing::Test {
protected:
    StateFixture()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))), formats(regional),
          settingsFolder(settingsDir.path()), profile(settingsFolder), errors(desktop),
          appState(Services{desktop, clock, formats, wavePlayer, profile, errors}) {
        // The separators the main window sets as it is created, which the event lines use.
        formats.current().timeSeparator = QLatin1Char('.');
        formats.current().dateSeparator = QLatin1Char('/');
    }

    AppState& state() { return appState; }

    fakes::Desktop desktop;
    fakes::Clock clock;
    fakes::RegionalSettings regional;
    platform::Formats formats;
    fakes::WavePlayer wavePlayer;
    QTemporaryDir settingsDir;
    fakes::SettingsFolder settingsFolder;
    platform::ProfileService profile;
    platform::ErrorHandler errors;
    AppState appState;
};
