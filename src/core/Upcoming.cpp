/*
 * Lists the events whose next yearly day falls within a given number of days, soonest first. Each
 * event's distance comes from DaysFromToday, as in the reminder check. Its line joins dd/mm, the
 * reminder sentence and YearsNote for that day's year, and a stable sort by days ahead keeps list
 * order within a day.
 */
#include "core/Upcoming.h"

#include "core/EventLayouts.h"
#include "core/EventYears.h"
#include "core/ReminderCheck.h"
#include "core/TextColumns.h"
#include "platform/DateValue.h"
#include "platform/TextConversions.h"

#include <algorithm>

namespace {

struct Upcoming {
    int daysAhead = 0;
    QString line;
};

QString DayAndMonth(platform::DateValue day) {
    const platform::CalendarDate date = platform::DecodeDate(day);
    return QStringLiteral("%1/%2")
        .arg(date.day, 2, 10, QLatin1Char('0'))
        .arg(date.month, 2, 10, QLatin1Char('0'));
}

// Ten days or more ahead the reminders have no opening words, so the line names the type
// itself: "Compleanno di Maria", or the name alone for an event without a type.
QString Sentence(unsigned daysAhead, const Event& event) {
    // The name column's trailing padding is removed in both branches below.
    const QString name = TrimTrailing(NameColumn(event));
    const QString phrase = DayPhrase(daysAhead);
    // DayPhrase has words only up to 9 days ahead.
    if (!phrase.isEmpty())
        return phrase + ArticleFor(TrimTrailing(TypeColumn(event))) + QStringLiteral(" di ") + name;
    const QString type = TrimText(TypeColumn(event));
    if (type.isEmpty())
        return TrimLeading(name);
    return type + QStringLiteral(" di ") + TrimLeading(name);
}

} // namespace

QStringList UpcomingLines(const std::vector<Event>& events, const QDate& todayDate, unsigned days,
                          const platform::FormatSettings& formats) {
    const platform::DateValue today =
        platform::EncodeDate(todayDate.year(), todayDate.month(), todayDate.day());
    std::vector<Upcoming> found;
    for (const Event& event : events) {
        const int fromToday = DaysFromToday(today, EventDate(event, formats, todayDate.year()));
        const int ahead = -fromToday;
        // Keeps 0 to days ahead: with days 7, a day 7 ahead stays and one 8 ahead is dropped.
        if (ahead < 0 || static_cast<unsigned>(ahead) > days)
            continue;
        // The year of this day goes to YearsNote, so a check on 28 December for an event of 3
        // January counts the years to next year's 3 January.
        const platform::DateValue day = today + ahead;
        found.push_back({ahead, DayAndMonth(day) + QStringLiteral("  ") +
                                    Sentence(static_cast<unsigned>(ahead), event) +
                                    YearsNote(event, platform::DecodeDate(day).year)});
    }
    // stable_sort keeps events of the same day in the order of the list.
    std::stable_sort(found.begin(), found.end(), [](const Upcoming& left, const Upcoming& right) {
        return left.daysAhead < right.daysAhead;
    });
    QStringList lines;
    for (const Upcoming& upcoming : found)
        lines << upcoming.line;
    return lines;
}
