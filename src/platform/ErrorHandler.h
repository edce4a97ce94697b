#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace platform {

class DesktopServices;

// The message of an error as the error box shows it, without the final ".".
QString MessageOf(std::exception_ptr error);

// The one place where an error that no handler caught ends up: its message, with "."
// appended, in the error box. Every handler that Qt calls runs through run() or guarded(),
// so no exception ever crosses Qt's event loop.
class ErrorHandler {
public:
    explicit ErrorHandler(DesktopServices& desktop) : desktop_(desktop) {}

    void handle(std::exception_ptr error) noexcept;

    template <class Action> void run(Action&& action) noexcept {
        try {
            std::forward<Action>(action)();
        } catch (...) {
            handle(std::current_exception());
        }
    }

    // Wraps a handler without arguments for connecting to a Qt signal.
    template <class Handler> auto guarded(Handler handler) {
        return [this, handler = std::move(handler)] { run(handler); };
    }

private:
    DesktopServices& desktop_;
};

} // namespace platform
