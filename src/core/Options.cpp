/*
 * Reads and writes the setup options one key at a time through ReadSetupSetting and
 * WriteSetupSetting on the profile. Switches are stored as the text BoolText gives and read back
 * with IsTrueText. The days-before count is parsed from its stored text.
 */
#include "core/Options.h"

#include "core/ProgramSettings.h"
#include "core/SettingsStore.h"
#include "platform/Errors.h"
#include "platform/TextConversions.h"

namespace {

// These are the key strings as stored in the settings file. Renaming one makes reads miss the
// values already stored under the old key.
constexpr char DataDirectoryKey[] = "path";
constexpr char ShowMessagesKey[] = "messages";
constexpr char StartMurphyKey[] = "startMurphy";
constexpr char MinimizeKey[] = "minimize";
constexpr char SortedKey[] = "sorted";
constexpr char CheckAtEveryStartKey[] = "checkDay";
constexpr char LastCheckDayKey[] = "lastDay";
constexpr char DaysBeforeKey[] = "dayBefore";

} // namespace

QString Options::read(const char* key) const {
    return ReadSetupSetting(profile_, QLatin1String(key));
}

bool Options::readSwitch(const char* key) const {
    return IsTrueText(read(key));
}

void Options::write(const char* key, const QString& value) const {
    WriteSetupSetting(profile_, QLatin1String(key), value);
}

void Options::writeSwitch(const char* key, bool on) const {
    write(key, BoolText(on));
}

QString Options::dataDirectory() const {
    return read(DataDirectoryKey);
}

void Options::setDataDirectory(const QString& folder) const {
    write(DataDirectoryKey, folder);
}

bool Options::showMessages() const {
    return readSwitch(ShowMessagesKey);
}

void Options::setShowMessages(bool on) const {
    writeSwitch(ShowMessagesKey, on);
}

bool Options::startMurphy() const {
    return readSwitch(StartMurphyKey);
}

void Options::setStartMurphy(bool on) const {
    writeSwitch(StartMurphyKey, on);
}

bool Options::minimize() const {
    return readSwitch(MinimizeKey);
}

void Options::setMinimize(bool on) const {
    writeSwitch(MinimizeKey, on);
}

bool Options::sorted() const {
    return readSwitch(SortedKey);
}

void Options::setSorted(bool on) const {
    writeSwitch(SortedKey, on);
}

bool Options::checkAtEveryStart() const {
    return readSwitch(CheckAtEveryStartKey);
}

void Options::setCheckAtEveryStart(bool on) const {
    writeSwitch(CheckAtEveryStartKey, on);
}

QString Options::lastCheckDay() const {
    return read(LastCheckDayKey);
}

void Options::setLastCheckDay(const QString& dayText) const {
    write(LastCheckDayKey, dayText);
}

quint8 Options::daysBefore() const {
    try {
        // The mask keeps the low 8 bits, so a stored 260 reads as 4 and -1 as 255. A value that
        // does not convert falls back to DefaultDaysBefore.
        return static_cast<quint8>(platform::StrToInt(read(DaysBeforeKey)) & 0xFF);
    } catch (const platform::ConvertError&) {
        return DefaultDaysBefore;
    }
}

// The text is stored as given, without a check; daysBefore masks it or falls back to the default
// when reading.
void Options::setDaysBefore(const QString& number) const {
    write(DaysBeforeKey, number);
}
