#pragma once

#include "core/EventStore.h"
#include "core/Options.h"
#include "core/OptionsInForce.h"

#include <QString>

namespace platform {
class Clock;
class DesktopServices;
class ErrorHandler;
class Formats;
class Notifications;
class ProfileService;
class WavePlayer;
} // namespace platform

// What the program needs from its surroundings. The program passes the real services, tests
// pass fakes.
struct Services {
    platform::DesktopServices& desktop;
    platform::Clock& clock;
    platform::Formats& formats;
    platform::WavePlayer& wavePlayer;
    platform::ProfileService& profile;
    platform::ErrorHandler& errors;
    platform::Notifications& notifications;
};

// What the windows share: the services, the options in force and the events. No window is
// reachable from here; the program connects its windows to each other. Everything runs on the
// GUI thread, so nothing here is locked.
struct AppState {
    explicit AppState(const Services& given)
        : services(given), options(given.profile), events(given.formats, given.clock) {}

    Services services;
    // The options of the settings file, read from it at each use.
    Options options;

    // The options the program goes by until they are next taken or stored.
    OptionsInForce inForce;
    // The events, which the events window shows and changes, and their event file's rules.
    EventStore events;
};
