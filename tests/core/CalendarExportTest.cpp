#include "core/CalendarExport.h"
#include "core/EventLayouts.h"
#include "platform/DateValue.h"
#include "platform/RegionalSettings.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

Event FileEvent(const QString& name, int year, int month, int day, const QString& type) {
    return Event{name, QStringLiteral("--/--/--"), type, platform::EncodeDate(year, month, day)};
}

const QDateTime Stamp(QDate(2026, 12, 17), QTime(10, 30, 5), QTimeZone::utc());

QString Export(const std::vector<Event>& events) {
    return QString::fromUtf8(CalendarBytes(events, Stamp, platform::FormatSettings()));
}

// The properties of the only event of an export, unfolded, each "NAME;PARAMS:VALUE".
QStringList EventLines(const Event& event) {
    QString text = Export({event});
    text.replace(QStringLiteral("\r\n "), QString());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    const qsizetype begin = lines.indexOf(QStringLiteral("BEGIN:VEVENT"));
    const qsizetype end = lines.indexOf(QStringLiteral("END:VEVENT"));
    return lines.mid(begin + 1, end - begin - 1);
}

QString Property(const QStringList& lines, const QString& name) {
    for (const QString& line : lines)
        if (line.startsWith(name))
            return line;
    return {};
}

TEST(CalendarExport, WritesEachEventAsAYearlyAllDayEvent) {
    struct Case {
        const char* title;
        Event event;
        QString start;
        QString rule;
        QString summary;
    };
    const Case cases[] = {
        {"birthday on its own date", FileEvent("Maria", 1980, 5, 3, "Compleanno"),
         "DTSTART;VALUE=DATE:19800503", "RRULE:FREQ=YEARLY", "SUMMARY:Compleanno di Maria"},
        {"29 February on the last day of February", FileEvent("Bisesto", 1996, 2, 29, "Compleanno"),
         "DTSTART;VALUE=DATE:19960229", "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1",
         "SUMMARY:Compleanno di Bisesto"},
        {"29 March repeats on its own day", FileEvent("Marzo", 1996, 3, 29, "Compleanno"),
         "DTSTART;VALUE=DATE:19960329", "RRULE:FREQ=YEARLY", "SUMMARY:Compleanno di Marzo"},
        {"a date after the export starts in the export's year",
         FileEvent("Futuro", 2080, 7, 1, "Anniversario"), "DTSTART;VALUE=DATE:20260701",
         "RRULE:FREQ=YEARLY", "SUMMARY:Anniversario di Futuro"},
        {"a later 29 February starts in the leap year before the export",
         FileEvent("Futuro", 2080, 2, 29, ""), "DTSTART;VALUE=DATE:20240229",
         "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "SUMMARY:Futuro"},
        {"a later 29 March starts on its day in the export's year",
         FileEvent("Futuro", 2080, 3, 29, ""), "DTSTART;VALUE=DATE:20260329", "RRULE:FREQ=YEARLY",
         "SUMMARY:Futuro"},
        {"a type-less event is its name alone", FileEvent("  Gita, mare; sole\\ ", 2001, 8, 15, ""),
         "DTSTART;VALUE=DATE:20010815", "RRULE:FREQ=YEARLY", "SUMMARY:Gita\\, mare\\; sole\\\\"},
        {"a year before 1000 keeps four digits", FileEvent("Antico", 800, 12, 25, "Ricordarsi"),
         "DTSTART;VALUE=DATE:08001225", "RRULE:FREQ=YEARLY", "SUMMARY:Ricordarsi di Antico"},
        {"a typed event counts with its date column",
         Event{"Nuovo", "03/05/26", "Onomastico", std::nullopt}, "DTSTART;VALUE=DATE:20260503",
         "RRULE:FREQ=YEARLY", "SUMMARY:Onomastico di Nuovo"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title);
        const QStringList lines = EventLines(row.event);
        EXPECT_EQ(Property(lines, "DTSTART"), row.start);
        EXPECT_EQ(Property(lines, "RRULE"), row.rule);
        EXPECT_EQ(Property(lines, "SUMMARY"), row.summary);
        EXPECT_EQ(Property(lines, "DTSTAMP"), "DTSTAMP:20261217T103005Z");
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
        EXPECT_EQ(Property(EventLines(row.event), "DESCRIPTION"), row.description);
    }
}

TEST(CalendarExport, TheUidDependsOnNameDayAndTypeOnly) {
    const QString uid = Property(EventLines(FileEvent("Maria", 1980, 5, 3, "Compleanno")), "UID");
    struct Case {
        const char* title;
        Event event;
        bool same;
    };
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
    EXPECT_EQ(both.count(uid + "\r\n"), 1);
    EXPECT_EQ(both.count(QStringLiteral("UID:")), 2);
}

TEST(CalendarExport, WrapsTheEventsInACalendarWithCrlfLines) {
    const QByteArray bytes = CalendarBytes({FileEvent("Anna", 1980, 1, 2, "Compleanno")}, Stamp,
                                           platform::FormatSettings());
    EXPECT_TRUE(bytes.startsWith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:"));
    EXPECT_TRUE(bytes.endsWith("END:VEVENT\r\nEND:VCALENDAR\r\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_EQ(CalendarBytes({}, Stamp, platform::FormatSettings()).count("BEGIN:VEVENT"), 0);
}

TEST(CalendarExport, EscapesTextValues) {
    struct Case {
        QString text;
        QString expected;
    };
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
        const QList<QByteArray> lines = folded.chopped(2).split('\n');
        QByteArray unfolded;
        for (qsizetype index = 0; index < lines.size(); ++index) {
            QByteArray line = lines.at(index);
            if (index + 1 < lines.size()) {
                ASSERT_TRUE(line.endsWith('\r'));
                line.chop(1);
            }
            EXPECT_LE(line.size(), 75);
            EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a character split";
            if (index > 0) {
                ASSERT_TRUE(line.startsWith(' '));
                line.remove(0, 1);
            }
            unfolded += line;
        }
        EXPECT_EQ(QString::fromUtf8(unfolded), row.line);
        EXPECT_EQ(lines.size() > 1, row.line.toUtf8().size() > 75);
    }
}

} // namespace
