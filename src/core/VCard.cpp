#include "core/VCard.h"

#include "platform/Windows1252.h"

#include <QByteArrayList>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace vcard {

namespace {

// One property of a card: "[group.]NAME;PARAM=VALUE;...:value", with folding undone.
struct Property {
    QByteArray name; // upper case, without group
    QByteArrayList parameters;
    QByteArray value;
};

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

bool IsQuotedPrintable(const QByteArray& line) {
    const qsizetype colon = ValueColon(line);
    return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// Folded lines joined: a line starting with a blank or tab continues the one before, and so
// does the line after a quoted-printable value ending in "=" (a soft line break, whose next
// line some phones do not indent).
QByteArrayList LogicalLines(const QByteArray& bytes) {
    QByteArrayList logical;
    for (const QByteArray& line : PhysicalLines(bytes)) {
        if (!logical.isEmpty()) {
            QByteArray& last = logical.last();
            if (last.endsWith('=') && IsQuotedPrintable(last)) {
                last.chop(1);
                last += line;
                continue;
            }
            if (line.startsWith(' ') || line.startsWith('\t')) {
                last += line.mid(1);
                continue;
            }
        }
        logical << line;
    }
    return logical;
}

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

std::optional<Property> ParseProperty(const QByteArray& line) {
    const qsizetype colon = ValueColon(line);
    if (colon <= 0)
        return std::nullopt;
    QByteArrayList head = SplitParameters(line.left(colon));
    QByteArray name = head.takeFirst().trimmed().toUpper();
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    return Property{name, head, line.mid(colon + 1)};
}

// The value of a parameter "KEY=value" (quotes removed), or nothing.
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

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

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

QString DecodeCharset(const QByteArray& bytes, const QByteArray& charset) {
    const QByteArray name = charset.trimmed().toLower();
    if (name == "windows-1252" || name == "cp1252")
        return platform::DecodeWindows1252(bytes);
    if (name == "iso-8859-1" || name == "latin1" || name == "iso-8859-15" || name == "us-ascii")
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(bytes);
}

bool Encoded(const Property& property) {
    for (const QByteArray& parameter : property.parameters)
        if (parameter.toUpper().contains("QUOTED-PRINTABLE"))
            return true;
    return false;
}

// The value as text: quoted-printable decoded, in its character set, still escaped.
QString RawText(const Property& property) {
    const QByteArray bytes =
        Encoded(property) ? DecodeQuotedPrintable(property.value) : property.value;
    return DecodeCharset(bytes, Parameter(property, "CHARSET").value_or(QByteArray()));
}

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

// The components of a structured value, split at every ';' that is not escaped.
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

// A name fits one line of the events list: line breaks and other controls become blanks.
QString CleanName(QString name) {
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return name.trimmed();
}

QString NameFromN(const QString& value) {
    const QStringList parts = Components(value);
    QStringList words;
    if (parts.size() > 1)
        words << parts[1].trimmed();
    words << parts[0].trimmed();
    words.removeAll(QString());
    return words.join(u' ');
}

bool AllDigits(QStringView text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

QDate YearlessDay(int month, int day, int currentYear) {
    if (month == 2 && day == 29) {
        int year = currentYear;
        while (year > 0 && !QDate::isLeapYear(year))
            --year;
        return QDate(year, 2, 29);
    }
    return QDate(currentYear, month, day);
}

struct CardBuilder {
    std::optional<QString> formattedName;
    std::optional<QString> structuredName;
    std::optional<QDate> birthday;
    std::optional<QDate> anniversary;

    Contact contact() const {
        Contact result;
        result.name = CleanName(formattedName.value_or(QString()));
        if (result.name.isEmpty())
            result.name = CleanName(structuredName.value_or(QString()));
        if (birthday)
            result.days.push_back({*birthday, BirthdayType});
        if (anniversary)
            result.days.push_back({*anniversary, AnniversaryType});
        return result;
    }
};

// Apple's exporters write a year-less day with the year they name in X-APPLE-OMIT-YEAR.
QDate DateOf(const Property& property, int currentYear) {
    const QString text = RawText(property).trimmed();
    const QDate date = ParseVCardDate(text, currentYear);
    const std::optional<QByteArray> omitted = Parameter(property, "X-APPLE-OMIT-YEAR");
    if (date.isValid() && omitted && omitted->toInt() == date.year())
        return YearlessDay(date.month(), date.day(), currentYear);
    return date;
}

void Take(CardBuilder& card, const Property& property, int currentYear) {
    if (property.name == "FN") {
        if (!card.formattedName)
            card.formattedName = Unescape(RawText(property));
    } else if (property.name == "N") {
        if (!card.structuredName)
            card.structuredName = NameFromN(RawText(property));
    } else if (property.name == "BDAY") {
        const QDate date = DateOf(property, currentYear);
        if (!card.birthday && date.isValid())
            card.birthday = date;
    } else if (property.name == "ANNIVERSARY" || property.name == "X-ANNIVERSARY" ||
               property.name == "X-EVOLUTION-ANNIVERSARY") {
        const QDate date = DateOf(property, currentYear);
        if (!card.anniversary && date.isValid())
            card.anniversary = date;
    }
}

bool Is(const Property& property, const char* name, const char* value) {
    return property.name == name && property.value.trimmed().toUpper() == value;
}

} // namespace

QDate ParseVCardDate(const QString& value, int currentYear) {
    QStringView text = QStringView(value).trimmed();
    const qsizetype time = text.indexOf(u'T');
    if (time >= 0)
        text = text.left(time);
    if (text.startsWith(u"--")) {
        QString digits = text.mid(2).toString();
        if (digits.size() == 5 && digits[2] == u'-')
            digits.remove(2, 1);
        if (digits.size() != 4 || !AllDigits(digits))
            return {};
        return YearlessDay(digits.left(2).toInt(), digits.mid(2).toInt(), currentYear);
    }
    QString digits = text.toString();
    if (digits.size() == 10 && digits[4] == u'-' && digits[7] == u'-')
        digits = digits.left(4) + digits.mid(5, 2) + digits.mid(8, 2);
    if (digits.size() != 8 || !AllDigits(digits))
        return {};
    const int year = digits.left(4).toInt();
    if (year < 1)
        return {};
    return QDate(year, digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
}

std::vector<Contact> ReadVCards(const QByteArray& bytes, int currentYear) {
    std::vector<Contact> contacts;
    std::optional<CardBuilder> card;
    // A card inside a card (AGENT of 2.1) is read past, not taken as a contact.
    int depth = 0;
    for (const QByteArray& line : LogicalLines(bytes)) {
        const std::optional<Property> property = ParseProperty(line);
        if (!property)
            continue;
        if (Is(*property, "BEGIN", "VCARD")) {
            if (depth++ == 0)
                card.emplace();
        } else if (Is(*property, "END", "VCARD")) {
            if (depth > 0 && --depth == 0 && card) {
                contacts.push_back(card->contact());
                card.reset();
            }
        } else if (card && depth == 1) {
            Take(*card, *property, currentYear);
        }
    }
    return contacts;
}

} // namespace vcard
