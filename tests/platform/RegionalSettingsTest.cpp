/*
 * Covers how regional format settings come from a QLocale. Helpers read the time separator, date
 * separator and converted date format out of Qt pattern strings. SettingsFromLocale combines them
 * with the locale's names into a FormatSettings, and shortDateOrder reads the field order back
 * from the converted format. One test prints dates through the converted format with
 * FormatDateTime and compares them with Qt's own short date. The last tests check
 * SystemRegionalSettings against the system locale and that Formats::reloadFromSystem takes values
 * from its source again.
 */
#include "platform/RegionalSettings.h"

#include "platform/RegionalSettingsDetail.h"
#include "platform/TextConversions.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

using platform::DateOrder;
using platform::FormatSettings;
using platform::detail::DateFormatFromQtPattern;
using platform::detail::DateSeparatorFromQtPattern;
using platform::detail::SettingsFromLocale;
using platform::detail::TimeSeparatorFromQtPattern;

namespace {

// Case is ignored and quoted text is skipped, so in "mm/'d' yy/dd" the quoted d does not count and
// the month comes first. A year-first format gives YearMonthDay even when the day comes before the
// month.
TEST(RegionalSettingsTest, ShortDateOrderFollowsTheFirstLetterOfEachField) {
    const std::pair<const char*, DateOrder> cases[] = {
        {"dd/mm/yyyy", DateOrder::DayMonthYear},
        {"d mmm yyyy", DateOrder::DayMonthYear},
        {"m/d/yy", DateOrder::MonthDayYear},
        {"MM/DD/YYYY", DateOrder::MonthDayYear},
        {"yyyy/mm/dd", DateOrder::YearMonthDay},
        {"YY.MM.DD", DateOrder::YearMonthDay},
        {"yyyy/dd/mm", DateOrder::YearMonthDay},
        // Quoted text holds no fields.
        {"\"year\" dd/mm/yy", DateOrder::DayMonthYear},
        {"'my' dd/mm/yy", DateOrder::DayMonthYear},
        {"mm/'d' yy/dd", DateOrder::MonthDayYear},
    };
    for (const auto& [format, order] : cases) {
        SCOPED_TRACE(format);
        FormatSettings settings;
        settings.shortDateFormat = QString::fromUtf8(format);
        EXPECT_EQ(settings.shortDateOrder(), order);
    }
}

// Only a mark directly between the hour and the minutes counts, so in "mm-ss HH,mm" the comma wins
// over the dash. A blank, a quoted mark or no mark gives the default ':'.
TEST(RegionalSettingsTest, TimeSeparatorIsTheMarkBetweenHourAndMinutes) {
    const std::pair<const char*, char> cases[] = {
        {"HH:mm", ':'},    {"H.mm", '.'},      {"h:mm AP", ':'},     {"AP h:mm", ':'},
        {"HH.mm.ss", '.'}, {"H:mm 'ч'.", ':'}, {"HH 'h' mm", ':'},   {"HH'.'mm", ':'},
        {"HHmm", ':'},     {"", ':'},          {"mm-ss HH,mm", ','},
    };
    for (const auto& [pattern, separator] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(TimeSeparatorFromQtPattern(QString::fromUtf8(pattern)), QLatin1Char(separator));
    }
}

// The weekday in "dddd, d.M.yy" is not one of the two fields, so the result is '.'. A mark
// followed by a blank still counts, as in "yyyy. MM. dd.", but a blank alone, quoted text or no
// mark gives the default '/'.
TEST(RegionalSettingsTest, DateSeparatorIsTheMarkBetweenTheFirstTwoFields) {
    const std::pair<const char*, char> cases[] = {
        {"dd/MM/yy", '/'},
        {"dd.MM.yy", '.'},
        {"dd-MM-yyyy", '-'},
        {"yyyy. MM. dd.", '.'},
        {"d MMM yyyy", '/'},
        {"dddd, d.M.yy", '.'},
        {"yyyy\xe5\xb9\xb4M\xe6\x9c\x88"
         "d\xe6\x97\xa5",
         '/'},
        {"d 'de' MMMM", '/'},
        {"", '/'},
    };
    for (const auto& [pattern, separator] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(DateSeparatorFromQtPattern(QString::fromUtf8(pattern)), QLatin1Char(separator));
    }
}

struct PatternCase {
    // separator is the date separator passed in alongside qtPattern, as DateSeparatorFromQtPattern
    // would find it.
    const char* qtPattern;
    char separator;
    const char* expected;
};

// Qt's M becomes m, and weekdays are dropped together with the text joining them. The separator
// becomes '/' and blanks stay as they are. Any other literal text, even a lone letter such as t,
// goes in double quotes, or in single quotes when it holds a double quote. Qt's doubled apostrophe
// inside quotes becomes one.
TEST(RegionalSettingsTest, QtDatePatternsBecomeOurLetters) {
    const PatternCase cases[] = {
        {"dd/MM/yy", '/', "dd/mm/yy"},
        {"M/d/yy", '/', "m/d/yy"},
        {"dd.MM.yy", '.', "dd/mm/yy"},
        {"dd/MM/yyyy", '/', "dd/mm/yyyy"},
        {"d MMM yyyy", '/', "d mmm yyyy"},
        {"d MMMM yyyy", '/', "d mmmm yyyy"},
        {"dddd, d MMMM yyyy", '/', "d mmmm yyyy"},
        {"d/M/yyyy dddd", '/', "d/m/yyyy"},
        {"yy. M. d.", '.', "yy/ m/ d/"},
        {"d.MM.yy '\xd0\xb3'.", '.', "d/mm/yy\" \xd0\xb3\"/"},
        {"yyyy\xe5\xb9\xb4M\xe6\x9c\x88"
         "d\xe6\x97\xa5",
         '/', "yyyy\"\xe5\xb9\xb4\"m\"\xe6\x9c\x88\"d\"\xe6\x97\xa5\""},
        {"d 'de' MMMM", '/', "d\" de \"mmmm"},
        {"dd:MM/yy", ':', "dd/mm\"/\"yy"},
        {"d 'say \"hi\"' M", '/', "d' say \"hi\" 'm"},
        {"d 'o''clock' M", '/', "d\" o'clock \"m"},
        {"d-t-M", '-', "d/\"t\"/m"},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.qtPattern);
        EXPECT_EQ(DateFormatFromQtPattern(QString::fromUtf8(c.qtPattern), QLatin1Char(c.separator)),
                  QString::fromUtf8(c.expected));
    }
}

struct LocaleCase {
    const char* name;
    char timeSeparator;
    char dateSeparator;
    const char* shortDateFormat;
    DateOrder order;
    const char* january;
    const char* december;
    const char* am;
    const char* pm;
};

// The de_DE row shows the split: dateSeparator keeps the real '.', while shortDateFormat uses '/'
// in its place. The size is asserted first, so front and back are never read from an empty list.
TEST(RegionalSettingsTest, SettingsFromLocaleReadsTheLocaleData) {
    const LocaleCase cases[] = {
        {"it_IT", ':', '/', "dd/mm/yy", DateOrder::DayMonthYear, "gen", "dic", "AM", "PM"},
        {"en_US", ':', '/', "m/d/yy", DateOrder::MonthDayYear, "Jan", "Dec", "AM", "PM"},
        {"de_DE", ':', '.', "dd/mm/yy", DateOrder::DayMonthYear, "Jan.", "Dez.", "AM", "PM"},
        {"en_GB", ':', '/', "dd/mm/yyyy", DateOrder::DayMonthYear, "Jan", "Dec", "am", "pm"},
        {"C", ':', '/', "d mmm yyyy", DateOrder::DayMonthYear, "Jan", "Dec", "AM", "PM"},
        {"fi_FI", '.', '.', "d/m/yyyy", DateOrder::DayMonthYear, "tammik.", "jouluk.", "ap.",
         "ip."},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatSettings settings = SettingsFromLocale(QLocale(QString::fromUtf8(c.name)));
        EXPECT_EQ(settings.timeSeparator, QLatin1Char(c.timeSeparator));
        EXPECT_EQ(settings.dateSeparator, QLatin1Char(c.dateSeparator));
        EXPECT_EQ(settings.shortDateFormat, QString::fromUtf8(c.shortDateFormat));
        EXPECT_EQ(settings.shortDateOrder(), c.order);
        ASSERT_EQ(settings.shortMonthNames.size(), 12);
        EXPECT_EQ(settings.shortMonthNames.front(), QString::fromUtf8(c.january));
        EXPECT_EQ(settings.shortMonthNames.back(), QString::fromUtf8(c.december));
        EXPECT_EQ(settings.timeAMString, QString::fromUtf8(c.am));
        EXPECT_EQ(settings.timePMString, QString::fromUtf8(c.pm));
    }
}

// The converted short date format, printed with our own formatter, must read like Qt's own
// short date of the same locale.
TEST(RegionalSettingsTest, ConvertedShortDatePrintsLikeTheLocale) {
    const char* const locales[] = {"it_IT", "en_US", "de_DE", "en_GB", "C",     "fi_FI",
                                   "bg_BG", "ko_KR", "ja_JP", "hu_HU", "nl_NL", "sv_SE"};
    // A one-digit day and month, a date in another century, and a leap day bring out padding, year
    // width and day validity.
    const QDate dates[] = {QDate(2026, 1, 5), QDate(1999, 12, 24), QDate(2024, 2, 29)};
    for (const char* name : locales) {
        const QLocale locale(QString::fromUtf8(name));
        const FormatSettings settings = SettingsFromLocale(locale);
        for (const QDate& date : dates) {
            SCOPED_TRACE(testing::Message()
                         << name << ' ' << date.toString(Qt::ISODate).toStdString() << " as "
                         << settings.shortDateFormat.toStdString());
            // The "ddddd" specifier has to give the short date from settings, since the result is
            // compared with QLocale::ShortFormat.
            const platform::DateValue value =
                platform::EncodeDate(date.year(), date.month(), date.day());
            EXPECT_EQ(platform::FormatDateTime(QStringLiteral("ddddd"), value, settings),
                      locale.toString(date, QLocale::ShortFormat));
        }
    }
}

TEST(RegionalSettingsTest, SystemSettingsComeFromTheSystemLocale) {
    // Each stored field is compared with what SettingsFromLocale gives for the same system locale.
    const FormatSettings expected = SettingsFromLocale(QLocale::system());
    const FormatSettings actual = platform::SystemRegionalSettings().systemSettings();
    EXPECT_EQ(actual.timeSeparator, expected.timeSeparator);
    EXPECT_EQ(actual.dateSeparator, expected.dateSeparator);
    EXPECT_EQ(actual.shortDateFormat, expected.shortDateFormat);
    EXPECT_EQ(actual.shortMonthNames, expected.shortMonthNames);
    EXPECT_EQ(actual.timeAMString, expected.timeAMString);
    EXPECT_EQ(actual.timePMString, expected.timePMString);
}

// The test can change what this source returns between calls to systemSettings.
class ChangingSystemSettings final : public platform::RegionalSettingsSource {
public:
    FormatSettings settings;
    FormatSettings systemSettings() const override { return settings; }
};

// The edit to the time separator through current() is undone by reloadFromSystem. The reload also
// takes the short date format changed in the source after formats was built, so it reads the
// source at reload time.
TEST(RegionalSettingsTest, ReloadPutsTheSystemSeparatorsBack) {
    ChangingSystemSettings system;
    system.settings.timeSeparator = QLatin1Char(':');
    platform::Formats formats(system);
    formats.current().timeSeparator = QLatin1Char('.');

    system.settings.shortDateFormat = QStringLiteral("yyyy/mm/dd");
    formats.reloadFromSystem();

    EXPECT_EQ(formats.current().timeSeparator, QLatin1Char(':'));
    EXPECT_EQ(formats.current().shortDateFormat, QStringLiteral("yyyy/mm/dd"));
}

} // namespace
