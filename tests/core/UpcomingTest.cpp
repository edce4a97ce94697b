/*
 * Tests UpcomingLines. Given events, today, a number of days and format settings, it returns one
 * line for each event whose next day and month fall between today and today plus the days, soonest
 * first, with events on the same day kept in list order. Each line starts with day and month. An
 * event at most nine days away gets the reminder sentence, while a later one gets only the type
 * and name. Birthdays add the age reached and anniversaries the years, both counted from the
 * event's year, and no count is shown for a year not yet past.
 */
#include "core/Upcoming.h"
#include "core/EventLayouts.h"
#include "platform/DateValue.h"
#include "platform/RegionalSettings.h"

#include <gtest/gtest.h>

namespace {

// An event as loaded from the file, carrying an encoded DateValue; its date text is only dashes,
// so the lines can only have come from the value.
Event FileEvent(const QString& name, int year, int month, int day, const QString& type) {
    const platform::DateValue date = platform::EncodeDate(year, month, day);
    return Event{name, QStringLiteral("--/--/--"), type, date};
}

// Only the separators are set, which yields the dd/mm that opens each line.
platform::FormatSettings Formats() {
    platform::FormatSettings formats;
    formats.timeSeparator = QLatin1Char('.');
    formats.dateSeparator = QLatin1Char('/');
    return formats;
}

TEST(Upcoming, ListsTheEventsWithinTheDaysSoonestFirst) {
    struct Case {
        const char* title;
        QDate today;
        unsigned days;
        std::vector<Event> events;
        QStringList expected;
    };
    // On 10 June with 3 days, 13 June is in, 14 June is out and 9 June has passed; a 1990 birthday
    // on the 10th makes 36. Across the year end, an anniversary from 2000 on 31 December 2026
    // counts 26 years. With 366 days from 1 March 2026, 28 February 2027 is reached and a 1980
    // birthday makes 47. Years of 2026 or later show no count, and one year reads anno.
    const Case cases[] = {
        {"today and the limit day are in, the day after is out",
         QDate(2026, 6, 10),
         3,
         {FileEvent("Anna", 1980, 6, 13, "Compleanno"),
          FileEvent("Bruno", 1975, 6, 14, "Onomastico"),
          FileEvent("Carla", 1990, 6, 10, "Compleanno"),
          FileEvent("Dino", 1990, 6, 9, "Compleanno")},
         {"10/06  Oggi ricordati il Compleanno di Carla (compie 36 anni)",
          "13/06  Fra 3 giorni ricordati il Compleanno di Anna (compie 46 anni)"}},
        {"across the year end, soonest first",
         QDate(2026, 12, 30),
         5,
         {FileEvent("Gennaio", 2000, 1, 3, "Onomastico"),
          FileEvent("Dicembre", 2000, 12, 31, "Anniversario")},
         {"31/12  Domani ricordati l'Anniversario di Dicembre (26 anni)",
          "03/01  Fra 4 giorni ricordati l'Onomastico di Gennaio"}},
        {"29 February on 28 February of a common year",
         QDate(2027, 2, 27),
         2,
         {FileEvent("Bisesto", 1996, 2, 29, "Compleanno")},
         {"28/02  Domani ricordati il Compleanno di Bisesto (compie 31 anni)"}},
        {"29 February on its own day in a leap year",
         QDate(2028, 2, 27),
         2,
         {FileEvent("Bisesto", 1996, 2, 29, "Compleanno")},
         {"29/02  Dopodomani ricordati il Compleanno di Bisesto (compie 32 anni)"}},
        {"29 February not yet on the 28th of a leap year",
         QDate(2028, 2, 28),
         0,
         {FileEvent("Bisesto", 1996, 2, 29, "Compleanno")},
         {}},
        {"same day keeps the list's order",
         QDate(2026, 3, 1),
         10,
         {FileEvent("Zeta", 1980, 3, 5, "Compleanno"), FileEvent("Alfa", 1980, 3, 2, "Compleanno"),
          FileEvent("Beta", 1980, 3, 5, "Anniversario")},
         {"02/03  Domani ricordati il Compleanno di Alfa (compie 46 anni)",
          "05/03  Fra 4 giorni ricordati il Compleanno di Zeta (compie 46 anni)",
          "05/03  Fra 4 giorni ricordati l'Anniversario di Beta (46 anni)"}},
        {"a whole year ahead reaches yesterday's day, in whole sentences",
         QDate(2026, 3, 1),
         366,
         {FileEvent("Ieri", 1980, 2, 28, "Compleanno"), FileEvent("Nota", 1980, 3, 20, "")},
         {"20/03  Nota", "28/02  Compleanno di Ieri (compie 47 anni)"}},
        {"nine days ahead is a reminder's sentence, ten days a whole sentence of its own",
         QDate(2026, 12, 29),
         20,
         {FileEvent("Maria", 1990, 1, 12, "Compleanno"),
          FileEvent("Nozze d'oro", 1970, 1, 7, "Anniversario"),
          FileEvent("Gennaio", 1990, 1, 8, "Onomastico"),
          FileEvent("Zio Pino, il sarto", 1990, 1, 9, "Ricordarsi"),
          FileEvent("Befana", 1990, 1, 6, "Anniversario")},
         {"06/01  Fra 8 giorni ricordati l'Anniversario di Befana (37 anni)",
          "07/01  Fra 9 giorni ricordati l'Anniversario di Nozze d'oro (57 anni)",
          "08/01  Onomastico di Gennaio", "09/01  Ricordarsi di Zio Pino, il sarto",
          "12/01  Compleanno di Maria (compie 37 anni)"}},
        {"a year that is not yet past counts no years, one year is \"anno\"",
         QDate(2026, 6, 1),
         30,
         {FileEvent("Neonato", 2026, 6, 20, "Compleanno"),
          FileEvent("Primo", 2025, 6, 21, "Compleanno"),
          FileEvent("Nozze", 2025, 6, 22, "Anniversario"),
          FileEvent("Futuro", 2080, 6, 23, "Compleanno")},
         {"20/06  Compleanno di Neonato", "21/06  Compleanno di Primo (compie 1 anno)",
          "22/06  Anniversario di Nozze (1 anno)", "23/06  Compleanno di Futuro"}},
        {"the type counts in any case and with blanks around it",
         QDate(2026, 6, 1),
         0,
         {FileEvent("Anna", 1980, 6, 1, " compleanno "),
          FileEvent("Ugo", 1980, 6, 1, "ANNIVERSARIO")},
         {"01/06  Oggi ricordati il compleanno di Anna (compie 46 anni)",
          "01/06  Oggi ricordati l'ANNIVERSARIO di Ugo (46 anni)"}},
        {"a typed event counts with its date column",
         QDate(2026, 5, 1),
         4,
         {Event{"Nuovo", "03/05/26", "Compleanno", std::nullopt}},
         {"03/05  Dopodomani ricordati il Compleanno di Nuovo"}},
        {"no events", QDate(2026, 5, 1), 366, {}, {}},
    };
    // Each case builds its lines afresh from the same fixed formats.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(UpcomingLines(row.events, row.today, row.days, Formats()), row.expected);
    }
}

} // namespace
