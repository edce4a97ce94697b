/*
 * Turns the bytes of a vCard file into properties. AsUtf8 first brings a UTF-16 file, or one with
 * a UTF-8 byte order mark, to plain UTF-8. LogicalLines then splits at CR, LF or CRLF and joins
 * folded lines and quoted-printable soft breaks, using GrowingLine to read each line's head only
 * once. ParseProperty cuts a logical line into group, name, parameters and raw value. Parameter,
 * CharsetOf, RawText, Components and Unescape read those parts afterwards.
 */
#include "core/VCardProperties.h"

#include "platform/Windows1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace vcard::detail {

namespace {

// A CR followed by LF is one break, so "a\r\nb" gives two lines, while "a\n\rb" gives three with
// an empty one between. A break at the very end adds no empty line after it.
QByteArrayList PhysicalLines(const QByteArray& bytes) {
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c != '\n' && c != '\r')
            continue;
        lines << bytes.mid(start, at - start);
        if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    if (start < bytes.size())
        lines << bytes.mid(start);
    return lines;
}

// Where the value starts: the first ':' that is not inside a quoted parameter value.
qsizetype ValueColon(const QByteArray& line) {
    bool quoted = false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line[at] == '"')
            quoted = !quoted;
        else if (line[at] == ':' && !quoted)
            return at;
    }
    return -1;
}

// Splits at each ';' outside quotes and keeps the quote characters in the parts. An empty head
// gives one empty part, and a trailing ';' gives a trailing empty part.
QByteArrayList SplitParameters(const QByteArray& head) {
    QByteArrayList parts;
    QByteArray part;
    bool quoted = false;
    for (const char c : head) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Only '=' with two hex digits after it becomes a byte, so "=C3=A9" gives the bytes 0xC3 0xA9. Any
// other '=', such as a soft break left at the end, stays as it is.
QByteArray DecodeQuotedPrintable(const QByteArray& text) {
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == '=' && at + 2 < text.size() && HexDigit(text[at + 1]) >= 0 &&
            HexDigit(text[at + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(text[at + 1]) * 16 + HexDigit(text[at + 2]));
            at += 2;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}

// Windows-1252 through the program's own table, which keeps the five bytes the code page
// leaves undefined; every other set through Qt's converters (ICU's, on Debian).
std::optional<QString> DecodeCharset(const QByteArray& bytes, const QByteArray& charset) {
    // Charset names compare without regard to case, and no CHARSET parameter means UTF-8. The
    // nullopt of a name Qt has no converter for lets the caller tell an unknown set from an empty
    // value.
    const QByteArray name = charset.toLower();
    if (name.isEmpty() || name == "utf-8" || name == "utf8")
        return QString::fromUtf8(bytes);
    if (name == "windows-1252" || name == "cp1252")
        return platform::DecodeWindows1252(bytes);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    return decoder.decode(bytes);
}

// The parameter only has to contain the word, so both "ENCODING=QUOTED-PRINTABLE" and the bare
// "QUOTED-PRINTABLE" of vCard 2.1 count.
bool Encoded(const Property& property) {
    for (const QByteArray& parameter : property.parameters)
        if (parameter.toUpper().contains("QUOTED-PRINTABLE"))
            return true;
    return false;
}

// Without a byte order mark, a file of vCards starts with "BEGIN" or blank lines: in UTF-16,
// every other byte of those is zero.
std::optional<QStringConverter::Encoding> Utf16Without(const QByteArray& file) {
    // With "B\0" as the first two bytes the file is read as little-endian, and with "\0B" as
    // big-endian.
    if (file.size() < 2)
        return std::nullopt;
    if (file[0] == '\0' && file[1] != '\0')
        return QStringConverter::Utf16BE;
    if (file[0] != '\0' && file[1] == '\0')
        return QStringConverter::Utf16LE;
    return std::nullopt;
}

} // namespace

// A UTF-8 byte order mark is dropped, a UTF-16 one is skipped before decoding, and bytes that look
// like neither are returned unchanged.
QByteArray AsUtf8(const QByteArray& file) {
    if (file.startsWith("\xef\xbb\xbf"))
        return file.mid(3);
    std::optional<QStringConverter::Encoding> encoding;
    qsizetype start = 0;
    if (file.startsWith("\xff\xfe")) {
        encoding = QStringConverter::Utf16LE;
        start = 2;
    } else if (file.startsWith("\xfe\xff")) {
        encoding = QStringConverter::Utf16BE;
        start = 2;
    } else {
        encoding = Utf16Without(file);
    }
    if (!encoding)
        return file;
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    return QString(decoder.decode(file.mid(start))).toUtf8();
}

namespace {

// A logical line as it grows by unfolding, with what is known of its head so far. The head
// ends at the first unquoted colon; each byte is looked at once, however many lines are
// joined, so that a long run of soft breaks costs time in proportion to its length.
class GrowingLine {
public:
    // text_ refers to the last entry of LogicalLines' list. LogicalLines builds a new GrowingLine
    // after every entry it appends, because appending may move the entries.
    explicit GrowingLine(QByteArray& text) : text_(text) {}

    // Whether the property is quoted-printable: only known once its head has ended.
    bool isQuotedPrintable() {
        while (colon_ < 0 && scanned_ < text_.size()) {
            const char c = text_[scanned_];
            if (c == '"')
                quoted_ = !quoted_;
            else if (c == ':' && !quoted_)
                colon_ = scanned_;
            ++scanned_;
        }
        // A line with no colon yet, or one that starts with ':' and so has no name, is not taken
        // as quoted-printable.
        if (colon_ <= 0)
            return false;
        // Once the colon is found the head no longer changes, so the answer is worked out once and
        // kept.
        if (!quotedPrintable_)
            quotedPrintable_ = text_.left(colon_).toUpper().contains("QUOTED-PRINTABLE");
        return *quotedPrintable_;
    }

    // The clamp keeps the scan position inside the text when the '=' just removed had already been
    // scanned.
    void chopSoftBreak() {
        text_.chop(1);
        scanned_ = std::min(scanned_, text_.size());
    }

    void append(QByteArrayView more) { text_ += more; }

private:
    QByteArray& text_;
    qsizetype scanned_ = 0;
    qsizetype colon_ = -1;
    bool quoted_ = false;
    std::optional<bool> quotedPrintable_;
};

} // namespace

QByteArrayList LogicalLines(const QByteArray& bytes) {
    QByteArrayList logical;
    std::optional<GrowingLine> last;
    for (const QByteArray& line : PhysicalLines(bytes)) {
        if (last) {
            // A soft line break, whose next line some phones do not indent.
            if (logical.last().endsWith('=') && last->isQuotedPrintable()) {
                last->chopSoftBreak();
                last->append(line);
                continue;
            }
            // Exactly one leading blank or tab is dropped; any further ones stay in the value.
            if (line.startsWith(' ') || line.startsWith('\t')) {
                last->append(QByteArrayView(line).sliced(1));
                continue;
            }
        }
        logical << line;
        last.emplace(logical.last());
    }
    return logical;
}

// A colon at position 0 means there is no name, and one that is missing means there is no value.
// "item1.TEL;TYPE=CELL:123" gives group ITEM1, name TEL, parameters ["TYPE=CELL"] and value "123".
std::optional<Property> ParseProperty(const QByteArray& line) {
    const qsizetype colon = ValueColon(line);
    if (colon <= 0)
        return std::nullopt;
    QByteArrayList head = SplitParameters(line.left(colon));
    QByteArray name = head.takeFirst().trimmed().toUpper();
    QByteArray group;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        group = name.left(dot);
        name = name.mid(dot + 1);
    }
    return Property{group, name, head, line.mid(colon + 1)};
}

// key must be given in upper case, since it is compared with the upper-cased parameter. The first
// match wins, and surrounding quotes are removed, so CHARSET="UTF-8" gives UTF-8.
std::optional<QByteArray> Parameter(const Property& property, const char* key) {
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& parameter : property.parameters) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toUpper().startsWith(prefix)) {
            QByteArray value = trimmed.mid(prefix.size());
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return std::nullopt;
}

QByteArray CharsetOf(const Property& property) {
    return Parameter(property, "CHARSET").value_or(QByteArray()).trimmed();
}

std::optional<QString> RawText(const Property& property) {
    const QByteArray bytes =
        Encoded(property) ? DecodeQuotedPrintable(property.value) : property.value;
    return DecodeCharset(bytes, CharsetOf(property));
}

// "\n" or "\N" becomes a line break, and any other escaped character is kept without its backslash
// ("\," gives ","). A lone backslash at the end stays.
QString Unescape(QStringView text) {
    QString plain;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != u'\\' || at + 1 == text.size()) {
            plain += text[at];
            continue;
        }
        const QChar next = text[++at];
        plain += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    }
    return plain;
}

// An escaped character is stepped over, so "\;" does not split, and unescaping happens only after
// the split. "Rossi;Mario;;;" gives five parts, the last three empty.
QStringList Components(const QString& text) {
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == u'\\') {
            ++at;
        } else if (text[at] == u';') {
            parts << Unescape(QStringView(text).mid(start, at - start));
            start = at + 1;
        }
    }
    parts << Unescape(QStringView(text).mid(start));
    return parts;
}

} // namespace vcard::detail
