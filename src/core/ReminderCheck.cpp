/*
 * Works out, for each event of the list, how many days remain to its next yearly day, and turns
 * the events within the reminder window into Italian sentences. FindReminders collects them
 * without throwing and keeps whatever stopped it; ShowReminders then shows each one and rethrows
 * that afterwards. DaysFromToday counts against this year's day first and moves to next year's
 * only when this year's is already past. CheckEvents and CheckEventsAtStart take the clock, the
 * DaysBefore setting and the current formats from the shared AppState; they differ only in passing
 * the notifications.
 */
#include "core/ReminderCheck.h"

#include "core/AppState.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/Notices.h"
#include "core/TextColumns.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"

#include <cmath>

namespace {

// The largest n that DayPhrase has words for; from 10 on it gives the empty text, which Upcoming's
// Sentence checks for.
constexpr unsigned LastDayWithPhrase = 9;

// The event's day in the given year; 29 February becomes 28 February in a common year.
platform::DateValue SameDayIn(int year, const platform::CalendarDate& event) {
    // When the month and day make no date in that year (29 February in a common year), the day
    // before is taken.
    platform::DateValue result = 0;
    if (!platform::TryEncodeDate(year, event.month, event.day, result))
        result = platform::EncodeDate(year, event.month, event.day - 1);
    return result;
}

int WholeDaysBetween(platform::DateValue later, platform::DateValue earlier) {
    // std::trunc drops the fractions, so both days count whole: a later of 10.5 and an earlier of
    // 12.0 give 10 - 12 = -2.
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
    // Example: today 17 December 2026 and an event of 5 January give +346 against 5 January 2026,
    // so the count is made again against 5 January 2027 and gives -19; an event of 20 December
    // gives -3 here.
    const int thisYear = WholeDaysBetween(today, SameDayIn(now.year, event));
    // Zero or less means the day is today or still ahead this year; at MaxYear next year is not
    // tried.
    if (thisYear <= 0 || now.year == platform::MaxYear)
        return thisYear;
    return WholeDaysBetween(today, SameDayIn(now.year + 1, event));
}

QString DayPhrase(unsigned n) {
    switch (n) {
    case 0:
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
    // Leading blanks are dropped before the first letter is tested; the caller trims the trailing
    // ones.
    const QString type = TrimLeading(typeText);
    if (type.isEmpty())
        return {};
    QChar first = type.front();
    // Only ASCII letters are folded, so an accented first letter gets no article.
    if (first >= QLatin1Char('a') && first <= QLatin1Char('z'))
        first = QChar(first.unicode() - ('a' - 'A'));
    // "onomastico" gives "l'onomastico" and "Compleanno" gives "il Compleanno"; "Festa" gives the
    // empty text.
    if (first == QLatin1Char('A') || first == QLatin1Char('O'))
        return QStringLiteral("l'") + type;
    if (first == QLatin1Char('C'))
        return QStringLiteral("il ") + type;
    return {};
}

Reminders FindReminders(const EventList& events, const QDate& todayDate, unsigned daysBefore,
                        const platform::FormatSettings& formats) {
    const platform::DateValue today =
        platform::EncodeDate(todayDate.year(), todayDate.month(), todayDate.day());
    Reminders reminders;
    try {
        for (const Event& event : events.events()) {
            const platform::DateValue eventDate = ShownDate(event, formats, todayDate.year());
            const int e = DaysFromToday(today, eventDate);
            // e is 0 today and -n n days ahead, so with daysBefore 3 an e of -3 passes and -4 is
            // skipped.
            if (e < -static_cast<int>(daysBefore) || e > 0)
                continue;
            // With daysBefore above 9, DayPhrase is empty from the tenth day on, so those
            // sentences begin with the article.
            const QString text = DayPhrase(static_cast<unsigned>(-e)) +
                                 ArticleFor(TrimTrailing(TypeColumn(event))) +
                                 QStringLiteral(" di ") + NameColumn(event);
            reminders.found.push_back({text, e == 0});
        }
    } catch (...) {
        reminders.stoppedBy = std::current_exception();
    }
    return reminders;
}

void ShowReminders(platform::DesktopServices& desktop, const Reminders& reminders,
                   platform::Notifications* notifications) {
    // The busy cursor stays for the whole loop, the dialogs included.
    const platform::BusyCursor busy(desktop);
    for (const Reminder& reminder : reminders.found) {
        if (reminder.today)
            desktop.beep();
        if (notifications)
            notifications->notify(ReminderNotification(reminder.text));
        ShowReminder(desktop, reminder.text);
    }
    // Rethrown only after every found reminder has been shown.
    if (reminders.stoppedBy)
        std::rethrow_exception(reminders.stoppedBy);
}

namespace {

Reminders TodaysReminders(const AppState& state) {
    return FindReminders(state.events.list(), state.services.clock.today(),
                         state.inForce.DaysBefore, state.services.formats.current());
}

} // namespace

void CheckEvents(AppState& state) {
    ShowReminders(state.services.desktop, TodaysReminders(state));
}

void CheckEventsAtStart(AppState& state) {
    ShowReminders(state.services.desktop, TodaysReminders(state), &state.services.notifications);
}
