#pragma once

#include <QString>

namespace platform {

// How a notification asks for attention: a normal one goes away on its own, as the desktop
// decides; an urgent one stays until the user dismisses it.
enum class NotificationUrgency { Normal, Urgent };

struct Notification {
    QString summary;
    QString body;
    NotificationUrgency urgency = NotificationUrgency::Normal;

    bool operator==(const Notification&) const = default;
};

// The desktop's notifications, beside the program's own boxes: what the program tells also
// reaches a user whose screen shows another program. Sending never waits for the desktop and
// never fails; where the desktop shows no notifications, nothing happens.
class Notifications {
public:
    virtual ~Notifications() = default;
    virtual void notify(const Notification& notification) = 0;
};

} // namespace platform
