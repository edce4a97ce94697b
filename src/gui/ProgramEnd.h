#pragma once

struct AppState;
class TEventi;

// How the program ends: by the user (Quit, the main window's close box) or by the session.
// Either way the events that only the program holds are stored first; when the event file
// cannot take them they go to a rescue file, so the program can always be ended without
// losing what was typed.
class ProgramEnd {
public:
    ProgramEnd(AppState& state, TEventi& events);

    // Asked by the main window's close: stores the events, and when that fails asks whether to
    // end all the same, with the events in a rescue file. Gives whether the program may end.
    bool mayEndAfterStoringEvents();
    // The session asks the program to end (logout, shutdown, its terminal gone): the events
    // are stored as far as the disk allows and the program ends, without a box that would
    // keep the session waiting; what went wrong is told on standard error. Also while a box or
    // dialog of the program is open.
    void endForSession();

private:
    // Closes the events window when it is open, else writes the list when it holds changes
    // not yet in the file. Gives whether the events are stored.
    bool storeEvents();
    bool rescueEventsAndTell();
    void storeEventsForSessionEnd();
    void rescueEventsForSessionEnd();

    AppState& state_;
    TEventi& events_;
    // Counts the session's end requests, so that a Quit whose box was open when one came
    // knows that the program is ending already.
    int sessionEnds_ = 0;
    // While Quit tells where the rescued events went: a session end then has nothing to add.
    bool eventsRescued_ = false;
};
