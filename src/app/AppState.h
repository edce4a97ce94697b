#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {
class Clock;
class DesktopServices;
class ErrorHandler;
class Formats;
class ProfileService;
class WavePlayer;
} // namespace platform

class TQelTimer;
class TEventi;
class TInputForm;
class TSetup;
class TMurphyForm;
class TinfoForm;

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

// The state that several windows share, and a reference to each window. Everything runs on
// the GUI thread, so nothing here is locked.
struct AppState {
    explicit AppState(const Services& given) : services(given) {}

    Services services;

    // The folder of the data files, ending with "/" (or empty: the working directory).
    QString DataDir;
    // How many days ahead the reminder check warns of an event.
    quint8 DaysBefore = 0;
    // Whether the optional confirmations and error messages are shown.
    bool ShowMessages = false;
    // Row of the event being edited; -1 while a new event is entered.
    qint32 EditIndex = 0;
    // Whether the alarm text typed last converted as a time.
    bool TimeValid = false;
    // The event file whose last load failed, so that the events list does not hold all of
    // it; empty when the last load succeeded. Its next save keeps the old file as a backup.
    QString IncompleteEventFile;

    TQelTimer* QelTimer = nullptr;
    TEventi* Eventi = nullptr;
    TInputForm* InputForm = nullptr;
    TSetup* Setup = nullptr;
    TMurphyForm* MurphyForm = nullptr;
    TinfoForm* infoForm = nullptr;
};
