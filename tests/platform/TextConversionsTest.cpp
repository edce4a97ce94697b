/*
 * Checks the date, time and integer conversions against ItalianSettings or hand-made
 * FormatSettings. FormatDateTime runs over tables of patterns, taking separators and short month
 * names from the settings and long names from the system locale. StrToTime, StrToDate and StrToInt
 * each get one table of texts to accept, decoded back into parts, and one table of texts to
 * refuse. For a refused text, the ConvertError message must quote it exactly. A DateValue here is
 * a count of days whose fraction is the time of day, so a date plus a time is their sum.
 */
#include "platform/TextConversions.h"

#include "platform/Errors.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

using platform::ConvertError;
using platform::DateValue;
using platform::EncodeDate;
using platform::EncodeTime;
using platform::FormatDateTime;
using platform::FormatSettings;
using platform::TimeOfDay;

namespace {

// The settings the program runs with: Italian names, "." between hours and minutes.
FormatSettings ItalianSettings() {
    FormatSettings settings;
    settings.timeSeparator = QLatin1Char('.');
    settings.dateSeparator = QLatin1Char('/');
    settings.shortDateFormat = QStringLiteral("dd/mm/yy");
    settings.shortMonthNames = {"gen", "feb", "mar", "apr", "mag", "giu",
                                "lug", "ago", "set", "ott", "nov", "dic"};
    return settings;
}

// The message of the ConvertError that `action` throws; nullopt when it throws none.
template <typename Action> std::optional<QString> ConvertErrorMessage(Action action) {
    try {
        action();
    } catch (const ConvertError& error) {
        return error.message();
    }
    return std::nullopt;
}

// ---- FormatDateTime ---------------------------------------------------------------------

struct FormatCase {
    const char* pattern;
    DateValue value;
    const char* expected;
};

// Each value is the sum of a whole-day date and a fraction-of-a-day time, so one value serves both
// date and time patterns.
const DateValue MondayAfternoon = EncodeDate(2026, 1, 5) + EncodeTime(14, 5, 9);
const DateValue MorningInDecember = EncodeDate(1999, 12, 24) + EncodeTime(7, 30, 0);

TEST(FormatDateTimeTest, FormatsPatternsWithTheSettingsInForce) {
    // In patterns, "nn" is minutes and "mm" the month, letters work in either case, and ':' and
    // '/' become the settings' separators. Quoted text is copied without its quotes, and
    // unreplaced, as "'dd/mm:' dd" shows. An unclosed quote copies the rest, so "'open" gives
    // "open". Any other character is copied as it is. "ddddd" expands the short date format, and
    // "yyyy" pads to four digits, as in "0001".
    const FormatCase cases[] = {
        {"hh:nn:ss", MondayAfternoon, "14.05.09"},
        {"hh:nn", MorningInDecember, "07.30"},
        {"h:n:s", EncodeTime(7, 5, 9), "7.5.9"},
        {"dd  mmm  yyyy", MondayAfternoon, "05  gen  2026"},
        {"dd  mmm  yyyy", MorningInDecember, "24  dic  1999"},
        {"ddddd", MondayAfternoon, "05/01/26"},
        {"d/m/yy", MondayAfternoon, "5/1/26"},
        {"dd/mm/yyyy", MorningInDecember, "24/12/1999"},
        {"DD MMM YYYY HH:NN:SS", MondayAfternoon, "05 gen 2026 14.05.09"},
        {"yy yyyy", EncodeDate(2000, 3, 1), "00 2000"},
        {"dd/mm/yyyy", EncodeDate(1, 1, 1), "01/01/0001"},
        {"dd/mm/yyyy", -1.25, "29/12/1899"},
        {"hh:nn", -1.25, "06.00"},
        {"hh:nn:ss", 0.99999999, "23.59.59"},
        {"\"alle\" hh:nn", MorningInDecember, "alle 07.30"},
        {"'dd/mm:' dd", MondayAfternoon, "dd/mm: 05"},
        {"\"it's\" d", MondayAfternoon, "it's 5"},
        {"'open", MondayAfternoon, "open"},
        {"[hh]-(nn) #", MondayAfternoon, "[14]-(05) #"},
        {"", MondayAfternoon, ""},
    };
    // Worked values: -1.25 gives 29/12/1899 at 06.00, the date from its whole part and the time
    // from the fraction 0.25 taken as positive, a quarter of 24 hours. 0.99999999 is 86399.999
    // seconds, shown as 23.59.59 rather than rounded into the next day.
    const FormatSettings settings = ItalianSettings();
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), c.value, settings),
                  QString::fromUtf8(c.expected));
    }
}

TEST(FormatDateTimeTest, ShortDateFollowsTheShortDateFormat) {
    FormatSettings settings = ItalianSettings();
    // "ddddd" expands to this format, with its '/' turned into '-' and its quoted parentheses
    // copied, so 5 January 2026 gives "2026-01-05 (gen)".
    settings.shortDateFormat = QStringLiteral("yyyy/mm/dd \"(\"mmm\")\"");
    settings.dateSeparator = QLatin1Char('-');
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd hh:nn"), MondayAfternoon, settings),
              QStringLiteral("2026-01-05 (gen) 14.05"));
}

TEST(FormatDateTimeTest, ShortDateFormatNamingItselfDoesNotRecurse) {
    FormatSettings settings = ItalianSettings();
    // The "ddddd" inside the short date format expands to nothing, so only the space and "05" are
    // left.
    settings.shortDateFormat = QStringLiteral("ddddd dd");
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), MondayAfternoon, settings),
              QStringLiteral(" 05"));
}

TEST(FormatDateTimeTest, LongNamesComeFromTheSystemLocale) {
    const QLocale system = QLocale::system();
    const FormatSettings settings = ItalianSettings();
    // The long month name and both day-name forms come from QLocale::system(), not from the
    // settings; QLocale numbers days from 1 for Monday, so Friday is 5.
    EXPECT_EQ(FormatDateTime(QStringLiteral("mmmm"), MorningInDecember, settings),
              system.monthName(12, QLocale::LongFormat));
    // 5 January 2026 is a Monday, 24 December 1999 a Friday.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddd"), MondayAfternoon, settings),
              system.dayName(1, QLocale::LongFormat));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddd"), MorningInDecember, settings),
              system.dayName(5, QLocale::ShortFormat));
}

TEST(FormatDateTimeTest, RefusesAValueOutsideTheCalendar) {
    // 1e9 days lies far past any year the calendar holds, so formatting must throw.
    EXPECT_THROW(FormatDateTime(QStringLiteral("dd"), 1e9, ItalianSettings()), ConvertError);
}

// ---- StrToTime --------------------------------------------------------------------------

struct TimeCase {
    const char* text;
    TimeOfDay expected;
};

class StrToTimeTest : public testing::Test {
protected:
    FormatSettings settings = ItalianSettings();

    // A time alone must fall in [0, 1), so no whole day is added, and it must decode back to the
    // expected parts.
    void expectTime(const TimeCase& c) {
        SCOPED_TRACE(c.text);
        const DateValue value = platform::StrToTime(QString::fromUtf8(c.text), settings);
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 1.0);
        EXPECT_EQ(platform::DecodeTime(value), c.expected);
    }

    void expectRejected(const char* text) {
        SCOPED_TRACE(text);
        const QString typed = QString::fromUtf8(text);
        const auto message = ConvertErrorMessage([&] { platform::StrToTime(typed, settings); });
        ASSERT_TRUE(message.has_value()) << "accepted";
        // The message quotes the text exactly as typed, spaces included.
        EXPECT_EQ(*message, QLatin1Char('\'') + typed + QStringLiteral("' is not a valid time"));
    }
};

TEST_F(StrToTimeTest, AcceptsHoursMinutesSecondsAndMarkers) {
    // Spaces may surround numbers and separators, and leading zeros are dropped, so "007.0030" is
    // 7.30. AM or PM in any case may follow, with or without a space: 12 AM is hour 0, 12 PM is
    // hour 12, and other hours with PM gain 12, so "11.59 pm" is 23.59.
    const TimeCase cases[] = {
        {"7", {7, 0, 0, 0}},
        {"7.5", {7, 5, 0, 0}},
        {"23.59", {23, 59, 0, 0}},
        {"0.0.0", {0, 0, 0, 0}},
        {"23.59.59", {23, 59, 59, 0}},
        {"07.30", {7, 30, 0, 0}},
        {"1.2.3", {1, 2, 3, 0}},
        {"  7 . 30 ", {7, 30, 0, 0}},
        {"7 .30", {7, 30, 0, 0}},
        {"7. 30", {7, 30, 0, 0}},
        {"007.0030", {7, 30, 0, 0}},
        {"7 PM", {19, 0, 0, 0}},
        {"7pm", {19, 0, 0, 0}},
        {"7 Pm", {19, 0, 0, 0}},
        {"12AM", {0, 0, 0, 0}},
        {"12 pm", {12, 0, 0, 0}},
        {"11.59 pm", {23, 59, 0, 0}},
        {"1 am", {1, 0, 0, 0}},
        {"12.30.15 am  ", {0, 30, 15, 0}},
    };
    for (const TimeCase& c : cases)
        expectTime(c);
}

TEST_F(StrToTimeTest, ResultFormatsBackAsTyped) {
    // "hh:nn" drops seconds, so "1.2.3" shows as "01.02".
    const std::pair<const char*, const char*> cases[] = {
        {"7", "07.00"},    {"7.5", "07.05"},   {"23.59", "23.59"}, {"7 PM", "19.00"},
        {"12AM", "00.00"}, {"12 pm", "12.00"}, {"1.2.3", "01.02"}, {"  7 . 30 ", "07.30"},
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        const DateValue value = platform::StrToTime(QString::fromUtf8(typed), settings);
        EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn"), value, settings),
                  QString::fromUtf8(shown));
    }
}

TEST_F(StrToTimeTest, RejectsMalformedOrOutOfRangeTimes) {
    // Refused: a separator other than the settings' one, hour 24, minute or second 60, a separator
    // with nothing after it, hour 0 or above 12 with a marker, a fourth field, a sign, or stray
    // letters. "4294967303" is 2 to the 32nd plus 7, so a value wrapped to 32 bits would read as
    // 7. The twenty-digit strings overflow 64 bits.
    const char* const rejected[] = {
        "",
        " ",
        "7:30",
        "24",
        "7.60",
        "7.",
        "7. ",
        "7.30.",
        ".30",
        "0AM",
        "13PM",
        "00 pm",
        "7h",
        "7.30.60",
        "7.30.5.1",
        "1 2",
        "-1",
        "+7",
        "7 PM PM",
        "7 P",
        "AM",
        "7.AM",
        "99999999999999999999",
        "7.99999999999999999999",
        "4294967303",
    };
    for (const char* text : rejected)
        expectRejected(text);
}

TEST_F(StrToTimeTest, MinutesAndSecondsRunFromZeroTo59) {
    // A field may have leading zeros, so "059" is 59, but its value must stay below 60: "060" and
    // "100" are refused like "60".
    const TimeCase accepted[] = {
        {"7.5.59", {7, 5, 59, 0}},        {"1.2.59", {1, 2, 59, 0}}, {"0.59.59", {0, 59, 59, 0}},
        {"7.59.0", {7, 59, 0, 0}},        {"7.5.0", {7, 5, 0, 0}},   {"7.5.059", {7, 5, 59, 0}},
        {"11.59.59 pm", {23, 59, 59, 0}},
    };
    for (const TimeCase& c : accepted)
        expectTime(c);
    const char* const rejected[] = {
        "7.5.60", "1.2.60",  "0.0.60",  "23.59.60", "7.60.0",    "1.60.2",
        "7.5.99", "7.5.100", "7.5.060", "12.60 am", "1.2.60 pm",
    };
    for (const char* text : rejected)
        expectRejected(text);
}

TEST_F(StrToTimeTest, AcceptsTheDesignatorsOfTheSettings) {
    // The settings' designators are matched without regard to case ("A.M.") and plain AM and PM
    // are still accepted beside them. A designator must be complete, so "p.m" is refused, and 13
    // with a designator is out of range.
    settings.timeAMString = QStringLiteral("a.m.");
    settings.timePMString = QStringLiteral("p.m.");
    const TimeCase cases[] = {
        {"7 p.m.", {19, 0, 0, 0}},     {"7.30 A.M.", {7, 30, 0, 0}}, {"12 a.m.", {0, 0, 0, 0}},
        {"12.15p.m.", {12, 15, 0, 0}}, {"7 PM", {19, 0, 0, 0}},      {"7 am", {7, 0, 0, 0}},
    };
    for (const TimeCase& c : cases)
        expectTime(c);
    expectRejected("7 p.m");
    expectRejected("13 p.m.");
}

TEST_F(StrToTimeTest, AcceptsNonLatinDesignators) {
    // Designators are matched as whole strings, so they need not be Latin letters.
    settings.timeAMString = QStringLiteral("午前");
    settings.timePMString = QStringLiteral("午後");
    expectTime({"3 午後", {15, 0, 0, 0}});
    expectTime({"3.10 午前", {3, 10, 0, 0}});
}

TEST_F(StrToTimeTest, EmptyDesignatorsLeaveAmAndPm) {
    settings.timeAMString.clear();
    settings.timePMString.clear();
    expectTime({"7 pm", {19, 0, 0, 0}});
    expectTime({"7", {7, 0, 0, 0}});
}

TEST_F(StrToTimeTest, ADesignatorLongerThanAmWins) {
    // A designator that starts like "AM" must not be cut short to "AM" plus stray text.
    settings.timeAMString = QStringLiteral("AMT");
    // "amt" matches the whole AMT designator, while plain "am" is still read as AM.
    expectTime({"7 amt", {7, 0, 0, 0}});
    expectTime({"7 am", {7, 0, 0, 0}});
}

TEST_F(StrToTimeTest, UsesTheTimeSeparatorOfTheSettings) {
    // With ':' as the separator, spaces around it still pass, and '.' is refused.
    settings.timeSeparator = QLatin1Char(':');
    expectTime({"7:30", {7, 30, 0, 0}});
    expectTime({"7 : 30 : 5 pm", {19, 30, 5, 0}});
    expectRejected("7.30");
}

// ---- StrToDate --------------------------------------------------------------------------

struct DateCase {
    // referenceYear decides the century of a two-digit year, and expected is the decoded date.
    const char* text;
    const char* shortDateFormat;
    int referenceYear;
    platform::CalendarDate expected;
};

TEST(StrToDateTest, ReadsDatesInTheOrderOfTheShortDateFormat) {
    // Field order follows the short date format, whatever its letter count or case. A two-digit
    // year takes the century of the reference year: "99" with 2026 gives 2099, and "26" with 1999
    // gives 1926. Three or four digits are taken as written, so "026" is year 26. Spaces may lead
    // a field and trail the text.
    const DateCase cases[] = {
        {"24/12/26", "dd/mm/yy", 2026, {2026, 12, 24}},
        {"24/12/26  ", "dd/mm/yy", 2026, {2026, 12, 24}},
        {"24/12/26      ", "dd/mm/yy", 2026, {2026, 12, 24}},
        {" 1/ 2/26", "dd/mm/yy", 2026, {2026, 2, 1}},
        {"01/02/26", "dd/mm/yy", 2026, {2026, 2, 1}},
        {"5/1/99", "dd/mm/yy", 2026, {2099, 1, 5}},
        {"5/1/00", "dd/mm/yy", 2026, {2000, 1, 5}},
        {"5/1/26", "dd/mm/yy", 1999, {1926, 1, 5}},
        {"5/1/2026", "dd/mm/yy", 1999, {2026, 1, 5}},
        {"5/1/026", "dd/mm/yy", 2026, {26, 1, 5}},
        {"5/1/0001", "dd/mm/yy", 2026, {1, 1, 5}},
        {"29/02/24", "dd/mm/yy", 2026, {2024, 2, 29}},
        {"12/24/26", "m/d/yy", 2026, {2026, 12, 24}},
        {"26/12/24", "yy/mm/dd", 2026, {2026, 12, 24}},
        {"2026/1/5", "yyyy/mm/dd", 2000, {2026, 1, 5}},
        {"24/12/26", "DD/MM/YYYY", 2026, {2026, 12, 24}},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " as " << c.shortDateFormat);
        FormatSettings settings;
        settings.shortDateFormat = QString::fromUtf8(c.shortDateFormat);
        const DateValue value =
            platform::StrToDate(QString::fromUtf8(c.text), settings, c.referenceYear);
        EXPECT_EQ(platform::DecodeDate(value), c.expected);
        // The result must be a whole day, with no time fraction.
        EXPECT_EQ(value, std::trunc(value));
    }
}

TEST(StrToDateTest, RejectsTextsThatAreNoDate) {
    // Refused: a day the month lacks (31 April, 29 February 2023), day or month 0, month 13, years
    // 0 and 10000, two or four fields, a wrong, doubled or leading separator, a space before a
    // separator, trailing text, a sign, and numbers too long to hold.
    const char* const rejected[] = {
        "",
        "  /  /  ",
        "31/04/26",
        "29/02/23",
        "1/2",
        "1/2/3/4",
        "a/b/c",
        "1-2-26",
        "99999999999/1/1",
        "1/99999999999/1",
        "1/1/99999999999",
        "0/1/26",
        "1/0/26",
        "1/13/26",
        "1/1/0000",
        "1/1/10000",
        "1 /2/26",
        "1/2/26x",
        "1/2/26/",
        "/1/2/26",
        "1//26",
        "-1/2/26",
    };
    FormatSettings settings;
    settings.shortDateFormat = QStringLiteral("dd/mm/yy");
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        const QString typed = QString::fromUtf8(text);
        const auto message =
            ConvertErrorMessage([&] { platform::StrToDate(typed, settings, 2026); });
        ASSERT_TRUE(message.has_value()) << "accepted";
        EXPECT_EQ(*message, QLatin1Char('\'') + typed + QStringLiteral("' is not a valid date"));
    }
}

TEST(StrToDateTest, UsesTheDateSeparatorOfTheSettings) {
    FormatSettings settings;
    settings.shortDateFormat = QStringLiteral("dd/mm/yy");
    settings.dateSeparator = QLatin1Char('.');
    // With '.' as the date separator, '/' is no longer accepted.
    EXPECT_EQ(platform::DecodeDate(platform::StrToDate(QStringLiteral("24.12.26"), settings, 2026)),
              (platform::CalendarDate{2026, 12, 24}));
    EXPECT_THROW(platform::StrToDate(QStringLiteral("24/12/26"), settings, 2026), ConvertError);
}

// ---- StrToInt ---------------------------------------------------------------------------

TEST(StrToIntTest, AcceptsWholeNumbersInRange) {
    // Leading spaces, one sign and leading zeros are allowed across the whole 32-bit range. The
    // lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int, so
    // -2147483648 written directly would have a wider type.
    const std::pair<const char*, int> cases[] = {
        {"7", 7},
        {"+7", 7},
        {"-3", -3},
        {" 42", 42},
        {"   -0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::StrToInt(QString::fromUtf8(text)), expected);
    }
}

TEST(StrToIntTest, RejectsAnythingElse) {
    // Refused: a trailing space, a lone or doubled sign, a space after the sign, fractions,
    // exponents, hex, and values one past either end of the int range.
    const char* const rejected[] = {
        "",   " ",   "abc", "4.5", "2147483648", "-2147483649", "99999999999999999999",
        "7 ", "1e3", "+",   "-",   "+-7",        "- 7",         "0x10",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        const QString typed = QString::fromUtf8(text);
        const auto message = ConvertErrorMessage([&] { platform::StrToInt(typed); });
        ASSERT_TRUE(message.has_value()) << "accepted";
        EXPECT_EQ(*message,
                  QLatin1Char('\'') + typed + QStringLiteral("' is not a valid integer value"));
    }
}

TEST(StrToIntTest, MessageForAnEmptyTextShowsEmptyQuotes) {
    // A null QString must still give empty quotes in the message.
    const auto message = ConvertErrorMessage([] { platform::StrToInt(QString()); });
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, QStringLiteral("'' is not a valid integer value"));
}

} // namespace
