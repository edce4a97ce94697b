/*
 * Shows a reminder box for each line of the events list whose day is today or within the next
 * DaysBefore days. CheckEvents parses each line's date column with the current formats and asks
 * DaysFromToday for a day offset that is never positive. It builds the text from DayPhrase,
 * ArticleFor and the name column. DayPhrase sounds the beep for an event of today, so the beep
 * comes just before that event's box.
 */
#include "events/ReminderCheck.h"

#include "app/AppState.h"
#include "events/EventLayouts.h"
#include "events/UQuelbin3Eventi.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"
#include "util/UUtil.h"

#include <cmath>

namespace {

// From the tenth day on, DayPhrase gives the empty text, so such a reminder starts straight with
// the article.
constexpr unsigned LastDayWithPhrase = 9;

// The event's day in the given year; 29 February becomes 28 February in a common year.
platform::DateValue SameDayIn(int year, const platform::CalendarDate& event) {
    // TryEncodeDate fails only for a day the year lacks; the fallback encodes day - 1, so 29
    // February in a common year becomes 28 February.
    platform::DateValue result = 0;
    if (!platform::TryEncodeDate(year, event.month, event.day, result))
        result = platform::EncodeDate(year, event.month, event.day - 1);
    return result;
}

int WholeDaysBetween(platform::DateValue later, platform::DateValue earlier) {
    // trunc drops the time-of-day fraction, so whole days are counted: 45000.75 and 44998.2 give
    // 2.
    return static_cast<int>(std::trunc(later) - std::trunc(earlier));
}

void ShowReminder(platform::DesktopServices& desktop, const QString& text) {
    desktop.messageDialog(platform::DialogKind::Information, text, {platform::DialogButton::Ok},
                          platform::DialogButton::Ok);
}

} // namespace

int DaysFromToday(platform::DateValue today, platform::DateValue eventDate) {
    const platform::CalendarDate now = platform::DecodeDate(today);
    const platform::CalendarDate event = platform::DecodeDate(eventDate);
    // Example: today 30 December, event on 2 January. This year's 2 January is 362 days back,
    // which is positive, so next year's is used and the result is -3. In MaxYear the next year
    // cannot be encoded, so the positive value comes back and CheckEvents skips the line.
    const int thisYear = WholeDaysBetween(today, SameDayIn(now.year, event));
    if (thisYear <= 0 || now.year == platform::MaxYear)
        return thisYear;
    return WholeDaysBetween(today, SameDayIn(now.year + 1, event));
}

QString DayPhrase(unsigned n, platform::DesktopServices& desktop) {
    switch (n) {
    case 0:
        desktop.beep();
        return QStringLiteral("Oggi ricordati ");
    case 1:
        return QStringLiteral("Domani ricordati ");
    case 2:
        return QStringLiteral("Dopodomani ricordati ");
    default:
        if (n <= LastDayWithPhrase)
            return QStringLiteral("Fra %1 giorni ricordati ").arg(n);
        return {};
    }
}

QString ArticleFor(const QString& typeText) {
    const QString type = TrimLeading(typeText);
    if (type.isEmpty())
        return {};
    QChar first = type.front();
    // Only ASCII lowercase letters are raised, so an accented first letter matches none of the
    // cases below.
    if (first >= QLatin1Char('a') && first <= QLatin1Char('z'))
        first = QChar(first.unicode() - ('a' - 'A'));
    if (first == QLatin1Char('A') || first == QLatin1Char('O'))
        return QStringLiteral("l'") + type;
    if (first == QLatin1Char('C'))
        return QStringLiteral("il ") + type;
    return {};
}

void CheckEvents(AppState& state) {
    platform::DesktopServices& desktop = state.services.desktop;
    const platform::BusyCursor busy(desktop);
    const QDate todayDate = state.services.clock.today();
    const platform::DateValue today =
        platform::EncodeDate(todayDate.year(), todayDate.month(), todayDate.day());
    const platform::FormatSettings& formats = state.services.formats.current();
    EventList& events = state.Eventi->events();
    for (int i = 0; i < events.count(); ++i) {
        const QString line = events.line(i);
        const platform::DateValue eventDate =
            platform::StrToDate(DateColumn(line), formats, todayDate.year());
        const int e = DaysFromToday(today, eventDate);
        // Keeps offsets from 0 down to -DaysBefore: with DaysBefore 3 that is 0, -1, -2 and -3. A
        // positive offset appears only in the MaxYear case.
        if (e < -static_cast<int>(state.DaysBefore) || e > 0)
            continue;
        // -e is the number of days ahead, from 0 to DaysBefore, so the unsigned conversion never
        // wraps.
        const QString text = DayPhrase(static_cast<unsigned>(-e), desktop) +
                             ArticleFor(TrimTrailing(TypeColumn(line))) + QStringLiteral(" di ") +
                             NameColumn(line);
        ShowReminder(desktop, text);
    }
}
