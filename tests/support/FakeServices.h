#pragma once

#include "core/AppState.h"
#include "platform/ErrorHandler.h"
#include "platform/ProfileService.h"
#include "support/Fakes.h"

#include <QTemporaryDir>

// Fake desktop, notifications, clock, sound and regional settings, and a settings folder of its
// own: what the fixtures of the core and of the windows hand to the program as its services.
struct FakeServices {
    FakeServices()
        : clock(QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))), formats(regional),
          settingsFolder(settingsDir.path()), profile(settingsFolder), errors(desktop) {}

    Services services() {
        return Services{desktop, clock, formats, wavePlayer, profile, errors, notifications};
    }

    fakes::Desktop desktop;
    fakes::Clock clock;
    fakes::RegionalSettings regional;
    platform::Formats formats;
    fakes::WavePlayer wavePlayer;
    QTemporaryDir settingsDir;
    fakes::SettingsFolder settingsFolder;
    platform::ProfileService profile;
    platform::ErrorHandler errors;
    fakes::Notifications notifications;
};
