#pragma once

#include "app/AppState.h"

#include <memory>

// The program's start sequence and the lifetime of its six windows.
class Program {
public:
    explicit Program(const Services& services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Sets the application title, creates the windows in their order and fills the alarm
    // field; the main window is not shown yet.
    void create();
    // Shows the main window and queues its start-up routine, which runs once the caller has
    // started the event loop.
    void show();

    AppState& state() { return state_; }

private:
    AppState state_;
    // Declared in creation order, so they are destroyed in the reverse order.
    std::unique_ptr<TQelTimer> qelTimer_;
    std::unique_ptr<TEventi> eventi_;
    std::unique_ptr<TInputForm> inputForm_;
    std::unique_ptr<TSetup> setup_;
    std::unique_ptr<TMurphyForm> murphyForm_;
    std::unique_ptr<TinfoForm> infoForm_;
};
