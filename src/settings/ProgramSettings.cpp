/*
 * Wraps the shared ReadSetting and WriteSetting for one settings file, keeping setup options in
 * their own section and the maker text and program release in another, and renders today's date
 * from the clock as short-date text.
 */
#include "settings/ProgramSettings.h"

#include "app/Release.h"
#include "events/EventFile.h"
#include "platform/Clock.h"
#include "platform/DateValue.h"
#include "platform/TextConversions.h"
#include "util/UUtil.h"

namespace {

const QString SettingsFile = QStringLiteral("Quelbin.Ini");
const QString SetupSection = QStringLiteral("setup");
const QString InfoSection = QStringLiteral("Informazioni");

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

// Goes through a date value so that FormatDateTime's "ddddd" gives today in the settings' short
// date format, with their date separator and order of parts.
QString TodayDateText(const platform::Clock& clock, const platform::FormatSettings& settings) {
    const QDate today = clock.today();
    return platform::FormatDateTime(QStringLiteral("ddddd"),
                                    platform::EncodeDate(today.year(), today.month(), today.day()),
                                    settings);
}
