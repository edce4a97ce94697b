/*
 * Tests the conversion between calendar dates, times of day and DateValue, a day count from
 * 1899-12-30 whose fraction is the time of day. Known days are checked in both directions, and
 * first days of months are round-tripped across the whole year range. Invalid fields and
 * out-of-range values must raise ConvertError, while TryEncodeDate refuses without touching its
 * output. ToDateValue is checked against the local wall clock, with LocalZone fixing the process's
 * time zone so the expected values hold on any machine.
 */
#include "platform/DateValue.h"

#include "platform/Errors.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

using platform::CalendarDate;
using platform::ConvertError;
using platform::DateValue;
using platform::DecodeDate;
using platform::DecodeTime;
using platform::EncodeDate;
using platform::EncodeTime;
using platform::TimeOfDay;

namespace {

// A calendar date paired with the day number it must encode to.
struct KnownDay {
    CalendarDate date;
    DateValue value;
};

// Day numbers worked out independently of the code under test (Python's date arithmetic).
const KnownDay KnownDays[] = {
    {{1899, 12, 30}, 0},   {{1899, 12, 31}, 1},  {{1900, 1, 1}, 2},         {{1899, 12, 29}, -1},
    {{1899, 1, 1}, -363},  {{1900, 3, 1}, 61},   {{2000, 1, 1}, 36526},     {{2024, 2, 29}, 45351},
    {{2026, 1, 5}, 46027}, {{1, 1, 1}, -693593}, {{9999, 12, 31}, 2958465}, {{1752, 9, 14}, -53797},
};

// Each known day is checked in both directions: encoding the date and decoding the number.
TEST(DateValueTest, EncodesAndDecodesKnownDays) {
    for (const KnownDay& known : KnownDays) {
        SCOPED_TRACE(testing::Message()
                     << known.date.year << '-' << known.date.month << '-' << known.date.day);
        EXPECT_EQ(EncodeDate(known.date.year, known.date.month, known.date.day), known.value);
        EXPECT_EQ(DecodeDate(known.value), known.date);
    }
}

TEST(DateValueTest, DecodeDateIgnoresTheTimeOfDay) {
    EXPECT_EQ(DecodeDate(45351.999), (CalendarDate{2024, 2, 29}));
    // Before the epoch the integral part alone names the day.
    EXPECT_EQ(DecodeDate(-1.25), (CalendarDate{1899, 12, 29}));
    // -0.5 truncates toward zero to day 0, not down to -1, so it is still 1899-12-30.
    EXPECT_EQ(DecodeDate(-0.5), (CalendarDate{1899, 12, 30}));
}

// Stepping 7 years keeps the loop short while still visiting leap and century years in the range.
// Values must rise strictly, month by month.
TEST(DateValueTest, RoundTripsEveryFirstOfMonthOverTheWholeRange) {
    // Minus infinity lets the first month pass the comparison.
    DateValue previous = -std::numeric_limits<DateValue>::infinity();
    for (int year = platform::MinYear; year <= platform::MaxYear; year += 7) {
        for (int month = 1; month <= 12; ++month) {
            const DateValue value = EncodeDate(year, month, 1);
            ASSERT_GT(value, previous) << year << '-' << month;
            ASSERT_EQ(DecodeDate(value), (CalendarDate{year, month, 1})) << year << '-' << month;
            previous = value;
        }
    }
}

struct InvalidDate {
    int year;
    int month;
    int day;
};

class InvalidDateTest : public testing::TestWithParam<InvalidDate> {};

// The sentinel 42 proves that a refused TryEncodeDate leaves its output variable unwritten.
TEST_P(InvalidDateTest, IsRefused) {
    const InvalidDate date = GetParam();
    EXPECT_THROW(EncodeDate(date.year, date.month, date.day), ConvertError);
    DateValue untouched = 42;
    EXPECT_FALSE(platform::TryEncodeDate(date.year, date.month, date.day, untouched));
    EXPECT_EQ(untouched, 42);
}

// The values are: a day past the month's end, 29 February in years that are not leap years
// (including 1900, a century not divisible by 400), months 0, 13 and -1, days 0 and 32, and years
// 0, 10000 and -5, which lie outside the years the known days span.
INSTANTIATE_TEST_SUITE_P(DateValueTest, InvalidDateTest,
                         testing::Values(InvalidDate{2026, 4, 31}, InvalidDate{2023, 2, 29},
                                         InvalidDate{1900, 2, 29}, InvalidDate{2026, 13, 1},
                                         InvalidDate{2026, 0, 1}, InvalidDate{2026, 1, 0},
                                         InvalidDate{2026, 1, 32}, InvalidDate{2026, -1, 1},
                                         InvalidDate{0, 1, 1}, InvalidDate{10000, 1, 1},
                                         InvalidDate{-5, 1, 1}));

TEST(DateValueTest, LeapDayOfACenturyDivisibleBy400Exists) {
    EXPECT_EQ(DecodeDate(EncodeDate(2000, 2, 29)), (CalendarDate{2000, 2, 29}));
}

TEST(DateValueTest, EncodeDateNamesTheProblem) {
    try {
        EncodeDate(2026, 4, 31);
        FAIL() << "31 April was accepted";
    } catch (const ConvertError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Invalid argument to date encode"));
    }
}

// -693594 is one day before 1-1-1 (-693593), and 2958466 is one day after 9999-12-31. NaN and huge
// values must be refused too, not converted.
TEST(DateValueTest, DecodeDateRefusesValuesOutsideTheCalendar) {
    EXPECT_THROW(DecodeDate(-693594), ConvertError);
    EXPECT_THROW(DecodeDate(2958466), ConvertError);
    EXPECT_THROW(DecodeDate(std::numeric_limits<double>::quiet_NaN()), ConvertError);
    EXPECT_THROW(DecodeDate(1e300), ConvertError);
}

struct KnownTime {
    TimeOfDay time;
    DateValue fraction;
};

// Fractions are seconds over 86400, or milliseconds over 86400000.
TEST(DateValueTest, EncodesAndDecodesTimesOfDay) {
    const KnownTime times[] = {
        {{0, 0, 0, 0}, 0.0},
        {{12, 0, 0, 0}, 0.5},
        {{6, 0, 0, 0}, 0.25},
        {{18, 0, 0, 0}, 0.75},
        {{14, 5, 9, 0}, (14 * 3600 + 5 * 60 + 9) / 86400.0},
        {{23, 59, 59, 999}, 86399999 / 86400000.0},
        {{0, 0, 0, 1}, 1 / 86400000.0},
    };
    for (const KnownTime& known : times) {
        SCOPED_TRACE(testing::Message() << known.time.hour << ':' << known.time.minute << ':'
                                        << known.time.second << '.' << known.time.msec);
        const DateValue encoded =
            EncodeTime(known.time.hour, known.time.minute, known.time.second, known.time.msec);
        EXPECT_DOUBLE_EQ(encoded, known.fraction);
        EXPECT_EQ(DecodeTime(encoded), known.time);
        // Adding a whole day number, here 2024-02-29, must not change the decoded time.
        EXPECT_EQ(DecodeTime(45351 + encoded), known.time);
    }
}

// A fraction 0.4 ms off either side of noon rounds back to noon, while 0.6 ms above it rounds up
// to the next millisecond.
TEST(DateValueTest, DecodeTimeRoundsToTheNearestMillisecond) {
    const DateValue oneMsec = 1 / 86400000.0;
    EXPECT_EQ(DecodeTime(0.5 + 0.4 * oneMsec), (TimeOfDay{12, 0, 0, 0}));
    EXPECT_EQ(DecodeTime(0.5 - 0.4 * oneMsec), (TimeOfDay{12, 0, 0, 0}));
    EXPECT_EQ(DecodeTime(0.5 + 0.6 * oneMsec), (TimeOfDay{12, 0, 0, 1}));
    // 59.9996 seconds must carry into the next minute and hour, not show second 60.
    EXPECT_EQ(DecodeTime(EncodeTime(9, 59, 59, 999) + 0.6 * oneMsec), (TimeOfDay{10, 0, 0, 0}));
}

// nextafter(1.0, 0.0) times 86400000 rounds to 86400000 ms, a full day. It must be held at
// 23:59:59.999 instead of giving hour 24 or wrapping to midnight.
TEST(DateValueTest, DecodeTimeNeverReachesHour24) {
    const TimeOfDay lastMillisecond{23, 59, 59, 999};
    EXPECT_EQ(DecodeTime(0.99999999), lastMillisecond);
    EXPECT_EQ(DecodeTime(std::nextafter(1.0, 0.0)), lastMillisecond);
    EXPECT_EQ(DecodeTime(45351.99999999), lastMillisecond);
    // -3.99999999 lies 0.99999999 past the midnight of its day, so it shows the last millisecond,
    // the same as the positive value does.
    EXPECT_EQ(DecodeTime(-3.99999999), lastMillisecond);
}

TEST(DateValueTest, BeforeTheEpochTheFractionCountsForwardFromMidnight) {
    EXPECT_EQ(DecodeTime(-1.25), (TimeOfDay{6, 0, 0, 0}));
    EXPECT_EQ(DecodeTime(-1.75), (TimeOfDay{18, 0, 0, 0}));
    EXPECT_EQ(DecodeTime(-0.5), (TimeOfDay{12, 0, 0, 0}));
}

TEST(DateValueTest, EncodeTimeRefusesFieldsOutOfRange) {
    // Each field is one past either end of its range.
    const TimeOfDay invalid[] = {{24, 0, 0, 0}, {-1, 0, 0, 0},   {0, 60, 0, 0}, {0, -1, 0, 0},
                                 {0, 0, 60, 0}, {0, 0, 0, 1000}, {0, 0, 0, -1}};
    for (const TimeOfDay& time : invalid) {
        SCOPED_TRACE(testing::Message()
                     << time.hour << ':' << time.minute << ':' << time.second << '.' << time.msec);
        EXPECT_THROW(EncodeTime(time.hour, time.minute, time.second, time.msec), ConvertError);
    }
}

TEST(DateValueTest, ToDateValueUsesTheLocalWallClock) {
    // A Qt::LocalTime value passes through without any zone shift; 46027 is 2026-01-05 from the
    // known days.
    const QDateTime afternoon(QDate(2026, 1, 5), QTime(14, 5, 9), Qt::LocalTime);
    EXPECT_DOUBLE_EQ(platform::ToDateValue(afternoon), 46027 + EncodeTime(14, 5, 9));

    const QDateTime beforeEpoch(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime);
    // -1.25 is day -1 plus 6 hours, a positive fraction counted forward, matching what DecodeTime
    // reads back.
    EXPECT_DOUBLE_EQ(platform::ToDateValue(beforeEpoch), -1.25);

    const QDateTime withMsec(QDate(2000, 1, 1), QTime(23, 59, 59, 999), Qt::LocalTime);
    EXPECT_EQ(DecodeTime(platform::ToDateValue(withMsec)), (TimeOfDay{23, 59, 59, 999}));
    EXPECT_EQ(DecodeDate(platform::ToDateValue(withMsec)), (CalendarDate{2000, 1, 1}));
}

// Sets the process's local time zone for the life of the object and puts the one before back
// (also when it was unset), so that local wall-clock values are known in advance.
class LocalZone {
public:
    // Whether TZ was set, and its value, are captured before it is overwritten. tzset makes the C
    // library reread the variable.
    explicit LocalZone(const char* zone)
        : hadZone_(qEnvironmentVariableIsSet("TZ")), savedZone_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // The variable is unset again if it was unset before, not set to an empty value.
    ~LocalZone() {
        if (hadZone_)
            qputenv("TZ", savedZone_);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Copying is deleted so the restore runs only once.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool hadZone_;
    QByteArray savedZone_;
};

TEST(DateValueTest, ToDateValueTurnsOtherZonesIntoLocalTime) {
    const LocalZone rome("Europe/Rome");
    struct Row {
        const char* title;
        QDateTime moment;
        DateValue expected; // Rome's wall clock, day numbers from Python's date arithmetic
    };
    // UTC+14. For example, 2026-07-01 10:30 there is 2026-06-30 20:30 UTC, which is 22:30 in
    // Rome's summer time, on day 46203.
    const QTimeZone farEast(14 * 3600);
    // In 2026 Rome moves forward at 01:00 UTC on 29 March and back at 01:00 UTC on 25 October. The
    // last two rows are different instants that show the same wall clock, so they give the same
    // value.
    const Row rows[] = {
        {"summer, the day before in Rome", QDateTime(QDate(2026, 7, 1), QTime(10, 30), farEast),
         46203 + 22.5 / 24},
        {"winter, the day before in Rome", QDateTime(QDate(2026, 1, 5), QTime(3, 0), farEast),
         46026 + 14.0 / 24},
        {"last hour of winter time", QDateTime(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC),
         46110 + 1.5 / 24},
        {"first hour of summer time skips 02", QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC),
         46110 + 3.5 / 24},
        {"the hour 02 of the last summer night",
         QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC), 46320 + 2.5 / 24},
        {"the same hour 02 again in winter time",
         QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC), 46320 + 2.5 / 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_DOUBLE_EQ(platform::ToDateValue(row.moment), row.expected);
    }
}

TEST(DateValueTest, ToDateValueRefusesAnInvalidDateTime) {
    // A default-constructed QDateTime is invalid.
    EXPECT_THROW(platform::ToDateValue(QDateTime()), ConvertError);
}

} // namespace
