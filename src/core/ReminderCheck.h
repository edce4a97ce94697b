#pragma once

#include "platform/DateValue.h"

#include <QDate>
#include <QString>

#include <exception>
#include <vector>

class EventList;
struct AppState;

namespace platform {
class DesktopServices;
class Notifications;
struct FormatSettings;
} // namespace platform

// One reminder of an event: the sentence shown, and whether the event falls today, which
// sounds the beep before the sentence shows.
struct Reminder {
    QString text;
    bool today = false;

    bool operator==(const Reminder&) const = default;
};

// The reminders of a check, in list order.
struct Reminders {
    std::vector<Reminder> found;
    // The ConvertError of a date column that does not parse, which ended the check there; the
    // reminders of the lines before it are found all the same.
    std::exception_ptr stoppedBy;
};

// A reminder for every event whose day falls today or within the next daysBefore days.
// Never throws.
Reminders FindReminders(const EventList& events, const QDate& today, unsigned daysBefore,
                        const platform::FormatSettings& formats);

// Shows the reminders one box each, the beep first for today's, under the busy cursor, each
// also sent as a desktop notification as its box opens when notifications are given; then
// throws what stopped the check, if anything did.
void ShowReminders(platform::DesktopServices& desktop, const Reminders& reminders,
                   platform::Notifications* notifications = nullptr);

// Finds the reminders of the events list for the clock's today and shows them.
void CheckEvents(AppState& state);
// The same at the program's start, each reminder also a desktop notification: the boxes of a
// program started with the session may open behind other windows.
void CheckEventsAtStart(AppState& state);

// Today minus the event's next day with the event's month and day: 0 today, -1 tomorrow, -n in
// n days. A day already passed this year counts to the same day next year, so that events of
// early January are announced in late December. 29 February counts as 28 February in years
// that have no 29th. Never positive.
int DaysFromToday(platform::DateValue today, platform::DateValue eventDate);

// The opening words of a reminder n days ahead.
QString DayPhrase(unsigned n);

// The Italian article and the type ("il Compleanno", "l'Onomastico"), or the empty text when the
// type takes none.
QString ArticleFor(const QString& typeText);
