#include "core/SettingsStore.h"

#include "platform/Errors.h"
#include "platform/ProfileService.h"

#include <algorithm>
#include <limits>

namespace {

// Values are read whole, however long: a data folder's path cut short would name another
// folder, or none.
constexpr int WholeValue = std::numeric_limits<int>::max();

char16_t AsciiLower(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

char16_t AsciiUpper(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// Only ASCII letters are folded: a Unicode-aware lower case could turn other letters into
// something that spells ".ini".
QString AsciiLowerCopy(const QString& text) {
    QString lower = text;
    for (QChar& c : lower)
        c = QChar(AsciiLower(c.unicode()));
    return lower;
}

// "prefs" becomes "prefs.ini"; any name already holding ".ini" in any letter case, even
// "old.INI.bak", is kept as it is.
QString SettingsFileName(const QString& fileName) {
    if (AsciiLowerCopy(fileName).contains(QStringLiteral(".ini")))
        return fileName;
    return fileName + QStringLiteral(".ini");
}

} // namespace

QString ReadSetting(const platform::ProfileService& profile, const QString& fileName,
                    const QString& key, const QString& section) {
    return profile.readString(SettingsFileName(fileName), section, key, QString(), WholeValue);
}

void WriteSetting(const platform::ProfileService& profile, const QString& fileName,
                  const QString& key, const QString& section, const QString& value) {
    const QString name = SettingsFileName(fileName);
    if (!profile.writeString(name, section, key, value))
        throw platform::SettingsWriteError(name);
}

QString BoolText(bool flag) {
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

bool IsTrueText(const QString& text) {
    const QString expected = QStringLiteral("TRUE");
    return text.size() == expected.size() &&
           std::equal(text.begin(), text.end(), expected.begin(),
                      [](QChar c, QChar wanted) { return AsciiUpper(c.unicode()) == wanted; });
}
