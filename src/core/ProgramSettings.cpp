#include "core/ProgramSettings.h"

#include "core/Release.h"
#include "core/SettingsStore.h"
#include "platform/Clock.h"
#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"

namespace {

const QString SettingsFile = QLatin1String(SettingsFileName);
const QString SetupSection = QStringLiteral("setup");
const QString InfoSection = QStringLiteral("Informazioni");

// Day, month and four-digit year as numbers, in the order of the short date format.
QString NumericDatePattern(platform::DateOrder order) {
    switch (order) {
    case platform::DateOrder::MonthDayYear:
        return QStringLiteral("mm/dd/yyyy");
    case platform::DateOrder::YearMonthDay:
        return QStringLiteral("yyyy/mm/dd");
    case platform::DateOrder::DayMonthYear:
        break;
    }
    return QStringLiteral("dd/mm/yyyy");
}

bool ReadsBackAs(const QString& text, platform::DateValue day,
                 const platform::FormatSettings& settings, int year) {
    try {
        return platform::StrToDate(text, settings, year) == day;
    } catch (const platform::ConvertError&) {
        return false;
    }
}

} // namespace

QString ReadSetupSetting(const platform::ProfileService& profile, const QString& key) {
    return ReadSetting(profile, SettingsFile, key, SetupSection);
}

void WriteSetupSetting(const platform::ProfileService& profile, const QString& key,
                       const QString& value) {
    WriteSetting(profile, SettingsFile, key, SetupSection, value);
}

void WriteProgramInfo(const platform::ProfileService& profile) {
    WriteSetting(profile, SettingsFile, QStringLiteral("Autore"), InfoSection, MakerText());
    WriteSetting(profile, SettingsFile, QStringLiteral("Programma"), InfoSection,
                 QLatin1String(ProgramRelease));
}

QString TodayDateText(const platform::Clock& clock, const platform::FormatSettings& settings) {
    const QDate today = clock.today();
    const platform::DateValue day = platform::EncodeDate(today.year(), today.month(), today.day());
    const QString shortDate = platform::FormatDateTime(QStringLiteral("ddddd"), day, settings);
    // Many short dates hold a month name or text after the year ("17 Dec 2026",
    // "2026. 12. 17."), which the date parsing does not read: such a "lastDay" would fail at
    // every start and turn "once a day" into "every start".
    if (ReadsBackAs(shortDate, day, settings, today.year()))
        return shortDate;
    return platform::FormatDateTime(NumericDatePattern(settings.shortDateOrder()), day, settings);
}
