#pragma once

#include "gui/Program.h"
#include "support/FakeServices.h"

#include <gtest/gtest.h>

// The whole program, its windows created, on fake services. Nothing is shown unless a test
// shows it.
class ProgramFixture : public ::testing::Test, public FakeServices {
protected:
    ProgramFixture() : program(services()) { program.create(); }

    AppState& state() { return program.state(); }

    Program program;
};
