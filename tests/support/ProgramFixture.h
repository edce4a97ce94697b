#pragma once

#include "app/Program.h"
#include "platform/ErrorHandler.h"
#include "platform/ProfileService.h"
#include "support/Fakes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The whole program, its windows created, with fake desktop, clock, sound and regional
// settings, and a settings folder of its own. Nothing is shown unless a test shows it.
class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))), formats(regional),
          settingsFolder(settingsDir.path()), profile(settingsFolder), errors(desktop),
          program(Services{desktop, clock, formats, wavePlayer, profile, errors}) {
        program.create();
    }

    AppState& state() { return program.state(); }

    fakes::Desktop desktop;
    fakes::Clock clock;
    fakes::RegionalSettings regional;
    platform::Formats formats;
    fakes::WavePlayer wavePlayer;
    QTemporaryDir settingsDir;
    fakes::SettingsFolder settingsFolder;
    platform::ProfileService profile;
    platform::ErrorHandler errors;
    Program program;
};
