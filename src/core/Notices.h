#pragma once

#include "platform/Notifications.h"

#include <QString>

// What the desktop's notifications say of the alarm and the reminders, and the box of an alarm
// that a jump of the clock passed over. alarmTime is the alarm field's text ("07.30").

// The alarm rings: urgent, so that it stays on screen until the user has seen it.
platform::Notification AlarmNotification(const QString& alarmTime);

// An alarm passed over while the machine slept or the program stood still, too long ago to
// ring now.
platform::Notification MissedAlarmNotification(const QString& alarmTime);
QString MissedAlarmMessage(const QString& alarmTime);

// One reminder of the check at start, with the sentence its box shows.
platform::Notification ReminderNotification(const QString& reminderText);
