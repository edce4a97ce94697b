/*
 * Tests for the calendar export, run through CalendarBytes with one fixed UTC stamp and the
 * default format settings. Each event export is unfolded and cut down to the property lines
 * between BEGIN:VEVENT and END:VEVENT, and single properties are picked by their name prefix for
 * comparison. The cases cover yearly all-day recurrence, the rule for 29 February, later years
 * moved back by whole centuries, descriptions, end dates, the local year in another time zone,
 * control characters, UID stability, the calendar frame, escaping, and folding at 75 octets.
 */
#include "core/CalendarExport.h"
#include "core/EventLayouts.h"
#include "platform/DateValue.h"
#include "platform/RegionalSettings.h"
#include "support/SavedEnvironmentVariable.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// An event as a loaded file gives it: its day comes from the encoded date, and its date column
// holds only dashes, so no date can be read from it. This differs from the events built with
// std::nullopt below, whose day must come from the column text.
Event FileEvent(const QString& name, int year, int month, int day, const QString& type) {
    return Event{name, QStringLiteral("--/--/--"), type, platform::EncodeDate(year, month, day)};
}

// The export time that every case shares. It shows up as DTSTAMP:20261217T103005Z and makes 2026
// the export year, against which later years are moved back.
const QDateTime Stamp(QDate(2026, 12, 17), QTime(10, 30, 5), QTimeZone::utc());

QString Export(const std::vector<Event>& events) {
    // Default FormatSettings, so any date column is read in the default layout.
    return QString::fromUtf8(CalendarBytes(events, Stamp, platform::FormatSettings()));
}

// The properties of the only event of an export, unfolded, each "NAME;PARAMS:VALUE".
QStringList EventLines(const Event& event) {
    // Exporting a one-element vector means the first VEVENT found below is the event asked for.
    QString text = Export({event});
    // A CRLF followed by a blank marks a folded continuation, so removing those three characters
    // rejoins long properties before the text is split into lines.
    text.replace(QStringLiteral("\r\n "), QString());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // indexOf finds only the first BEGIN:VEVENT. With several events, only the first event's lines
    // would be returned.
    const qsizetype begin = lines.indexOf(QStringLiteral("BEGIN:VEVENT"));
    const qsizetype end = lines.indexOf(QStringLiteral("END:VEVENT"));
    return lines.mid(begin + 1, end - begin - 1);
}

// Matches by prefix, so the first property whose name starts with the given text wins. It returns
// an empty string when there is none, which the description cases use for "no DESCRIPTION".
QString Property(const QStringList& lines, const QString& name) {
    for (const QString& line : lines)
        if (line.startsWith(name))
            return line;
    return {};
}

// The day after the date at the end of a DTSTART line, as DTEND writes it.
QString NextDay(const QString& start) {
    // The last eight characters are the yyyyMMdd date after "VALUE=DATE:".
    const QDate date = QDate::fromString(start.right(8), QStringLiteral("yyyyMMdd"));
    // For example, 19960229 gives 19960301 and 19801231 gives 19810101, so an all-day event ends
    // on the following day.
    return date.addDays(1).toString(QStringLiteral("yyyyMMdd"));
}

TEST(CalendarExport, WritesEachEventAsAYearlyAllDayEvent) {
    struct Case {
        const char* title;
        Event event;
        QString start;
        QString rule;
        QString summary;
    };
    // A year later than the export year moves back by whole centuries until it is no later than
    // 2026: 2080 gives 1980, 2280 gives 1980 after three steps, and 2126 gives 2026 because the
    // export year itself is allowed. 29 February recurs on the last day of February. A typed
    // summary reads "type di name", trimmed and escaped, and year 800 keeps four digits.
    const Case cases[] = {
        {"birthday on its own date", FileEvent("Maria", 1980, 5, 3, "Compleanno"),
         "DTSTART;VALUE=DATE:19800503", "RRULE:FREQ=YEARLY", "SUMMARY:Compleanno di Maria"},
        {"29 February on the last day of February", FileEvent("Bisesto", 1996, 2, 29, "Compleanno"),
         "DTSTART;VALUE=DATE:19960229", "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1",
         "SUMMARY:Compleanno di Bisesto"},
        {"29 March repeats on its own day", FileEvent("Marzo", 1996, 3, 29, "Compleanno"),
         "DTSTART;VALUE=DATE:19960329", "RRULE:FREQ=YEARLY", "SUMMARY:Compleanno di Marzo"},
        {"a date after the export starts a century earlier",
         FileEvent("Futuro", 2080, 7, 1, "Anniversario"), "DTSTART;VALUE=DATE:19800701",
         "RRULE:FREQ=YEARLY", "SUMMARY:Anniversario di Futuro"},
        {"a later 29 February starts a century earlier, a leap year",
         FileEvent("Futuro", 2080, 2, 29, ""), "DTSTART;VALUE=DATE:19800229",
         "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "SUMMARY:Futuro"},
        {"as many centuries as it takes", FileEvent("Futuro", 2280, 3, 29, ""),
         "DTSTART;VALUE=DATE:19800329", "RRULE:FREQ=YEARLY", "SUMMARY:Futuro"},
        {"a century earlier may be the export's own year", FileEvent("Futuro", 2126, 12, 31, ""),
         "DTSTART;VALUE=DATE:20261231", "RRULE:FREQ=YEARLY", "SUMMARY:Futuro"},
        {"the export's own year stays", FileEvent("Oggi", 2026, 12, 31, ""),
         "DTSTART;VALUE=DATE:20261231", "RRULE:FREQ=YEARLY", "SUMMARY:Oggi"},
        {"a type-less event is its name alone", FileEvent("  Gita, mare; sole\\ ", 2001, 8, 15, ""),
         "DTSTART;VALUE=DATE:20010815", "RRULE:FREQ=YEARLY", "SUMMARY:Gita\\, mare\\; sole\\\\"},
        {"a year before 1000 keeps four digits", FileEvent("Antico", 800, 12, 25, "Ricordarsi"),
         "DTSTART;VALUE=DATE:08001225", "RRULE:FREQ=YEARLY", "SUMMARY:Ricordarsi di Antico"},
        {"a typed event counts with its date column",
         Event{"Nuovo", "03/05/26", "Onomastico", std::nullopt}, "DTSTART;VALUE=DATE:20260503",
         "RRULE:FREQ=YEARLY", "SUMMARY:Onomastico di Nuovo"},
    };
    for (const Case& row : cases) {
        // Labels any failure below with the case title, so the failing row is named in the output.
        SCOPED_TRACE(row.title);
        const QStringList lines = EventLines(row.event);
        EXPECT_EQ(Property(lines, "DTSTART"), row.start);
        // The expected end is derived from the expected start, one day later, rather than written
        // in each row.
        EXPECT_EQ(Property(lines, "DTEND"), "DTEND;VALUE=DATE:" + NextDay(row.start));
        EXPECT_EQ(Property(lines, "RRULE"), row.rule);
        EXPECT_EQ(Property(lines, "SUMMARY"), row.summary);
        // The DTSTAMP is the shared Stamp in UTC, whatever the event's own date.
        EXPECT_EQ(Property(lines, "DTSTAMP"), "DTSTAMP:20261217T103005Z");
        // Only the suffix of the UID is fixed; its hash part is checked by
        // TheUidDependsOnNameDayAndTypeOnly.
        EXPECT_TRUE(Property(lines, "UID").endsWith("@quelbin"))
            << Property(lines, "UID").toStdString();
    }
}

TEST(CalendarExport, TheDescriptionGivesTheYearABirthdayOrAnAnniversaryBegan) {
    struct Case {
        const char* title;
        Event event;
        QString description; // empty: no DESCRIPTION at all
    };
    // The type matches without regard to case ("anniversario" still gives "Dal"). Only a birthday
    // or an anniversary with a known year no later than the export year gets a description. A
    // two-digit column year does not count as known.
    const Case cases[] = {
        {"a birthday gives the year of birth", FileEvent("Maria", 1980, 5, 3, "Compleanno"),
         "DESCRIPTION:Anno di nascita: 1980"},
        {"an anniversary gives the year it began", FileEvent("Nozze", 1970, 9, 12, "anniversario"),
         "DESCRIPTION:Dal 1970"},
        {"a birthday of the export's own year", FileEvent("Neonato", 2026, 12, 1, "Compleanno"),
         "DESCRIPTION:Anno di nascita: 2026"},
        {"a name day counts no years", FileEvent("Gennaio", 1980, 1, 19, "Onomastico"), ""},
        {"an event without a type", FileEvent("Gita", 1980, 8, 15, ""), ""},
        {"a year after the export's began nothing yet",
         FileEvent("Futuro", 2080, 7, 1, "Anniversario"), ""},
        {"a typed date's two-digit year is no known year",
         Event{"Nuovo", "03/05/80", "Compleanno", std::nullopt}, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        // An empty expected value equals Property's empty result, so these rows assert that no
        // DESCRIPTION line is written.
        EXPECT_EQ(Property(EventLines(row.event), "DESCRIPTION"), row.description);
    }
}

TEST(CalendarExport, EachEventEndsOnTheNextDay) {
    struct Case {
        Event event;
        const char* end;
    };
    // The end date crosses a year end, the end of a leap February, and the end of an ordinary
    // February.
    const Case cases[] = {
        {FileEvent("Capodanno", 1980, 12, 31, ""), "DTEND;VALUE=DATE:19810101"},
        {FileEvent("Bisesto", 1996, 2, 29, ""), "DTEND;VALUE=DATE:19960301"},
        {FileEvent("Febbraio", 1997, 2, 28, ""), "DTEND;VALUE=DATE:19970301"},
        {FileEvent("Maggio", 1980, 5, 3, ""), "DTEND;VALUE=DATE:19800504"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.end);
        EXPECT_EQ(Property(EventLines(row.event), "DTEND"), row.end);
    }
}

// A later year gives the same first day in every export until that year itself comes.
TEST(CalendarExport, ALaterYearStartsOnTheSameDayInEveryExport) {
    struct Case {
        QDateTime stamp;
        Event event;
        const char* start;
    };
    // Noon UTC keeps the stamp's local date the same in any usual time zone, so only the year
    // under test changes between rows.
    const auto at = [](int year, int month, int day) {
        return QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc());
    };
    const Event future = FileEvent("Futuro", 2080, 5, 17, "Compleanno");
    const Event leapDay = FileEvent("Bisesto", 2000, 2, 29, "");
    // For the 2080 event, every stamp up to 30 Dec 2079 gives 1980, and a stamp in 2080 keeps 2080
    // itself.
    const Case cases[] = {
        {at(2026, 12, 17), future, "DTSTART;VALUE=DATE:19800517"},
        {at(2027, 1, 2), future, "DTSTART;VALUE=DATE:19800517"},
        {at(2079, 12, 30), future, "DTSTART;VALUE=DATE:19800517"},
        {at(2080, 1, 2), future, "DTSTART;VALUE=DATE:20800517"},
        // 1900 is no leap year: 29 February starts in the leap year before it.
        {at(1999, 6, 1), leapDay, "DTSTART;VALUE=DATE:18960229"},
        {at(2000, 6, 1), leapDay, "DTSTART;VALUE=DATE:20000229"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.stamp.toString(Qt::ISODate).toStdString());
        QString text =
            QString::fromUtf8(CalendarBytes({row.event}, row.stamp, platform::FormatSettings()));
        // The trailing CRLF keeps a longer value that merely begins with the expected date from
        // passing.
        EXPECT_TRUE(text.contains(QString::fromLatin1(row.start) + "\r\n")) << text.toStdString();
    }
}

// The export made while the process's time zone is zone; the zone before is restored.
QString ExportInZone(const char* zone, const std::vector<Event>& events, const QDateTime& stamp) {
    QString text;
    {
        // Holds the TZ value from before, so it is put back when this block ends, even if the
        // export throws.
        const SavedEnvironmentVariable savedZone("TZ");
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ; without it, the local time used by the export would
        // still follow the old zone.
        tzset();
        text = QString::fromUtf8(CalendarBytes(events, stamp, platform::FormatSettings()));
    }
    // Called again after the old TZ is back, so later tests read local time in the original zone.
    tzset();
    return text;
}

// At 00:30 on 1 January in Rome it is still the old year in UTC: the user's date counts.
TEST(CalendarExport, TheExportsYearIsTheLocalOne) {
    // 23:30 UTC on 31 December is 00:30 on 1 January in Rome, so the export year is 2027 locally.
    const QDateTime stamp(QDate(2026, 12, 31), QTime(23, 30), QTimeZone::utc());
    const QString text = ExportInZone(
        "Europe/Rome",
        {FileEvent("Giugno", 2027, 6, 1, ""), Event{"Nuovo", "03/05/27", "", std::nullopt}}, stamp);
    // The June 2027 event stays in 2027 instead of being moved back to 1927, which shows the local
    // year is used.
    EXPECT_TRUE(text.contains("DTSTART;VALUE=DATE:20270601\r\n")) << text.toStdString();
    // The two-digit column year 27 reads in the local year's century as 2027.
    EXPECT_TRUE(text.contains("DTSTART;VALUE=DATE:20270503\r\n")) << text.toStdString();
    // The stamp itself is still written in UTC.
    EXPECT_TRUE(text.contains("DTSTAMP:20261231T233000Z\r\n")) << text.toStdString();
}

TEST(CalendarExport, ControlCharactersStayOutOfTheSummaryAndTheUid) {
    QString damaged = QStringLiteral("Ma");
    damaged += QChar(0);
    // The literal is split so that "a" is not read as part of the \x01 hex escape, which would
    // make one character 0x1a.
    damaged += QStringLiteral("ri\x01"
                              "a\x1f");
    damaged += QChar(0x7F);
    const QStringList clean = EventLines(FileEvent("Maria", 1980, 5, 3, "Compleanno"));
    const QStringList lines =
        EventLines(FileEvent(damaged, 1980, 5, 3, QStringLiteral("Comple\tanno\x02")));
    // NUL, 0x01, 0x1F, DEL, the tab in the type and 0x02 are all dropped, leaving the same summary
    // as the clean event.
    EXPECT_EQ(Property(lines, "SUMMARY"), "SUMMARY:Compleanno di Maria");
    // Dropping the characters before the UID is computed gives the damaged event the clean event's
    // UID.
    EXPECT_EQ(Property(lines, "UID"), Property(clean, "UID"));
    // Other characters of names stay as they are.
    EXPECT_EQ(Property(EventLines(FileEvent("Zoë €", 1980, 5, 3, "")), "SUMMARY"), "SUMMARY:Zoë €");
}

TEST(CalendarExport, TheUidDependsOnNameDayAndTypeOnly) {
    const QString uid = Property(EventLines(FileEvent("Maria", 1980, 5, 3, "Compleanno")), "UID");
    struct Case {
        const char* title;
        Event event;
        bool same;
    };
    // The year is left out of the UID, and blanks around the name and type are trimmed first. Any
    // change to the name, day, month or type gives a new UID.
    const Case cases[] = {
        {"another year of the same day", FileEvent("Maria", 1981, 5, 3, "Compleanno"), true},
        {"blanks around name and type", FileEvent("  Maria", 1980, 5, 3, "Compleanno  "), true},
        {"another name", FileEvent("Mario", 1980, 5, 3, "Compleanno"), false},
        {"another day", FileEvent("Maria", 1980, 5, 4, "Compleanno"), false},
        {"another month", FileEvent("Maria", 1980, 6, 3, "Compleanno"), false},
        {"another type", FileEvent("Maria", 1980, 5, 3, "Onomastico"), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(Property(EventLines(row.event), "UID") == uid, row.same);
    }
    // Two events alike in every part still get UIDs of their own.
    const QString both = Export({FileEvent("Maria", 1980, 5, 3, "Compleanno"),
                                 FileEvent("Maria", 1980, 5, 3, "Compleanno")});
    // The UID line of the lone event appears once: the second identical event gets a different
    // UID, yet both still have one, as the next check shows.
    EXPECT_EQ(both.count(uid + "\r\n"), 1);
    EXPECT_EQ(both.count(QStringLiteral("UID:")), 2);
}

TEST(CalendarExport, WrapsTheEventsInACalendarWithCrlfLines) {
    const QByteArray bytes = CalendarBytes({FileEvent("Anna", 1980, 1, 2, "Compleanno")}, Stamp,
                                           platform::FormatSettings());
    // The calendar opens with BEGIN:VCALENDAR, VERSION:2.0 and a PRODID, in that order.
    EXPECT_TRUE(bytes.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:"));
    EXPECT_TRUE(bytes.endsWith("END:VEVENT\r\nEND:VCALENDAR\r\n"));
    // Every line feed belongs to a CRLF, so no bare LF line ends slip in.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    // An empty event list still gives a calendar frame, only without VEVENTs.
    EXPECT_EQ(CalendarBytes({}, Stamp, platform::FormatSettings()).count("BEGIN:VEVENT"), 0);
}

TEST(CalendarExport, EscapesTextValues) {
    struct Case {
        QString text;
        QString expected;
    };
    // Comma, semicolon and backslash get a backslash, and LF or CRLF becomes the two characters
    // \n. Colons, quotes and non-ASCII letters pass unchanged.
    const Case cases[] = {
        {"a,b", "a\\,b"},    {"a;b", "a\\;b"},           {"a\\b", "a\\\\b"}, {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\nb"}, {"a:b \"c\"", "a:b \"c\""}, {"àè", "àè"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(EscapeCalendarText(row.text), row.expected);
    }
}

TEST(CalendarExport, FoldsLinesAt75OctetsWithoutSplittingACharacter) {
    struct Case {
        const char* title;
        QString line;
    };
    // 75 octets are not folded and 76 are. The multi-byte rows put two- and three-octet UTF-8
    // characters across the fold.
    const Case cases[] = {
        {"short", "SUMMARY:Anna"},
        {"exactly 75", "S" + QString(74, 'x')},
        {"76", "S" + QString(75, 'x')},
        {"long ASCII", "SUMMARY:" + QString(200, 'y')},
        {"two-octet characters across the fold", "SUMMARY:x" + QString(100, QChar(0xE8))},
        {"three-octet characters", "SUMMARY:" + QString(60, QChar(0x20AC))},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        const QByteArray folded = FoldCalendarLine(row.line);
        ASSERT_TRUE(folded.endsWith("\r\n"));
        // chopped(2) removes the final CRLF, so splitting on LF leaves each earlier piece ending
        // in its CR.
        const QList<QByteArray> lines = folded.chopped(2).split('\n');
        QByteArray unfolded;
        for (qsizetype index = 0; index < lines.size(); ++index) {
            QByteArray line = lines.at(index);
            if (index + 1 < lines.size()) {
                ASSERT_TRUE(line.endsWith('\r'));
                line.chop(1);
            }
            // The limit counts octets, including a continuation's leading blank and excluding the
            // CRLF.
            EXPECT_LE(line.size(), 75);
            // A byte sequence cut inside a character would not survive decoding and re-encoding
            // unchanged, so the round trip catches a split character.
            EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character split";
            if (index > 0) {
                // Every continuation line starts with a single blank, which is stripped before the
                // pieces are joined again.
                ASSERT_TRUE(line.startsWith(' '));
                line.remove(0, 1);
            }
            unfolded += line;
        }
        EXPECT_EQ(QString::fromUtf8(unfolded), row.line);
        // Folding happens exactly when the UTF-8 form is longer than 75 octets. For example,
        // "SUMMARY:" plus 60 euro signs is 8 + 180 = 188 octets and folds.
        EXPECT_EQ(lines.size() > 1, row.line.toUtf8().size() > 75);
    }
}

} // namespace
