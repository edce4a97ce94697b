/*
 * Once an error handler is set, each event is dispatched inside it; until then, Qt dispatches
 * directly.
 */
#include "desktop/GuardedApplication.h"

#include "platform/ErrorHandler.h"

namespace platform {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    if (!errors_)
        return QApplication::notify(receiver, event);
    bool handled = false;
    errors_->run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace platform
