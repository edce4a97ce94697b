#include "core/Upcoming.h"
#include "core/EventLayouts.h"
#include "platform/DateValue.h"
#include "platform/RegionalSettings.h"

#include <gtest/gtest.h>

namespace {

Event FileEvent(const QString& name, int year, int month, int day, const QString& type) {
    const platform::DateValue date = platform::EncodeDate(year, month, day);
    return Event{name, QStringLiteral("--/--/--"), type, date};
}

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
    const Case cases[] = {
        {"today and the limit day are in, the day after is out",
         QDate(2026, 6, 10),
         3,
         {FileEvent("Anna", 1980, 6, 13, "Compleanno"),
          FileEvent("Bruno", 1975, 6, 14, "Onomastico"),
          FileEvent("Carla", 1990, 6, 10, "Compleanno"),
          FileEvent("Dino", 1990, 6, 9, "Compleanno")},
         {"10/06  Oggi ricordati il Compleanno di Carla",
          "13/06  Fra 3 giorni ricordati il Compleanno di Anna"}},
        {"across the year end, soonest first",
         QDate(2026, 12, 30),
         5,
         {FileEvent("Gennaio", 2000, 1, 3, "Onomastico"),
          FileEvent("Dicembre", 2000, 12, 31, "Anniversario")},
         {"31/12  Domani ricordati l'Anniversario di Dicembre",
          "03/01  Fra 4 giorni ricordati l'Onomastico di Gennaio"}},
        {"29 February on 28 February of a common year",
         QDate(2027, 2, 27),
         2,
         {FileEvent("Bisesto", 1996, 2, 29, "Compleanno")},
         {"28/02  Domani ricordati il Compleanno di Bisesto"}},
        {"29 February on its own day in a leap year",
         QDate(2028, 2, 27),
         2,
         {FileEvent("Bisesto", 1996, 2, 29, "Compleanno")},
         {"29/02  Dopodomani ricordati il Compleanno di Bisesto"}},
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
         {"02/03  Domani ricordati il Compleanno di Alfa",
          "05/03  Fra 4 giorni ricordati il Compleanno di Zeta",
          "05/03  Fra 4 giorni ricordati l'Anniversario di Beta"}},
        {"a whole year ahead reaches yesterday's day, without a day phrase",
         QDate(2026, 3, 1),
         366,
         {FileEvent("Ieri", 1980, 2, 28, "Compleanno"), FileEvent("Nota", 1980, 3, 20, "")},
         {"20/03   di Nota", "28/02  il Compleanno di Ieri"}},
        {"a typed event counts with its date column",
         QDate(2026, 5, 1),
         4,
         {Event{"Nuovo", "03/05/26", "Compleanno", std::nullopt}},
         {"03/05  Dopodomani ricordati il Compleanno di Nuovo"}},
        {"no events", QDate(2026, 5, 1), 366, {}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(UpcomingLines(row.events, row.today, row.days, Formats()), row.expected);
    }
}

} // namespace
