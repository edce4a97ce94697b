#include "platform/ProfileService.h"

#include "platform/AtomicFile.h"
#include "platform/PosixFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

// The INI dialect of the settings files, read as the Windows profile service reads them:
//  - "[name]" starts a section; text after the "]" is ignored.
//  - "key=value" is a value line; the key is everything before the first "=".
//  - Section and key names are trimmed of blanks (space, tab) and compared with ASCII letters
//    folded, so "[Setup]" and " setup " name the same section.
//  - The value is everything after the first "=" up to the line end, trimmed of blanks, so a
//    hand-edited "key = value" holds "value". When what is left starts and ends with the same
//    quote (" or '), that one pair goes too and what is inside is kept whole, blanks included.
//    So a value that would not read back as it is (one with blanks at either end, or one
//    between a pair of quotes) is written inside double quotes; any other value, "=", ";",
//    "#" and quotes inside included, is written as it is. Nothing else is quoted or escaped.
//  - Lines whose first non-blank character is ";" or "#" are comments. Lines before the first
//    section, and lines of no known form, are ignored when reading and kept when writing.
//  - LF and CR LF both end a line, and so does a CR at the very end of the file, where an
//    LF was cut off. A UTF-8 byte order mark at the start is skipped.
//  - When a section or key appears twice, only the first occurrence counts, for reading and
//    writing alike, so a value written is the value read back.

namespace platform {

namespace {

const QByteArray Utf8ByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// One line of the file as raw bytes, so lines the service leaves alone are written back
// exactly, even when they are not valid UTF-8.
struct IniLine {
    QByteArray text;       // without the line end
    QByteArray terminator; // "\n", "\r\n"; "\r" or empty for a last line without an LF
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;
    qsizetype equalsAt = -1; // position of the "=" on a key line
};

// A name or value as written. Unlike QString::fromUtf8 it keeps a U+FEFF at the start of
// the piece, which is part of the text here, not a byte order mark: a value or name that
// begins with one must read back as it was written.
QString DecodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsBlankCharacter(QChar c) {
    return c == u' ' || c == u'\t';
}

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankCharacter(text[begin]))
        ++begin;
    while (end > begin && IsBlankCharacter(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

char16_t AsciiLower(QChar c) {
    const char16_t unit = c.unicode();
    return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool SameName(const QString& a, const QString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](QChar x, QChar y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

std::vector<IniLine> SplitLines(const QByteArray& content) {
    std::vector<IniLine> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype newline = content.indexOf('\n', start);
        if (newline < 0) {
            // A final CR ends the line, so that the value read is the one read once an added
            // line has completed the CR to CR LF.
            const bool cr = content.endsWith('\r');
            const qsizetype textEnd = cr ? content.size() - 1 : content.size();
            lines.push_back({content.mid(start, textEnd - start), cr ? "\r" : ""});
            break;
        }
        const bool crlf = newline > start && content[newline - 1] == '\r';
        const qsizetype textEnd = crlf ? newline - 1 : newline;
        lines.push_back({content.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    return lines;
}

QByteArray JoinLines(const std::vector<IniLine>& lines) {
    QByteArray content;
    for (const IniLine& line : lines)
        content += line.text + line.terminator;
    return content;
}

ParsedLine Parse(const QByteArray& text) {
    qsizetype first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    if (first == text.size() || text[first] == ';' || text[first] == '#')
        return {};
    if (text[first] == '[') {
        const qsizetype close = text.indexOf(']', first + 1);
        if (close < 0)
            return {};
        const QString name = DecodeUtf8(text.mid(first + 1, close - first - 1));
        return {LineKind::Section, TrimBlanks(name), -1};
    }
    const qsizetype equals = text.indexOf('=', first);
    if (equals < 0)
        return {};
    return {LineKind::Key, TrimBlanks(DecodeUtf8(text.left(equals))), equals};
}

// Where a section and key stand in the file, by line index.
struct Location {
    std::optional<std::size_t> section; // the section's header line
    std::optional<std::size_t> key;     // the key's line inside that section
    std::size_t lastLineOfSection = 0;  // header, or the section's last key line
    std::optional<ParsedLine> keyLine;  // the parsed key line, when found
};

Location Locate(const std::vector<IniLine>& lines, const QString& section, const QString& key) {
    Location found;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        QByteArray text = lines[index].text;
        if (index == 0 && text.startsWith(Utf8ByteOrderMark))
            text.remove(0, Utf8ByteOrderMark.size());
        ParsedLine parsed = Parse(text);
        if (parsed.kind == LineKind::Section) {
            if (found.section)
                break; // the first matching section has ended
            if (SameName(parsed.name, section)) {
                found.section = index;
                found.lastLineOfSection = index;
            }
        } else if (parsed.kind == LineKind::Key && found.section) {
            found.lastLineOfSection = index;
            if (SameName(parsed.name, key)) {
                // The byte order mark can only precede a section header, never a key line
                // inside a section, so equalsAt indexes lines[index].text as it is.
                found.key = index;
                found.keyLine = std::move(parsed);
                break;
            }
        }
    }
    return found;
}

// The whole file; nullopt when it cannot be read. A pipe or a device at the path cannot: it
// would hold the program at the open or the first read, and no settings come from it.
std::optional<QByteArray> ReadWholeFile(const QString& path) {
    try {
        return ReadWhole(OpenRegularFile(QFile::encodeName(path)));
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

QString CutToLength(const QString& value, int maxChars) {
    const qsizetype limit = std::max(0, maxChars);
    if (value.size() <= limit)
        return value;
    QString cut = value.left(limit);
    // Half of a surrogate pair is no character: drop it rather than keep a broken one.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// The value a value line holds: the text after the "=" without the blanks around it, and
// without one pair of the same quotes around what is left.
QString ValueOf(const QByteArray& text) {
    const QString value = TrimBlanks(DecodeUtf8(text));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The text written after the "=", which ValueOf turns back into value.
QString StoredText(const QString& value) {
    const bool readsBackAsItIs =
        value.isEmpty() ||
        (!IsBlankCharacter(value.front()) && !IsBlankCharacter(value.back()) &&
         !(value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
    return readsBackAsItIs ? value : u'"' + value + u'"';
}

bool HasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

// Names that could not be found again after writing, or would change other lines' meaning.
bool IsWritableName(const QString& section, const QString& key) {
    const QString trimmedKey = TrimBlanks(key);
    if (HasLineBreak(section) || HasLineBreak(key) || section.contains(u']'))
        return false;
    if (trimmedKey.isEmpty() || key.contains(u'='))
        return false;
    // A key starting like a comment or a section header would not read as a key.
    const QChar first = trimmedKey.front();
    return first != u';' && first != u'#' && first != u'[';
}

QByteArray NewlineOf(const std::vector<IniLine>& lines) {
    for (const IniLine& line : lines) {
        if (line.terminator == "\n" || line.terminator == "\r\n")
            return line.terminator;
    }
    return QByteArrayLiteral("\n");
}

// Gives the last line of the file a full line end before a line is added after it; a lone
// CR there becomes CR LF, keeping its bytes.
void CompleteLineEnd(IniLine& line, const QByteArray& newline) {
    if (line.terminator.isEmpty())
        line.terminator = newline;
    else if (line.terminator == "\r")
        line.terminator = QByteArrayLiteral("\r\n");
}

// Adds the new key, or a new section with it, or replaces the existing key's value.
void Store(std::vector<IniLine>& lines, const QString& section, const QString& key,
           const QString& value) {
    const QByteArray newline = NewlineOf(lines);
    const Location found = Locate(lines, section, key);
    const QByteArray valueBytes = StoredText(value).toUtf8();
    if (found.key) {
        IniLine& line = lines[*found.key];
        line.text = line.text.left(found.keyLine->equalsAt + 1) + valueBytes;
        return;
    }
    const QByteArray keyLine = TrimBlanks(key).toUtf8() + '=' + valueBytes;
    if (found.section) {
        CompleteLineEnd(lines[found.lastLineOfSection], newline);
        const auto position = lines.begin() + static_cast<std::ptrdiff_t>(found.lastLineOfSection);
        lines.insert(position + 1, IniLine{keyLine, newline});
        return;
    }
    if (!lines.empty())
        CompleteLineEnd(lines.back(), newline);
    lines.push_back({'[' + TrimBlanks(section).toUtf8() + ']', newline});
    lines.push_back({keyLine, newline});
}

// Replaces the file whole, so a reader or a crash sees either the old file or the new one,
// never a part of either; a link stays a link, and a file that may not be rewritten is not.
bool ReplaceFile(const QString& path, const QByteArray& content) {
    try {
        ReplaceFileAtomically(path, content);
        return true;
    } catch (const FileSystemError&) {
        return false;
    }
}

} // namespace

QString XdgSettingsFolder::path() const {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative setting would make the place depend on the working directory; the XDG rules
    // say to ignore it.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/quelbin"));
}

QString ProfileService::resolve(const QString& fileName) const {
    if (fileName.contains(u'/'))
        return fileName;
    return folder_.path() + u'/' + fileName;
}

QString ProfileService::readString(const QString& fileName, const QString& section,
                                   const QString& key, const QString& fallback,
                                   int maxChars) const {
    const std::optional<QByteArray> content = ReadWholeFile(resolve(fileName));
    if (!content)
        return fallback;
    const std::vector<IniLine> lines = SplitLines(*content);
    const Location found = Locate(lines, TrimBlanks(section), TrimBlanks(key));
    if (!found.key)
        return fallback;
    const QByteArray& text = lines[*found.key].text;
    return CutToLength(ValueOf(text.mid(found.keyLine->equalsAt + 1)), maxChars);
}

bool ProfileService::writeString(const QString& fileName, const QString& section,
                                 const QString& key, const QString& value) const {
    if (HasLineBreak(value) || !IsWritableName(section, key))
        return false;
    const QString path = resolve(fileName);
    std::vector<IniLine> lines;
    if (QFileInfo::exists(path)) {
        // Never replace a file whose content could not be read: its other lines would be lost.
        // Nor a pipe or a device that the user put there: the refusal tells them, where a
        // file put in its place would take it away unseen.
        const std::optional<QByteArray> content = ReadWholeFile(path);
        if (!content)
            return false;
        lines = SplitLines(*content);
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    Store(lines, TrimBlanks(section), TrimBlanks(key), value);
    return ReplaceFile(path, JoinLines(lines));
}

} // namespace platform
