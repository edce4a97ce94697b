#pragma once

#include "platform/Notifications.h"

namespace platform {

// The desktop's notifications through the freedesktop.org notification service on the session
// bus, which every common desktop runs (or starts when asked). The call is sent without waiting
// for an answer, so a slow or missing service never holds up the alarm; without a session bus,
// or without a service, nothing is shown and nothing is said.
class DesktopNotifications final : public Notifications {
public:
    void notify(const Notification& notification) override;
};

} // namespace platform
