#include "core/Notices.h"

#include "core/TextColumns.h"

platform::Notification AlarmNotification(const QString& alarmTime) {
    return {QStringLiteral("E' Ora !!!"), QStringLiteral("Sveglia delle %1").arg(alarmTime),
            platform::NotificationUrgency::Urgent};
}

platform::Notification MissedAlarmNotification(const QString& alarmTime) {
    return {QStringLiteral("Sveglia persa"),
            QStringLiteral("La sveglia delle %1 non ha suonato.").arg(alarmTime),
            platform::NotificationUrgency::Urgent};
}

QString MissedAlarmMessage(const QString& alarmTime) {
    return QStringLiteral("Sveglia persa delle %1").arg(alarmTime);
}

platform::Notification ReminderNotification(const QString& reminderText) {
    // The box shows the name padded to its column; a notification has no columns to line up.
    return {QStringLiteral("Promemoria"), TrimTrailing(reminderText),
            platform::NotificationUrgency::Normal};
}
