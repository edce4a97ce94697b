#pragma once

#include <QString>

namespace platform {
class Clock;
class ProfileService;
struct FormatSettings;
} // namespace platform

inline constexpr char SettingsFileName[] = "Quelbin.Ini";

// The program's own settings: the file "Quelbin.Ini" with its sections "setup" (the options)
// and "Informazioni" (what program wrote the files). Read and written afresh at every use.

QString ReadSetupSetting(const platform::ProfileService& profile, const QString& key);
void WriteSetupSetting(const platform::ProfileService& profile, const QString& key,
                       const QString& value);

// "Autore" := the maker text and "Programma" := the release, in section "Informazioni".
void WriteProgramInfo(const platform::ProfileService& profile);

// Today as the text that "lastDay" holds: the short date when it reads back as the same day
// with the same settings, else day, month and year as numbers in the short date's order.
QString TodayDateText(const platform::Clock& clock, const platform::FormatSettings& settings);
