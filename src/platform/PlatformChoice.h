#pragma once

#include <QByteArray>

#include <optional>

namespace platform {

// What the start of the program knows about the desktop session it runs in.
struct SessionEnvironment {
    QByteArray qtPlatform;         // QT_QPA_PLATFORM
    QByteArray waylandDisplay;     // WAYLAND_DISPLAY
    QByteArray x11Display;         // DISPLAY
    bool platformArgument = false; // -platform on the command line
};

// The windowing platform to start on, or nullopt to leave Qt's own choice alone. On Wayland a
// program cannot bring its own minimised window back, which the alarm must do; where the
// session also offers XWayland, the program runs there. A platform the user chose wins.
std::optional<QByteArray> ChoosePlatform(const SessionEnvironment& session);

// The session as the process's environment describes it.
SessionEnvironment CurrentSession(bool platformArgument);

// Sets QT_QPA_PLATFORM where ChoosePlatform asks for it; before the application object exists.
void ApplyPlatformChoice(bool platformArgument);

} // namespace platform
