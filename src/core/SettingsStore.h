#pragma once

#include <QString>

namespace platform {
class ProfileService;
} // namespace platform

// Keys of INI files, read and written afresh at every use. ReadSetting gives the empty text for
// a missing file, section or key; WriteSetting throws platform::SettingsWriteError when the
// write is refused.
QString ReadSetting(const platform::ProfileService& profile, const QString& fileName,
                    const QString& key, const QString& section);
void WriteSetting(const platform::ProfileService& profile, const QString& fileName,
                  const QString& key, const QString& section, const QString& value);
QString BoolText(bool flag);
bool IsTrueText(const QString& text);
