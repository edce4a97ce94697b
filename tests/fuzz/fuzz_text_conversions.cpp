// The time, date and whole-number texts the user types: whatever converts must print back to
// a text that converts to the same value, under the regional settings of real locales.
//
// Input: one byte choosing the regional settings, two bytes (little-endian) giving the
// reference year, then the text as UTF-8.

#include "FuzzSupport.h"

#include "core/EventLayouts.h"
#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/RegionalSettingsDetail.h"
#include "platform/TextConversions.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

using platform::DateValue;
using platform::FormatSettings;

// Locales whose patterns, separators and day-half markers differ from each other.
constexpr const char* LocaleNames[] = {"it_IT", "en_US", "de_DE", "fr_FR", "ja_JP", "zh_CN",
                                       "ko_KR", "hu_HU", "fi_FI", "ar_EG", "fa_IR", "C",
                                       "en_GB", "bg_BG", "sv_SE", "kk_KZ"};

// Each locale twice: as the system gives it, and with the separators the program sets.
const std::vector<FormatSettings>& AllSettings() {
    // Built on the first call and kept for the whole process. The sixteen locale names give 32
    // entries in a fixed order, each locale's system settings followed by its program settings, so
    // an input's first byte always picks the same pair of settings.
    static const std::vector<FormatSettings> all = [] {
        std::vector<FormatSettings> settings;
        for (const char* name : LocaleNames) {
            FormatSettings system = platform::detail::SettingsFromLocale(QLocale(name));
            // The program entry starts as a copy of the system entry, so the two differ only in
            // what UseProgramSeparators changes.
            FormatSettings program = system;
            platform::UseProgramSeparators(program);
            settings.push_back(system);
            settings.push_back(program);
        }
        return settings;
    }();
    return all;
}

// Turns a ConvertError into an empty optional, so a rejected text and a converted value can be
// compared with ==. Any other exception is not caught and propagates to the caller.
template <typename Convert> auto Converted(Convert convert) -> std::optional<decltype(convert())> {
    try {
        return convert();
    } catch (const platform::ConvertError&) {
        return std::nullopt;
    }
}

// Builds the context attached to failed requirements: the text, both separators, the short date
// pattern, the day-half markers and the reference year, all of which decide how the text converts.
QString Describe(const QString& text, const FormatSettings& settings, int referenceYear) {
    return QStringLiteral("text %1, time separator %2, date separator %3, short date %4, "
                          "AM %5, PM %6, reference year %7")
        .arg(fuzz::Shown(text), fuzz::Shown(QString(settings.timeSeparator)),
             fuzz::Shown(QString(settings.dateSeparator)), fuzz::Shown(settings.shortDateFormat),
             fuzz::Shown(settings.timeAMString), fuzz::Shown(settings.timePMString))
        .arg(referenceYear);
}

void CheckTime(const QString& text, const FormatSettings& settings, const QString& context) {
    const auto time = Converted([&] { return platform::StrToTime(text, settings); });
    if (!time)
        return;
    // Returning early above means only texts that do convert are checked.
    fuzz::Require(*time >= 0 && *time < 1, "a time is a fraction of one day", context);
    // Printed with the same settings, so the separators are the ones StrToTime reads. The
    // optionals compare equal only if the printed text also converts and gives the same value.
    const QString printed = platform::FormatDateTime(QStringLiteral("hh:nn:ss"), *time, settings);
    const auto again = Converted([&] { return platform::StrToTime(printed, settings); });
    fuzz::Require(again == time, "a time prints back to a text of the same time",
                  context + QStringLiteral(", printed ") + fuzz::Shown(printed));
    // Two blanks on each side. A text that was rejected must stay rejected, and one that converted
    // must give the same value.
    const QString padded = QStringLiteral("  ") + text + QStringLiteral("  ");
    const auto paddedTime = Converted([&] { return platform::StrToTime(padded, settings); });
    fuzz::Require(paddedTime == time, "blanks around a time change nothing", context);
}

// The pattern with four-digit years in the settings' order, which names every day exactly.
QString FullDatePattern(const FormatSettings& settings) {
    // The day order of the short date decides the pattern. A four-digit year keeps the printed
    // text from depending on the reference year.
    switch (settings.shortDateOrder()) {
    case platform::DateOrder::MonthDayYear:
        return QStringLiteral("mm/dd/yyyy");
    case platform::DateOrder::YearMonthDay:
        return QStringLiteral("yyyy/mm/dd");
    case platform::DateOrder::DayMonthYear:
        break;
    }
    // Reached for DayMonthYear, and for any order the switch does not list.
    return QStringLiteral("dd/mm/yyyy");
}

void CheckDate(const QString& text, const FormatSettings& settings, int referenceYear,
               const QString& context) {
    const auto date = Converted([&] { return platform::StrToDate(text, settings, referenceYear); });
    if (!date)
        return;
    // std::trunc removes any fraction. A converted date holding half a day, such as x.5, would
    // fail here.
    fuzz::Require(*date == std::trunc(*date), "a date has no time of day", context);
    // A date outside what DecodeDate accepts throws ConvertError, which leaves day empty and fails
    // the requirement below.
    const auto day = Converted([&] { return platform::DecodeDate(*date); });
    fuzz::Require(day.has_value(), "a date lies in the years 1 to 9999", context);

    // A full four-digit year in the settings' own day order, so reading it back must name exactly
    // the same day.
    const QString printed = platform::FormatDateTime(FullDatePattern(settings), *date, settings);
    const auto again =
        Converted([&] { return platform::StrToDate(printed, settings, referenceYear); });
    fuzz::Require(again == date, "a date prints back to a text of the same day",
                  context + QStringLiteral(", printed ") + fuzz::Shown(printed));

    // The events list writes two-digit years, which name the day again within the century
    // of the reference year.
    if (day->year / 100 == referenceYear / 100) {
        // Two-digit years are compared here only when the day lies in the reference year's
        // century, found by integer division. With reference year 2099, a day in 2026 gives 20 on
        // both sides and is checked. With reference year 2101, the sides give 20 and 21 and the
        // check is skipped.
        const QString column = EventDateText(*date, settings);
        const auto fromColumn =
            Converted([&] { return platform::StrToDate(column, settings, referenceYear); });
        fuzz::Require(fromColumn == date, "a date column reads back as the same day",
                      context + QStringLiteral(", column ") + fuzz::Shown(column));
    }
}

// Leading spaces, a sign and ASCII digits of a value within 32 bits: nothing else is a whole
// number.
std::optional<int> ExpectedInteger(const QString& text) {
    // \A and \z anchor the whole text, so trailing blanks or any other character reject it. The
    // greedy 0* swallows leading zeros and leaves one to ten significant digits. For "+007" the
    // sign is "+" and the digits are "7". For "0000" backtracking leaves "0" as the digits.
    static const QRegularExpression form(QStringLiteral("\\A *([+-]?)0*([0-9]{1,10})\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Ten digits always fit in a long long, so nothing overflows before the range check.
    // "-2147483648" is kept as the int minimum, while "2147483648" is above the int maximum and is
    // rejected.
    const long long magnitude = match.captured(2).toLongLong();
    const long long value = match.captured(1) == QLatin1String("-") ? -magnitude : magnitude;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

void CheckInteger(const QString& text) {
    const auto number = Converted([&] { return platform::StrToInt(text); });
    // StrToInt must reject exactly the texts the expected form rejects, and must give the same
    // value for all the others.
    fuzz::Require(number == ExpectedInteger(text),
                  "a whole number is leading blanks, a sign and digits within 32 bits",
                  fuzz::Shown(text));
    if (!number)
        return;
    // QString::number prints the plain decimal form, with no blanks and no plus sign.
    const QString printed = QString::number(*number);
    const auto again = Converted([&] { return platform::StrToInt(printed); });
    fuzz::Require(again == number, "a whole number prints back to a text of the same number",
                  fuzz::Shown(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One byte picks the settings and two bytes give the year. Shorter inputs are skipped.
    constexpr std::size_t HeaderSize = 3;
    if (size < HeaderSize)
        return 0;
    const std::vector<FormatSettings>& all = AllSettings();
    // The byte is taken modulo the 32 entries, so every value from 0 to 255 names an entry.
    const FormatSettings& settings = all[data[0] % all.size()];
    // Little-endian: data[1] is the low byte. Because << binds tighter than |, bytes 0xEA, 0x07
    // give 2026, and the result is 2026 % MaxYear + 1. The year therefore always lies from 1 to
    // MaxYear, and never 0.
    const int referenceYear = 1 + (data[1] | data[2] << 8) % platform::MaxYear;
    // Everything after the header is the text. Invalid UTF-8 sequences still give a QString, so
    // every input is checked.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + HeaderSize),
                                           static_cast<qsizetype>(size - HeaderSize));
    // Built once and shared by the time and date checks. CheckInteger reports only the text,
    // because settings do not affect it.
    const QString context = Describe(text, settings, referenceYear);
    CheckTime(text, settings, context);
    CheckDate(text, settings, referenceYear, context);
    CheckInteger(text);
    return 0;
}
