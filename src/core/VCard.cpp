/*
 * Reads vCard bytes into contacts, each with a name and its dated days. ReadVCards splits the
 * bytes into logical lines and properties, opens a CardBuilder at each BEGIN:VCARD, and turns it
 * into a Contact at END or at the next BEGIN. The builder collects names, X-ABLABEL labels, PRODID
 * and date properties as they come, and settles each date's type and year only when the contact is
 * built, since a label may follow its date. ParseVCardDate accepts mail-style dates, the year-less
 * --MMDD and --MM-DD, and YYYYMMDD or YYYY-MM-DD, with any time part cut off.
 */
#include "core/VCard.h"

#include "core/VCardProperties.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace vcard {

namespace {

using detail::Property;

// A name fits one line of the events list: line breaks and other controls become blanks.
QString OneLine(QString text) {
    // Line and paragraph separators fall outside Other_Control and are therefore named on their
    // own.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    return text.trimmed();
}

// The given name, the second component, goes before the family name, the first: "Rossi;Maria"
// gives "Maria Rossi", and empty parts are dropped so that no stray blank is left.
QString NameFromN(const QString& value) {
    const QStringList parts = detail::Components(value);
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
    // An empty text does not count as digits.
    return !text.isEmpty();
}

VCardDate Day(const QDate& date) {
    return date.isValid() ? VCardDate{date, DateFault::None}
                          : VCardDate{QDate(), DateFault::NoSuchDay};
}

VCardDate YearlessDay(int month, int day, int currentYear) {
    // A year-less 29 February takes the latest leap year not after currentYear: 2026 gives 2024.
    if (month == 2 && day == 29) {
        int year = currentYear;
        while (year > 0 && !QDate::isLeapYear(year))
            --year;
        return Day(QDate(year, 2, 29));
    }
    // Any other year-less day takes currentYear, and a day that does not exist, such as 31 April,
    // gives NoSuchDay.
    return Day(QDate(currentYear, month, day));
}

constexpr VCardDate NotUnderstood{QDate(), DateFault::NotUnderstood};

// "Tue, 22 Dec 2009", as Entourage writes a birthday; the weekday, when there is one, must be
// that day's, or the value is not taken for a date.
std::optional<VCardDate> MailDate(QStringView text) {
    // An optional three-letter weekday and comma, a day of one or two digits, a three-letter month
    // and four-digit year; text after a blank (a time) is ignored. Built once, on the first call.
    static const QRegularExpression form(
        QStringLiteral(R"(^(?:([A-Za-z]{3}),\s*)?(\d{1,2})\s+([A-Za-z]{3})\s+(\d{4})(?:\s.*)?$)"));
    const QRegularExpressionMatch match = form.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    static constexpr std::array<const char*, 12> months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    static constexpr std::array<const char*, 7> weekdays = {"mon", "tue", "wed", "thu",
                                                            "fri", "sat", "sun"};
    const QString month = match.captured(3).toLower();
    const auto found = std::find_if(months.begin(), months.end(),
                                    [&](const char* name) { return month == QLatin1String(name); });
    // A value in this form with an unknown month gives NotUnderstood rather than nullopt, so the
    // other forms are not tried on it.
    if (found == months.end())
        return NotUnderstood;
    const VCardDate date =
        Day(QDate(match.captured(4).toInt(), static_cast<int>(found - months.begin()) + 1,
                  match.captured(2).toInt()));
    const QString weekday = match.captured(1).toLower();
    // The weekday is tested only for an existing date; dayOfWeek counts Monday as 1, hence the
    // minus one to index weekdays.
    if (date.date.isValid() && !weekday.isEmpty() &&
        weekday != QLatin1String(weekdays[static_cast<std::size_t>(date.date.dayOfWeek() - 1)]))
        return NotUnderstood;
    return date;
}

// A date property of the card, read when the card ends: its type may come from a label later
// in the card, and its year from the card's maker.
struct PendingDay {
    // The type from the property's name, which typeOf replaces for a grouped X-ABDATE.
    QString type;
    QString text;
    // The X-APPLE-OMIT-YEAR parameter, read for every date property.
    std::optional<QByteArray> omittedYear;
    QByteArray group; // of an X-ABDATE, whose label names the type
};

QString LabelType(const QString& label) {
    QString inner = OneLine(label);
    // Strips the "_$!<…>!$_" wrapper, so "_$!<Anniversary>!$_" gives AnniversaryType.
    if (inner.startsWith(QLatin1String("_$!<")) && inner.endsWith(QLatin1String(">!$_")))
        inner = inner.mid(4, inner.size() - 8).trimmed();
    if (inner.compare(QLatin1String("Anniversary"), Qt::CaseInsensitive) == 0)
        return AnniversaryType;
    if (inner.compare(QLatin1String("Birthday"), Qt::CaseInsensitive) == 0)
        return BirthdayType;
    // An empty label or "Other" gives OtherDayType; any other label text becomes the type as
    // written.
    if (inner.isEmpty() || inner.compare(QLatin1String("Other"), Qt::CaseInsensitive) == 0)
        return OtherDayType;
    return inner;
}

// Android's "vnd.android.cursor.item/contact_event;DATE;KIND;LABEL".
std::optional<PendingDay> AndroidEvent(const QString& value) {
    const QStringList parts = detail::Components(value);
    // Fewer than three components or another item type mean not an Android event: nothing pending.
    if (parts.size() < 3 ||
        parts[0].trimmed() != QLatin1String("vnd.android.cursor.item/contact_event"))
        return std::nullopt;
    const QString kind = parts[2].trimmed();
    QString type = OtherDayType;
    // Kind "3" gives birthday, "1" anniversary, "0" takes the fourth component as a label, and
    // anything else gives OtherDayType.
    if (kind == QLatin1String("3"))
        type = BirthdayType;
    else if (kind == QLatin1String("1"))
        type = AnniversaryType;
    else if (kind == QLatin1String("0") && parts.size() > 3)
        type = LabelType(parts[3]);
    return PendingDay{type, parts[1], std::nullopt, {}};
}

bool IsAnniversary(const QByteArray& name) {
    return name == "ANNIVERSARY" || name == "X-ANNIVERSARY" || name == "X-EVOLUTION-ANNIVERSARY" ||
           name == "X-MS-ANNIVERSARY" || name == "X-KADDRESSBOOK-X-ANNIVERSARY";
}

class CardBuilder {
public:
    void take(const Property& property) {
        // Every property besides these four goes to takeDate, which ignores names that carry no
        // date.
        if (property.name == "FN")
            takeName(property, formattedName_);
        else if (property.name == "N")
            takeName(property, structuredName_);
        else if (property.name == "PRODID")
            apple_ = property.value.contains("Apple");
        else if (property.name == "X-ABLABEL")
            labels_.insert(property.group, detail::Unescape(detail::RawText(property).value_or(
                                               QString::fromUtf8(property.value))));
        else
            takeDate(property);
    }

    Contact contact(int currentYear, int card) const {
        Contact result;
        result.card = card;
        // FN comes first; N serves only when FN is absent or empty.
        result.name = formattedName_.value_or(QString());
        if (result.name.isEmpty())
            result.name = structuredName_.value_or(QString());
        // The charset of an unreadable name is given only when the contact has no name at all.
        if (result.name.isEmpty())
            result.unknownNameCharset = QString::fromLatin1(unknownCharset_);
        for (const PendingDay& pending : days_)
            addDay(result, pending, currentYear);
        return result;
    }

private:
    void takeName(const Property& property, std::optional<QString>& name) {
        // The first readable FN, and the first readable N, are kept; later ones are ignored.
        if (name)
            return;
        const std::optional<QString> text = detail::RawText(property);
        if (!text) {
            // An undecodable value leaves the name unset, so a later one may still fill it; only
            // the first unknown charset is kept.
            if (unknownCharset_.isEmpty())
                unknownCharset_ = detail::CharsetOf(property);
            return;
        }
        name = OneLine(property.name == "N" ? NameFromN(*text) : detail::Unescape(*text));
    }

    void takeDate(const Property& property) {
        const QString text = detail::RawText(property).value_or(QString::fromUtf8(property.value));
        std::optional<PendingDay> pending;
        if (property.name == "BDAY")
            pending = PendingDay{BirthdayType, text, {}, {}};
        else if (IsAnniversary(property.name))
            pending = PendingDay{AnniversaryType, text, {}, {}};
        else if (property.name == "X-ABDATE")
            pending = PendingDay{OtherDayType, text, {}, property.group};
        else if (property.name == "X-ANDROID-CUSTOM")
            pending = AndroidEvent(text);
        // Blank values are dropped here, so an empty BDAY never becomes an unread day.
        if (!pending || OneLine(pending->text).isEmpty())
            return;
        pending->omittedYear = detail::Parameter(property, "X-APPLE-OMIT-YEAR");
        days_.push_back(*pending);
    }

    // Apple's exporters write a year-less day with the year they name in X-APPLE-OMIT-YEAR;
    // iOS writes 1604 and names none.
    VCardDate dateOf(const PendingDay& pending, int currentYear) const {
        const VCardDate read = ParseVCardDate(pending.text, currentYear);
        // Faulty dates go back unchanged, without the year check.
        if (read.fault != DateFault::None)
            return read;
        const int year = read.date.year();
        // Example: BDAY 1604-03-05 in an Apple card with no parameter becomes 5 March of
        // currentYear; with X-APPLE-OMIT-YEAR=1900 and a date of 1985 the year 1985 stays.
        const bool omitted =
            pending.omittedYear ? pending.omittedYear->toInt() == year : (apple_ && year == 1604);
        return omitted ? YearlessDay(read.date.month(), read.date.day(), currentYear) : read;
    }

    QString typeOf(const PendingDay& pending) const {
        // Only an X-ABDATE carries a group; when its label is missing the type is OtherDayType.
        if (pending.group.isEmpty())
            return pending.type;
        const auto label = labels_.constFind(pending.group);
        return label == labels_.constEnd() ? OtherDayType : LabelType(*label);
    }

    void addDay(Contact& contact, const PendingDay& pending, int currentYear) const {
        const QString type = typeOf(pending);
        const auto sameType = [&](const auto& day) { return day.type == type; };
        // Only the first readable day of each type is kept; later ones of the same type add
        // nothing.
        if (std::any_of(contact.days.begin(), contact.days.end(), sameType))
            return;
        const VCardDate date = dateOf(pending, currentYear);
        const auto unread =
            std::find_if(contact.unreadDays.begin(), contact.unreadDays.end(), sameType);
        if (date.fault == DateFault::None) {
            contact.days.push_back({date.date, type});
            // A readable day replaces an unread entry of its type, so an unreadable BDAY followed
            // by a readable one leaves only the date.
            if (unread != contact.unreadDays.end())
                contact.unreadDays.erase(unread);
        } else if (unread == contact.unreadDays.end()) {
            // At most one unread entry is kept for each type.
            contact.unreadDays.push_back({type, OneLine(pending.text), date.fault});
        }
    }

    std::optional<QString> formattedName_;
    std::optional<QString> structuredName_;
    QByteArray unknownCharset_;
    bool apple_ = false;
    std::vector<PendingDay> days_;
    QHash<QByteArray, QString> labels_;
};

bool Is(const Property& property, const char* name, const char* value) {
    // The value is trimmed and upper-cased, so "begin:vcard " matches; the name must match
    // exactly.
    return property.name == name && property.value.trimmed().toUpper() == value;
}

} // namespace

VCardDate ParseVCardDate(const QString& value, int currentYear) {
    QStringView text = QStringView(value).trimmed();
    // Tried before the 'T' cut below, since a leading weekday such as "Tue" would otherwise cut
    // the text to nothing.
    if (const std::optional<VCardDate> mail = MailDate(text))
        return *mail;
    const qsizetype time = text.indexOf(u'T');
    // "19850305T000000" becomes "19850305".
    if (time >= 0)
        text = text.left(time);
    if (text.startsWith(u"--")) {
        QString digits = text.mid(2).toString();
        // "--03-05" becomes "0305".
        if (digits.size() == 5 && digits[2] == u'-')
            digits.remove(2, 1);
        if (digits.size() != 4 || !AllDigits(digits))
            return NotUnderstood;
        // "--0229" with currentYear 2026 gives 29 February 2024.
        return YearlessDay(digits.left(2).toInt(), digits.mid(2).toInt(), currentYear);
    }
    QString digits = text.toString();
    // "1985-03-05" becomes "19850305".
    if (digits.size() == 10 && digits[4] == u'-' && digits[7] == u'-')
        digits = digits.left(4) + digits.mid(5, 2) + digits.mid(8, 2);
    if (digits.size() != 8 || !AllDigits(digits))
        return NotUnderstood;
    const int year = digits.left(4).toInt();
    // QDate has no year 0, so "00000305" is a day that does not exist.
    if (year < 1)
        return {QDate(), DateFault::NoSuchDay};
    return Day(QDate(year, digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt()));
}

std::vector<Contact> ReadVCards(const QByteArray& bytes, int currentYear) {
    std::vector<Contact> contacts;
    std::optional<CardBuilder> card;
    int cards = 0;
    // The one card vCard 2.1 allows inside another, right after an empty AGENT property, is
    // read past, not taken as a contact.
    int depth = 0;
    bool agentOpened = false;
    const auto finish = [&] {
        if (card)
            contacts.push_back(card->contact(currentYear, cards));
        card.reset();
        depth = 0;
    };
    for (const QByteArray& line : detail::LogicalLines(detail::AsUtf8(bytes))) {
        const std::optional<Property> property = detail::ParseProperty(line);
        if (!property)
            continue;
        // agentOpened holds only for the property right after the empty AGENT.
        const bool agentBefore = agentOpened;
        agentOpened = false;
        if (Is(*property, "BEGIN", "VCARD")) {
            // A BEGIN right after an empty AGENT opens a nested card; its properties are skipped
            // because depth exceeds 1.
            if (card && agentBefore) {
                ++depth;
                continue;
            }
            // A card left open (a missing or damaged END) ends where the next one begins.
            finish();
            card.emplace();
            depth = 1;
            ++cards;
        } else if (Is(*property, "END", "VCARD")) {
            // The END of a nested card only returns to depth 1, leaving the outer card open.
            if (depth > 1)
                --depth;
            else
                finish();
        } else if (card && depth == 1) {
            card->take(*property);
            agentOpened = property->name == "AGENT" && property->value.trimmed().isEmpty();
        }
    }
    // A last card with no END still yields its contact.
    finish();
    return contacts;
}

} // namespace vcard
