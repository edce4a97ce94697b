/*
 * Formats date-time values with the program's pattern letters, and parses typed times, dates and
 * integers, throwing ConvertError for text that does not fit. DateTimeFormatter decodes the value
 * once, then walks the pattern. Each run of d, m, y, h, n or s, in any case, becomes a field; ':'
 * and '/' become the settings' separators; quoted text is copied as it is. The parsers share
 * TextCursor, which treats only ASCII digits as digits and only the space as a blank. They also
 * share ParsedNumber, whose saturation makes huge numbers fail the range checks instead of
 * overflowing. Dates take their field order from shortDateOrder and their separator from
 * dateSeparator.
 */
#include "platform/TextConversions.h"

#include "platform/Errors.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

namespace platform {

namespace {

// ---- Formatting -------------------------------------------------------------------------

QString TwoDigits(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString Digits(int number, int minimumWidth) {
    return QStringLiteral("%1").arg(number, minimumWidth, 10, QLatin1Char('0'));
}

// Case is ignored, so "dD" is one run of two.
qsizetype RunLength(const QString& pattern, qsizetype start) {
    const QChar letter = pattern[start].toLower();
    qsizetype end = start;
    while (end < pattern.size() && pattern[end].toLower() == letter)
        ++end;
    return end - start;
}

// Formats one value; the pattern letters follow the old Pascal routine, letters in any case.
class DateTimeFormatter {
public:
    // settings_ is held by reference, so the formatter must not outlive the settings it was given.
    DateTimeFormatter(DateValue value, const FormatSettings& settings)
        : date_(DecodeDate(value)), time_(DecodeTime(value)), settings_(settings) {}

    // Minutes use n, so m is always the month, even right after h. Example: with time separator
    // '.', hour 9 and minute 7 under "h:nn" give "9.07".
    QString format(const QString& pattern, bool shortDateAllowed) const {
        QString out;
        qsizetype i = 0;
        while (i < pattern.size()) {
            const QChar c = pattern[i];
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                i = copyQuoted(pattern, i, out);
                continue;
            }
            const QChar letter = c.toLower();
            if (QStringLiteral("dmyhns").contains(letter)) {
                const qsizetype count = RunLength(pattern, i);
                out += field(letter, count, shortDateAllowed);
                i += count;
                continue;
            }
            if (c == QLatin1Char(':'))
                out += settings_.timeSeparator;
            else if (c == QLatin1Char('/'))
                out += settings_.dateSeparator;
            else
                out += c;
            ++i;
        }
        return out;
    }

private:
    // Copies the text up to the matching quote; an unmatched quote runs to the end.
    static qsizetype copyQuoted(const QString& pattern, qsizetype openAt, QString& out) {
        // There is no doubling of marks, so "''" copies nothing, and "'at' h" gives "at " followed
        // by the hour.
        const qsizetype closeAt = pattern.indexOf(pattern[openAt], openAt + 1);
        const qsizetype end = closeAt < 0 ? pattern.size() : closeAt;
        out += pattern.mid(openAt + 1, end - openAt - 1);
        return closeAt < 0 ? pattern.size() : closeAt + 1;
    }

    QString field(QChar letter, qsizetype count, bool shortDateAllowed) const {
        switch (letter.unicode()) {
        case 'd':
            return dayField(count, shortDateAllowed);
        case 'm':
            return monthField(count);
        case 'y':
            // yy gives the year modulo 100 in two digits, and any longer run gives at least four
            // digits, so yyy prints like yyyy.
            return count <= 2 ? TwoDigits(date_.year % 100) : Digits(date_.year, 4);
        case 'h':
            // One letter prints without padding; any longer run gives two digits.
            return count == 1 ? QString::number(time_.hour) : TwoDigits(time_.hour);
        case 'n':
            return count == 1 ? QString::number(time_.minute) : TwoDigits(time_.minute);
        case 's':
            return count == 1 ? QString::number(time_.second) : TwoDigits(time_.second);
        default:
            return {};
        }
    }

    // d, dd: day of the month; ddd, dddd: day name of the system locale; five or more: the
    // short date format (there is no long date format to tell six apart).
    QString dayField(qsizetype count, bool shortDateAllowed) const {
        // Example: day 5 gives "5" for d and "05" for dd.
        if (count == 1)
            return QString::number(date_.day);
        if (count == 2)
            return TwoDigits(date_.day);
        if (count <= 4) {
            // dayOfWeek counts Monday as 1 and Sunday as 7, the range that QLocale::dayName takes.
            const int weekday = QDate(date_.year, date_.month, date_.day).dayOfWeek();
            const auto nameFormat = count == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
            return QLocale::system().dayName(weekday, nameFormat);
        }
        // The short date format cannot contain itself.
        return shortDateAllowed ? format(settings_.shortDateFormat, false) : QString();
    }

    // m, mm: month number; mmm: the abbreviated name of the settings; mmmm: the full name of
    // the system locale, since the settings carry no full names.
    QString monthField(qsizetype count) const {
        if (count == 1)
            return QString::number(date_.month);
        if (count == 2)
            return TwoDigits(date_.month);
        if (count == 3) {
            // When shortMonthNames is shorter than the month number, the system's abbreviation is
            // used instead, so an empty list still prints a name.
            if (date_.month <= settings_.shortMonthNames.size())
                return settings_.shortMonthNames.at(date_.month - 1);
            return QLocale::system().monthName(date_.month, QLocale::ShortFormat);
        }
        return QLocale::system().monthName(date_.month, QLocale::LongFormat);
    }

    CalendarDate date_;
    TimeOfDay time_;
    const FormatSettings& settings_;
};

// ---- Parsing ----------------------------------------------------------------------------

struct ParsedNumber {
    // Saturates far above any valid field, so that long digit runs stay invalid without
    // overflowing.
    static constexpr long long Ceiling = 100'000'000'000LL;
    // value never exceeds Ceiling. digits counts every digit read, leading zeros and those past
    // the ceiling included, and DateFromFields uses that count to tell two-digit years apart.
    long long value = 0;
    int digits = 0;
};

// Walks through a typed text. Only ASCII digits and the space count as digits and blanks.
class TextCursor {
public:
    // Keeps a reference to text, which must outlive the cursor.
    explicit TextCursor(const QString& text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }

    // Only the plain space is skipped; a tab stops the skip.
    void skipBlanks() {
        while (!atEnd() && text_[pos_] == QLatin1Char(' '))
            ++pos_;
    }

    bool consume(QChar expected) {
        if (atEnd() || text_[pos_] != expected)
            return false;
        ++pos_;
        return true;
    }

    // Like consume, also when blanks come first; nothing is taken when it fails.
    bool consumeAfterBlanks(QChar expected) {
        const qsizetype start = pos_;
        skipBlanks();
        if (consume(expected))
            return true;
        pos_ = start;
        return false;
    }

    // The position is left unchanged when no digit is there. value*10+9 stays far below the long
    // long limit once value is capped at Ceiling, so no step can overflow.
    std::optional<ParsedNumber> readNumber() {
        ParsedNumber number;
        while (!atEnd() && isAsciiDigit(text_[pos_])) {
            const int digit = text_[pos_].unicode() - '0';
            number.value = std::min(number.value * 10 + digit, ParsedNumber::Ceiling);
            ++number.digits;
            ++pos_;
        }
        if (number.digits == 0)
            return std::nullopt;
        return number;
    }

    // The length of the longest candidate the text continues with, case ignored; 0 for none.
    qsizetype matchLength(const QString& candidate) const {
        // Only a match of the whole candidate counts; a partial match gives 0.
        if (candidate.isEmpty())
            return 0;
        const QStringView rest = QStringView(text_).mid(pos_);
        return rest.startsWith(candidate, Qt::CaseInsensitive) ? candidate.size() : 0;
    }

    void advance(qsizetype count) { pos_ += count; }

private:
    static bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    const QString& text_;
    qsizetype pos_ = 0;
};

enum class DayHalf { None, AM, PM };

DayHalf ReadDayHalfMarker(TextCursor& cursor, const FormatSettings& settings) {
    // The settings' markers come before plain AM and PM. The longest match wins, and a tie keeps
    // the earlier candidate, so a marker that is a prefix of another never leaves text unread.
    // With no match the cursor stays put and None is returned.
    const std::pair<QString, DayHalf> candidates[] = {
        {settings.timeAMString, DayHalf::AM},
        {settings.timePMString, DayHalf::PM},
        {QStringLiteral("AM"), DayHalf::AM},
        {QStringLiteral("PM"), DayHalf::PM},
    };
    qsizetype bestLength = 0;
    DayHalf best = DayHalf::None;
    for (const auto& [marker, half] : candidates) {
        const qsizetype length = cursor.matchLength(marker);
        if (length > bestLength) {
            bestLength = length;
            best = half;
        }
    }
    cursor.advance(bestLength);
    return best;
}

struct ClockReading {
    long long hour = 0;
    long long minute = 0;
    long long second = 0;
};

// Turns a 12-hour reading into 0..23; nullopt for an hour a 12-hour clock does not show.
std::optional<long long> HourOfDay(long long hour, DayHalf half) {
    // Example: 12 AM gives 0, 12 PM gives 12, 1 PM gives 13 and 13 PM gives nullopt. Without a
    // marker the hour passes as typed, and the caller checks its range.
    if (half == DayHalf::None)
        return hour;
    if (hour < 1 || hour > 12)
        return std::nullopt;
    if (half == DayHalf::AM)
        return hour == 12 ? 0 : hour;
    return hour == 12 ? 12 : hour + 12;
}

// Accepts h, h:n or h:n:s using the settings' time separator, with blanks around each part, then
// an optional marker and nothing more. Example: with '.', " 9 . 05 pm" gives 21:05:00, "9" gives
// 9:00:00, and "9:05" is refused. Saturated numbers stay above the limits checked below.
std::optional<ClockReading> ParseTime(const QString& text, const FormatSettings& settings) {
    TextCursor cursor(text);
    cursor.skipBlanks();
    const auto hour = cursor.readNumber();
    if (!hour)
        return std::nullopt;
    ClockReading reading{hour->value, 0, 0};
    if (cursor.consumeAfterBlanks(settings.timeSeparator)) {
        cursor.skipBlanks();
        const auto minute = cursor.readNumber();
        if (!minute)
            return std::nullopt;
        reading.minute = minute->value;
        if (cursor.consumeAfterBlanks(settings.timeSeparator)) {
            cursor.skipBlanks();
            const auto second = cursor.readNumber();
            if (!second)
                return std::nullopt;
            reading.second = second->value;
        }
    }
    cursor.skipBlanks();
    const auto hourOfDay = HourOfDay(reading.hour, ReadDayHalfMarker(cursor, settings));
    cursor.skipBlanks();
    if (!hourOfDay || !cursor.atEnd())
        return std::nullopt;
    reading.hour = *hourOfDay;
    if (reading.hour > 23 || reading.minute > 59 || reading.second > 59)
        return std::nullopt;
    return reading;
}

struct DateFields {
    ParsedNumber first;
    ParsedNumber second;
    ParsedNumber third;
};

// Blanks may come before each number and at the end, but not before a separator. So "5 /3/24" is
// refused, while " 5/ 3/24 " passes.
std::optional<DateFields> ParseDateFields(const QString& text, QChar separator) {
    TextCursor cursor(text);
    DateFields fields;
    ParsedNumber* const fieldsInOrder[] = {&fields.first, &fields.second, &fields.third};
    for (std::size_t i = 0; i < std::size(fieldsInOrder); ++i) {
        if (i > 0 && !cursor.consume(separator))
            return std::nullopt;
        cursor.skipBlanks();
        const auto number = cursor.readNumber();
        if (!number)
            return std::nullopt;
        *fieldsInOrder[i] = *number;
    }
    cursor.skipBlanks();
    if (!cursor.atEnd())
        return std::nullopt;
    return fields;
}

struct YearMonthDayFields {
    ParsedNumber year;
    ParsedNumber month;
    ParsedNumber day;
};

// DayMonthYear means the text was typed as day, month, year; MonthDayYear means month, day, year.
YearMonthDayFields InCalendarOrder(const DateFields& fields, DateOrder order) {
    switch (order) {
    case DateOrder::DayMonthYear:
        return {fields.third, fields.second, fields.first};
    case DateOrder::MonthDayYear:
        return {fields.third, fields.first, fields.second};
    case DateOrder::YearMonthDay:
        break;
    }
    return {fields.first, fields.second, fields.third};
}

std::optional<DateValue> DateFromFields(const DateFields& fields, DateOrder order,
                                        int referenceYear) {
    const auto [year, month, day] = InCalendarOrder(fields, order);
    // A year of one or two digits, leading zeros included, goes into referenceYear's century. With
    // 1999, "07" becomes 1907, while "007" stays year 7.
    long long fullYear = year.value;
    if (year.digits <= 2)
        fullYear += referenceYear / 100 * 100;
    // The bounds keep the narrowing below exact; the calendar check does the rest.
    if (fullYear > MaxYear || month.value > 12 || day.value > 31)
        return std::nullopt;
    DateValue result = 0;
    if (!TryEncodeDate(static_cast<int>(fullYear), static_cast<int>(month.value),
                       static_cast<int>(day.value), result))
        return std::nullopt;
    return result;
}

// The message quotes the text as typed, as in "'ab' is not a valid time".
[[noreturn]] void ThrowNotValid(const QString& text, const char* what) {
    throw ConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid ") +
                       QLatin1String(what));
}

} // namespace

// Only this top-level call may expand a day run of five or more into the short date format.
QString FormatDateTime(const QString& pattern, DateValue value, const FormatSettings& settings) {
    return DateTimeFormatter(value, settings).format(pattern, true);
}

DateValue StrToTime(const QString& text, const FormatSettings& settings) {
    const auto reading = ParseTime(text, settings);
    if (!reading)
        ThrowNotValid(text, "time");
    return EncodeTime(static_cast<int>(reading->hour), static_cast<int>(reading->minute),
                      static_cast<int>(reading->second));
}

// The field order comes from shortDateFormat and the separator from dateSeparator, so each is read
// on its own.
DateValue StrToDate(const QString& text, const FormatSettings& settings, int referenceYear) {
    const auto fields = ParseDateFields(text, settings.dateSeparator);
    const auto date =
        fields ? DateFromFields(*fields, settings.shortDateOrder(), referenceYear) : std::nullopt;
    if (!date)
        ThrowNotValid(text, "date");
    return *date;
}

// One optional sign may follow the leading blanks, then digits must run to the end. Blanks after
// the sign or after the digits are refused, as is "+-5". Saturation makes any overlong number fail
// the range check, while "-2147483648" still fits.
int StrToInt(const QString& text) {
    TextCursor cursor(text);
    cursor.skipBlanks();
    const bool negative = cursor.consume(QLatin1Char('-'));
    if (!negative)
        cursor.consume(QLatin1Char('+'));
    const auto digits = cursor.readNumber();
    if (!digits || !cursor.atEnd())
        ThrowNotValid(text, "integer value");
    const long long value = negative ? -digits->value : digits->value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        ThrowNotValid(text, "integer value");
    return static_cast<int>(value);
}

} // namespace platform
