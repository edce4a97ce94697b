#pragma once

#include "core/EventList.h"

#include <QDate>
#include <QStringList>

#include <vector>

namespace platform {
struct FormatSettings;
}

// The greatest number of days ahead a listing of upcoming events may look: a whole leap year.
inline constexpr unsigned MaxUpcomingDays = 366;

// One line per event whose next day falls from today to days ahead, soonest first, events of
// the same day in list order: the day as dd/mm, two blanks, and the sentence of the reminder
// check with the name's trailing blanks removed (ten days or more ahead, where the reminders
// have no sentence, the type, " di " and the name: "Compleanno di Maria"), followed by the
// age or the years where the year is known (YearsNote). The day counts as the reminder check counts
// it (DaysFromToday): a day passed this year is next year's, 29 February is 28 February in a
// common year. An event read from the file counts with the file's date, any other with its
// date column. Throws the ConvertError of a date column that does not parse.
QStringList UpcomingLines(const std::vector<Event>& events, const QDate& today, unsigned days,
                          const platform::FormatSettings& formats);
