#include "core/Upcoming.h"

#include "core/EventLayouts.h"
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

QString Sentence(unsigned daysAhead, const Event& event) {
    return DayPhrase(daysAhead) + ArticleFor(TrimTrailing(TypeColumn(event))) +
           QStringLiteral(" di ") + TrimTrailing(NameColumn(event));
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
        if (ahead < 0 || static_cast<unsigned>(ahead) > days)
            continue;
        const QString day = DayAndMonth(today + ahead);
        found.push_back(
            {ahead, day + QStringLiteral("  ") + Sentence(static_cast<unsigned>(ahead), event)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Upcoming& left, const Upcoming& right) {
        return left.daysAhead < right.daysAhead;
    });
    QStringList lines;
    for (const Upcoming& upcoming : found)
        lines << upcoming.line;
    return lines;
}
