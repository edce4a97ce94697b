#include "core/ProgramSettings.h"

#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/RegionalSettingsDetail.h"
#include "platform/TextConversions.h"
#include "support/Fakes.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::FormatSettings;

// The day a "lastDay" text reads back as at a start on that same day; nullopt when it does
// not read at all.
std::optional<QDate> ReadBack(const QString& text, const FormatSettings& settings, int year) {
    try {
        const platform::CalendarDate date =
            platform::DecodeDate(platform::StrToDate(text, settings, year));
        return QDate(date.year, date.month, date.day);
    } catch (const platform::ConvertError&) {
        return std::nullopt;
    }
}

// The separators "." and "/" that the program sets when its main window is created, or the
// system's own, which a change of the regional settings puts back.
enum class Separators { Program, System };

FormatSettings SettingsOf(const QLocale& locale, Separators separators) {
    fakes::RegionalSettings regional;
    regional.settings = platform::detail::SettingsFromLocale(locale);
    platform::Formats formats(regional);
    if (separators == Separators::Program)
        platform::UseProgramSeparators(formats.current());
    return formats.current();
}

TEST(LastDayText, ReadsBackAsTheSameDayInEveryLocale) {
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    const QDate days[] = {QDate(2026, 12, 17), QDate(2027, 1, 5), QDate(2028, 2, 29),
                          QDate(2099, 11, 30)};
    int failures = 0;
    for (const QLocale& locale : locales) {
        for (const Separators separators : {Separators::Program, Separators::System}) {
            const FormatSettings settings = SettingsOf(locale, separators);
            for (const QDate& day : days) {
                const fakes::Clock clock(QDateTime(day, QTime(8, 0)));
                const QString text = TodayDateText(clock, settings);
                const std::optional<QDate> read = ReadBack(text, settings, day.year());
                if (read == day)
                    continue;
                ADD_FAILURE() << locale.name().toStdString() << ' '
                              << (separators == Separators::Program ? "program" : "system")
                              << " separators: " << day.toString(Qt::ISODate).toStdString()
                              << " written as \"" << text.toStdString() << "\" reads back as "
                              << (read ? read->toString(Qt::ISODate).toStdString() : "nothing");
                // One line per locale is enough to see the fault; a flood hides the summary.
                if (++failures >= 25)
                    return;
            }
        }
    }
}

TEST(LastDayText, IsTheShortDateWhereItReadsBackElseTheNumbersInTheLocalesOrder) {
    struct Case {
        const char* locale;
        const char* expected;
    };
    // 17 December 2026, with the program's separators.
    const Case cases[] = {
        {"it_IT", "17/12/26"},   {"en_US", "12/17/26"},   {"en_GB", "17/12/2026"},
        {"ja_JP", "2026/12/17"}, {"C", "17/12/2026"},     {"hu_HU", "2026/12/17"},
        {"ko_KR", "2026/12/17"}, {"hr_HR", "17/12/2026"}, {"bg_BG", "17/12/2026"},
    };
    const fakes::Clock clock(QDateTime(QDate(2026, 12, 17), QTime(8, 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(TodayDateText(
                      clock, SettingsOf(QLocale(QString::fromUtf8(c.locale)), Separators::Program)),
                  QString::fromUtf8(c.expected));
    }
}

} // namespace
