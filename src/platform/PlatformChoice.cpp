/*
 * Decides from environment variables whether to start on the xcb platform, and writes that choice
 * into QT_QPA_PLATFORM.
 */
#include "platform/PlatformChoice.h"

#include <QtGlobal>

namespace platform {

std::optional<QByteArray> ChoosePlatform(const SessionEnvironment& session) {
    // A platform set in the environment or on the command line is left as it is.
    if (!session.qtPlatform.isEmpty() || session.platformArgument)
        return std::nullopt;
    // Only a session that offers both Wayland and an X display gets xcb; otherwise Qt's own choice
    // stands.
    if (session.waylandDisplay.isEmpty() || session.x11Display.isEmpty())
        return std::nullopt;
    return QByteArray("xcb");
}

SessionEnvironment CurrentSession(bool platformArgument) {
    return SessionEnvironment{qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                              qgetenv("DISPLAY"), platformArgument};
}

void ApplyPlatformChoice(bool platformArgument) {
    if (const std::optional<QByteArray> platform = ChoosePlatform(CurrentSession(platformArgument)))
        qputenv("QT_QPA_PLATFORM", *platform);
}

} // namespace platform
