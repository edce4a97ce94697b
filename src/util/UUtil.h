#pragma once

#include <QString>

namespace platform {
class DesktopServices;
class ProfileService;
} // namespace platform

// Shows text in the plain message box (no icon, the application title as caption, OK) and
// returns when the user has closed it.
void ShowNote(platform::DesktopServices& desktop, const QString& text);

// Fixed-column text helpers of the event lines (UUtilText.cpp). Characters of code 0 to 32 are
// blanks for the trims; characters above 127 never are.
QString PadOrCut(const QString& text, quint16 width);
QString TrimText(const QString& text);
QString TrimLeading(const QString& text);
QString TrimTrailing(const QString& text);

// The settings file (UUtilSettings.cpp). ReadSetting gives the empty text for a missing file,
// section or key; WriteSetting throws platform::SettingsWriteError when the write is refused.
QString ReadSetting(const platform::ProfileService& profile, const QString& fileName,
                    const QString& key, const QString& section);
void WriteSetting(const platform::ProfileService& profile, const QString& fileName,
                  const QString& key, const QString& section, const QString& value);
QString BoolText(bool flag);
bool IsTrueText(const QString& text);
