#pragma once

#include "app/Program.h"
#include "platform/ErrorHandler.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

// The whole program, its windows created, with fake desktop, clock, sound and regional
// settings. Nothing is shown unless a test shows it.
class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))), formats(regional),
          errors(desktop), program(Services{desktop, clock, formats, wavePlayer, errors}) {
        program.create();
    }

    AppState& state() { return program.state(); }

    fakes::Desktop desktop;
    fakes::Clock clock;
    fakes::RegionalSettings regional;
    platform::Formats formats;
    fakes::WavePlayer wavePlayer;
    platform::ErrorHandler errors;
    Program program;
};
