#pragma once

#include <QString>

namespace platform {

// Where settings files named without a folder are kept: a folder of the user's own in the
// program, a temporary one in tests.
class SettingsFolder {
public:
    virtual ~SettingsFolder() = default;
    virtual QString path() const = 0;
};

// The lock file that the running copy holds in the settings folder, and an import while it
// writes the event file.
inline constexpr char LockFileName[] = "Quelbin.lock";

// $XDG_CONFIG_HOME/quelbin, or ~/.config/quelbin when the variable is unset or empty.
class XdgSettingsFolder final : public SettingsFolder {
public:
    QString path() const override;
};

// The INI profile-file service: single values by file, section and key. Section and key names
// are looked up without regard to letter case; lines the service does not know are kept.
// Nothing is cached: every call reads or writes the file afresh.
class ProfileService {
public:
    explicit ProfileService(const SettingsFolder& folder) : folder_(folder) {}

    // The stored value cut to maxChars characters, or fallback when the file, section or key
    // is missing or the file cannot be read (a pipe, a device or a folder cannot).
    QString readString(const QString& fileName, const QString& section, const QString& key,
                       const QString& fallback, int maxChars) const;
    // Stores the value, creating the folder, file, section or key as needed; the file is
    // replaced atomically. False when the write is refused or the value holds a line break,
    // and when something that cannot be read stands at the path: it is left in place.
    bool writeString(const QString& fileName, const QString& section, const QString& key,
                     const QString& value) const;

    // The full path of a file name: one without a folder lies in the settings folder.
    QString resolve(const QString& fileName) const;

private:
    const SettingsFolder& folder_;
};

} // namespace platform
