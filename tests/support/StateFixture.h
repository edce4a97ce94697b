#pragma once

#include "core/AppState.h"
#include "platform/RegionalSettings.h"
#include "support/FakeServices.h"

#include <gtest/gtest.h>

// The state the windows share, without any window, on fake services.
class StateFixture : public ::testing::Test, public FakeServices {
protected:
    StateFixture() : appState(services()) {
        // The separators the main window sets as it is created, which the event lines use.
        platform::UseProgramSeparators(formats.current());
    }

    AppState& state() { return appState; }

    AppState appState;
};
