#include "desktop/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

// The urgency levels of the notification service: low, normal, critical.
constexpr uchar NormalUrgency = 1;
constexpr uchar CriticalUrgency = 2;
// Expiry in milliseconds: the server's own choice, or never.
constexpr int ServerChoosesExpiry = -1;
constexpr int NeverExpires = 0;

QDBusMessage NotifyCall(const Notification& notification) {
    const bool urgent = notification.urgency == NotificationUrgency::Urgent;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue<uchar>(urgent ? CriticalUrgency : NormalUrgency));
    // Lets the desktop show the program's name and icon from its menu entry.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quelbin"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Quelbin") << uint{0} << QStringLiteral("quelbin")
         << notification.summary << notification.body << QStringList() << hints
         << (urgent ? NeverExpires : ServerChoosesExpiry);
    return call;
}

} // namespace

void DesktopNotifications::notify(const Notification& notification) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The answer (the notification's id, or the error of a bus without the service) is of no
    // use: nothing is waited for.
    bus.send(NotifyCall(notification));
}

} // namespace platform
