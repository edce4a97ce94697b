#pragma once

#include "core/AppState.h"
#include "core/KeptCalendar.h"
#include "platform/MediaPlayer.h"

#include <memory>

class ProgramEnd;
class StartupRoutine;
class TEventi;
class TInputForm;
class TMurphyForm;
class TQelTimer;
class TSetup;
class TinfoForm;

// The one place that knows every window: creates them in their order, connects the menu items
// to the windows and the windows to each other, and runs the start-up routine and the end.
class Program {
public:
    explicit Program(const Services& services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Sets the application title, creates the windows in their order, connects them and fills
    // the alarm field; the main window is not shown yet.
    void create();
    // Shows the main window and queues its start-up routine, which runs once the caller has
    // started the event loop.
    void showMainWindow();
    // The session asks the program to end: see ProgramEnd::endForSession.
    void endForSession();

    AppState& state() { return state_; }
    // The alarm's sound: the player that rings it.
    platform::MediaPlayer& alarmPlayer() { return alarmPlayer_; }

    TQelTimer* QelTimer() const { return qelTimer_.get(); }
    TEventi* Eventi() const { return eventi_.get(); }
    TInputForm* InputForm() const { return inputForm_.get(); }
    TSetup* Setup() const { return setup_.get(); }
    TMurphyForm* MurphyForm() const { return murphyForm_.get(); }
    TinfoForm* infoForm() const { return infoForm_.get(); }

private:
    void connectMenu();
    void connectWindows();

    // Before the state, whose event store writes it after every save while it is kept.
    const KeptCalendar calendar_;
    AppState state_;
    platform::MediaPlayer alarmPlayer_;
    // Declared in creation order, so they are destroyed in the reverse order.
    std::unique_ptr<TQelTimer> qelTimer_;
    std::unique_ptr<TEventi> eventi_;
    std::unique_ptr<TInputForm> inputForm_;
    std::unique_ptr<TSetup> setup_;
    std::unique_ptr<TMurphyForm> murphyForm_;
    std::unique_ptr<TinfoForm> infoForm_;
    std::unique_ptr<StartupRoutine> startup_;
    std::unique_ptr<ProgramEnd> end_;
};
