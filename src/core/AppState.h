#pragma once

#include "core/EventList.h"
#include "core/Options.h"
#include "core/OptionsInForce.h"
#include "platform/AtomicFile.h"

#include <QString>

#include <optional>

namespace platform {
class Clock;
class DesktopServices;
class ErrorHandler;
class Formats;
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
};

// An event file as it stood when the events list last agreed with it.
struct ListedFile {
    QString path;
    platform::FileIdentity identity;
};

// What the windows share: the services, the options in force and the events. No window is
// reachable from here; the program connects its windows to each other. Everything runs on the
// GUI thread, so nothing here is locked.
struct AppState {
    explicit AppState(const Services& given) : services(given), options(given.profile) {}

    Services services;
    // The options of the settings file, read from it at each use.
    Options options;

    // The options the program goes by until they are next taken or stored.
    OptionsInForce inForce;
    // The event file whose events the list holds, as the file stood when it was last loaded
    // whole or saved; nothing while the list holds no file's events (nothing loaded yet, or
    // the last load failed). A save over a file in any other state keeps it as a backup.
    std::optional<ListedFile> ListedEventFile;
    // The events, which the events window shows and the editor changes.
    EventList Events;
};
