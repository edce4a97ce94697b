#pragma once

#include <QString>

struct AppState;
class TMurphyForm;
class TQelTimer;
class TSetup;

// What the program does once, when its main window first shows: the settings, the data
// directory (asked for in the setup dialog when it holds no valid event file), the clock, the
// Murphy window, the events and the reminder check at start.
class StartupRoutine {
public:
    StartupRoutine(AppState& state, TQelTimer& clock, TSetup& setup, TMurphyForm& murphy);

    void run();

private:
    void checkEventsAtStart();
    void checkEventsAfterFailedStartCheck();
    QString todayText() const;

    AppState& state_;
    TQelTimer& clock_;
    TSetup& setup_;
    TMurphyForm& murphy_;
};
