// The settings file as the INI profile service sees it: any file content, then a read of any
// key, a write of one key and reads after it.
//
// Input (FuzzedDataProvider): the written section, key and value, another section and key,
// each a text ended by a lone backslash; the file content is the rest. The last byte, taken
// first, is the cut length of one read.

#include "FuzzSupport.h"

#include "platform/ProfileService.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString FileName = QStringLiteral("Quelbin.Ini");
const QString Missing = QStringLiteral("\x01missing");
constexpr int Whole = 1 << 20;
constexpr std::size_t MaxNameBytes = 40;

class Folder final : public platform::SettingsFolder {
public:
    QString path() const override { return fuzz::WorkFolder().path(); }
};

// Names as the service compares them: blanks around dropped, ASCII letters folded.
QString Folded(const QString& name) {
    QString folded;
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        folded += (unit >= u'A' && unit <= u'Z') ? QChar(unit - u'A' + u'a') : c;
    }
    qsizetype begin = 0;
    qsizetype end = folded.size();
    while (begin < end && (folded[begin] == u' ' || folded[begin] == u'\t'))
        ++begin;
    while (end > begin && (folded[end - 1] == u' ' || folded[end - 1] == u'\t'))
        --end;
    return folded.mid(begin, end - begin);
}

bool SameKey(const QString& section1, const QString& key1, const QString& section2,
             const QString& key2) {
    return Folded(section1) == Folded(section2) && Folded(key1) == Folded(key2);
}

bool IsPlainName(const QString& name) {
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x80 && c.isLetterOrNumber();
    });
}

// The file's lines without their line ends: LF, CR LF, or a CR at the very end. A last line
// end adds no line.
QList<QByteArray> LinesOf(const QByteArray& content) {
    if (content.isEmpty())
        return {};
    QList<QByteArray> lines = content.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (!lines.isEmpty() && content.endsWith('\n'))
        lines.removeLast();
    return lines;
}

// Every line of the old file stands in the new one, in its order: either one line was
// changed in place, or lines were only added.
bool OldLinesKept(const QByteArray& before, const QByteArray& after) {
    const QList<QByteArray> old = LinesOf(before);
    const QList<QByteArray> now = LinesOf(after);
    if (now.size() == old.size()) {
        qsizetype changed = 0;
        for (qsizetype i = 0; i < old.size(); ++i)
            changed += old[i] == now[i] ? 0 : 1;
        return changed <= 1;
    }
    if (now.size() < old.size())
        return false;
    qsizetype next = 0;
    for (const QByteArray& line : now) {
        if (next < old.size() && old[next] == line)
            ++next;
    }
    return next == old.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const int cut = provider.ConsumeIntegralInRange<int>(-1, 40);
    const QString section = fuzz::ConsumeText(provider, MaxNameBytes);
    const QString key = fuzz::ConsumeText(provider, MaxNameBytes);
    const QString value = fuzz::ConsumeText(provider, 200);
    const QString otherSection = fuzz::ConsumeText(provider, MaxNameBytes);
    const QString otherKey = fuzz::ConsumeText(provider, MaxNameBytes);
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), static_cast<qsizetype>(rest.size()));

    static const Folder folder;
    const platform::ProfileService profile(folder);
    const QString path = profile.resolve(FileName);
    fuzz::Require(fuzz::WriteFile(path, before), "the test file can be written");
    const QString context = QStringLiteral("[%1] %2 = %3; other [%4] %5")
                                .arg(fuzz::Shown(section), fuzz::Shown(key), fuzz::Shown(value),
                                     fuzz::Shown(otherSection), fuzz::Shown(otherKey));

    const QString whole = profile.readString(FileName, otherSection, otherKey, Missing, Whole);
    const QString cutRead = profile.readString(FileName, otherSection, otherKey, Missing, cut);
    fuzz::Require(whole == Missing
                      ? cutRead == Missing
                      : cutRead.size() <= std::max(cut, 0) && whole.startsWith(cutRead),
                  "a read cut to a length gives the start of the value", context);
    fuzz::Require(fuzz::ReadFile(path) == before, "reading leaves the file as it was", context);

    const bool written = profile.writeString(FileName, section, key, value);
    const QByteArray after = fuzz::ReadFile(path);
    if (!written) {
        fuzz::Require(after == before, "a refused write leaves the file as it was", context);
        const bool mayRefuse = value.contains(u'\r') || value.contains(u'\n') ||
                               !IsPlainName(section) || !IsPlainName(key);
        fuzz::Require(mayRefuse, "a plain key and a one-line value are written", context);
        return 0;
    }
    fuzz::Require(!value.contains(u'\r') && !value.contains(u'\n'),
                  "a value with a line break is refused", context);
    fuzz::Require(profile.readString(FileName, section, key, Missing, Whole) == value,
                  "a written value reads back exactly", context);
    fuzz::Require(OldLinesKept(before, after), "the lines of the file are kept",
                  context + QStringLiteral("; before ") + fuzz::Shown(before) +
                      QStringLiteral("; after ") + fuzz::Shown(after));
    if (!SameKey(section, key, otherSection, otherKey)) {
        const QString otherAfter =
            profile.readString(FileName, otherSection, otherKey, Missing, Whole);
        fuzz::Require(otherAfter == whole, "writing one key leaves the others as they read",
                      context + QStringLiteral("; before ") + fuzz::Shown(before) +
                          QStringLiteral("; after ") + fuzz::Shown(after));
    }
    fuzz::Require(profile.writeString(FileName, section, key, value) &&
                      fuzz::ReadFile(path) == after,
                  "writing the same value again changes nothing", context);
    return 0;
}
