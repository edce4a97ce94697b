#pragma once

#include "platform/DateValue.h"

#include <QString>

struct AppState;

namespace platform {
class DesktopServices;
}

// Shows one reminder for every event of the events list whose day falls today or within the
// next DaysBefore days, in list order. Throws the ConvertError of a date column that does not
// parse; the reminders of the lines before it have been shown by then.
void CheckEvents(AppState& state);

// Today minus the event's next day with the event's month and day: 0 today, -1 tomorrow, -n in
// n days. A day already passed this year counts to the same day next year, so that events of
// early January are announced in late December. 29 February counts as 28 February in years
// that have no 29th. Never positive.
int DaysFromToday(platform::DateValue today, platform::DateValue eventDate);

// The opening words of a reminder n days ahead; for today it sounds the beep first.
QString DayPhrase(unsigned n, platform::DesktopServices& desktop);

// The Italian article and the type ("il Compleanno", "l'Onomastico"), or the empty text when the
// type takes none.
QString ArticleFor(const QString& typeText);
