/*
 * Turns the system locale's Qt short date and time patterns into FormatSettings, and works out the
 * order of day, month and year in a pattern written in the program's letters. SettingsFromLocale
 * splits each Qt pattern into tokens. It then takes as separator the first suitable literal after
 * the first hour field or date field, and rewrites the date pattern in the program's letters. In
 * that rewrite the separator becomes "/", and day names are dropped along with the blanks or
 * commas that trail them. The date separator must be found before the rewrite, because the rewrite
 * looks for it. shortDateOrder reads the rewritten letters back with case ignored and quoted text
 * skipped.
 */
#include "platform/RegionalSettings.h"

#include "platform/RegionalSettingsDetail.h"

#include <QLocale>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Positions of the first day, month and year letters of one of our patterns, quoted text
// skipped; -1 for a letter that does not appear.
struct FieldPositions {
    qsizetype day = -1;
    qsizetype month = -1;
    qsizetype year = -1;
};

// Letters are compared in lower case, so "M" counts as a month and "D" as a day, and only the
// first place of each letter is kept. A quote opens with either ' or " and is closed only by the
// same mark. Example: "dd/mm/yyyy" gives day 0, month 3, year 6.
FieldPositions FindFieldPositions(const QString& pattern) {
    FieldPositions positions;
    QChar openQuote;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (!openQuote.isNull()) {
            if (c == openQuote)
                openQuote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            openQuote = c;
            continue;
        }
        const QChar letter = c.toLower();
        if (letter == QLatin1Char('d') && positions.day < 0)
            positions.day = i;
        else if (letter == QLatin1Char('m') && positions.month < 0)
            positions.month = i;
        else if (letter == QLatin1Char('y') && positions.year < 0)
            positions.year = i;
    }
    return positions;
}

// An absent first never comes before anything. A present first comes before an absent second.
bool ComesBefore(qsizetype first, qsizetype second) {
    return first >= 0 && (second < 0 || first < second);
}

// One piece of a Qt date or time pattern.
struct QtToken {
    enum class Kind { Field, Literal, Quoted };
    Kind kind = Kind::Literal;
    QChar letter;        // Field: the pattern letter
    qsizetype count = 0; // Field: how many times it repeats
    QString text;        // Literal and Quoted: the text printed
};

// Reads the quoted text starting after the opening quote at `start`; "''" inside stands for
// one quote. Returns the position after the closing quote.
qsizetype ReadQtQuoted(const QString& pattern, qsizetype start, QString& text) {
    qsizetype i = start;
    while (i < pattern.size()) {
        if (pattern[i] == QLatin1Char('\'')) {
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                text += QLatin1Char('\'');
                i += 2;
                continue;
            }
            return i + 1;
        }
        text += pattern[i];
        ++i;
    }
    // An unclosed quote takes the rest of the pattern and returns its size, which ends the
    // tokenizer's loop.
    return i;
}

// "''" outside quotes is a literal quote. A run of one ASCII letter, case kept, is one Field.
// Every other character is a one-character Literal. Example: "dd.MM.yyyy" gives d×2, ".", M×2,
// ".", y×4.
std::vector<QtToken> TokenizeQtPattern(const QString& pattern) {
    std::vector<QtToken> tokens;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        QtToken token;
        if (c == QLatin1Char('\'')) {
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                token.text = QStringLiteral("'");
                i += 2;
            } else {
                token.kind = QtToken::Kind::Quoted;
                i = ReadQtQuoted(pattern, i + 1, token.text);
            }
        } else if (c.isLetter() && c.unicode() < 128) {
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            token.kind = QtToken::Kind::Field;
            token.letter = c;
            token.count = end - i;
            i = end;
        } else {
            token.text = QString(c);
            ++i;
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Blanks and letters never count as a separator, so "d MMMM" has none and its caller falls back to
// the default.
bool IsSeparatorCandidate(QChar c) {
    return !c.isLetter() && !c.isSpace();
}

// The first separator candidate in the unquoted text after `from` and before the first field
// for which isEnd is true.
template <typename IsEnd>
QChar FirstSeparatorAfter(const std::vector<QtToken>& tokens, std::size_t from, IsEnd isEnd,
                          QChar fallback) {
    for (std::size_t i = from; i < tokens.size(); ++i) {
        const QtToken& token = tokens[i];
        // Fields other than the closing one are stepped over. Quoted text never gives a separator,
        // and only characters of unquoted Literal tokens are looked at.
        if (token.kind == QtToken::Kind::Field) {
            if (isEnd(token))
                break;
            continue;
        }
        if (token.kind != QtToken::Kind::Literal)
            continue;
        for (const QChar c : token.text) {
            if (IsSeparatorCandidate(c))
                return c;
        }
    }
    return fallback;
}

bool IsHourField(const QtToken& token) {
    return token.kind == QtToken::Kind::Field &&
           (token.letter == QLatin1Char('h') || token.letter == QLatin1Char('H'));
}

bool IsMinuteField(const QtToken& token) {
    return token.kind == QtToken::Kind::Field && token.letter == QLatin1Char('m');
}

// Qt's ddd and dddd are day names; d and dd are numbers.
bool IsDayNameField(const QtToken& token) {
    return token.kind == QtToken::Kind::Field && token.letter == QLatin1Char('d') &&
           token.count > 2;
}

// Day, month and year fields; day names do not count.
bool IsDateField(const QtToken& token) {
    if (token.kind != QtToken::Kind::Field)
        return false;
    return (token.letter == QLatin1Char('d') && token.count <= 2) ||
           token.letter == QLatin1Char('M') || token.letter == QLatin1Char('y');
}

// Characters that our own patterns would read as something else than themselves.
bool NeedsQuotes(QChar c) {
    return c.isLetter() || c == QLatin1Char(':') || c == QLatin1Char('/') ||
           c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Text holding both marks is quoted one character at a time, each mark inside the other kind: a"b'
// becomes "a"'"'"b""'". The formatter closes quoted text at the first repeat of the opening mark
// and has no doubling, so a mark can never sit inside its own kind.
QString QuotedForPattern(const QString& text) {
    if (!text.contains(QLatin1Char('"')))
        return QLatin1Char('"') + text + QLatin1Char('"');
    if (!text.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    QString result;
    for (const QChar c : text)
        result += QuotedForPattern(QString(c));
    return result;
}

// Collects our pattern; runs of plain text are quoted only when they need it.
class PatternWriter {
public:
    // Flushing first keeps pending text ahead of the field letters.
    void field(const QString& letters) {
        flushText();
        pattern_ += letters;
    }
    void text(const QString& text) { pendingText_ += text; }
    QString finish() {
        flushText();
        return pattern_;
    }

private:
    // A whole run is quoted together once any of its characters needs it, so ", " stays bare but "
    // de " becomes one quoted run.
    void flushText() {
        if (pendingText_.isEmpty())
            return;
        const bool quote = std::any_of(pendingText_.cbegin(), pendingText_.cend(), NeedsQuotes);
        pattern_ += quote ? QuotedForPattern(pendingText_) : pendingText_;
        pendingText_.clear();
    }

    QString pattern_;
    QString pendingText_;
};

// Called only for date fields, so a day has one or two letters. Month runs past four become mmmm,
// and Qt's yyy becomes yyyy.
QString OurLettersFor(const QtToken& field) {
    if (field.letter == QLatin1Char('d'))
        return QString(field.count, QLatin1Char('d'));
    if (field.letter == QLatin1Char('M'))
        return QString(std::min<qsizetype>(field.count, 4), QLatin1Char('m'));
    if (field.letter == QLatin1Char('y'))
        return field.count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    return {};
}

// Literal tokens hold one character each, so the blanks and commas after a day name are dropped
// one token at a time.
bool IsDayNameFiller(const QtToken& token) {
    return token.kind == QtToken::Kind::Literal &&
           (token.text == QStringLiteral(" ") || token.text == QStringLiteral(","));
}

} // namespace

// A year ahead of both month and day wins. Otherwise month before day means MonthDayYear.
// Everything else, an empty pattern included, is DayMonthYear. "m/d/yy" has month 0 before day 2,
// so MonthDayYear; "dd/mm/yyyy" falls through.
DateOrder FormatSettings::shortDateOrder() const {
    const FieldPositions positions = FindFieldPositions(shortDateFormat);
    if (ComesBefore(positions.year, positions.month) && ComesBefore(positions.year, positions.day))
        return DateOrder::YearMonthDay;
    if (ComesBefore(positions.month, positions.day))
        return DateOrder::MonthDayYear;
    return DateOrder::DayMonthYear;
}

namespace detail {

// Example: "h.mm AP" gives '.'. "HH 'h' mm" gives ':', since quoted text is skipped and blanks
// don't count.
QChar TimeSeparatorFromQtPattern(const QString& qtTimePattern) {
    const std::vector<QtToken> tokens = TokenizeQtPattern(qtTimePattern);
    const auto hour = std::find_if(tokens.cbegin(), tokens.cend(), IsHourField);
    if (hour == tokens.cend())
        return QLatin1Char(':');
    const auto afterHour = static_cast<std::size_t>(hour - tokens.cbegin()) + 1;
    return FirstSeparatorAfter(tokens, afterHour, IsMinuteField, QLatin1Char(':'));
}

// The search starts after the first date field and stops at the next one, so a comma after a
// leading day name is never taken. Example: "dddd, d MMMM yyyy" has only a blank between d and
// MMMM, so it gives '/'.
QChar DateSeparatorFromQtPattern(const QString& qtDatePattern) {
    const std::vector<QtToken> tokens = TokenizeQtPattern(qtDatePattern);
    const auto first = std::find_if(tokens.cbegin(), tokens.cend(), IsDateField);
    if (first == tokens.cend())
        return QLatin1Char('/');
    const auto afterFirst = static_cast<std::size_t>(first - tokens.cbegin()) + 1;
    return FirstSeparatorAfter(tokens, afterFirst, IsDateField, QLatin1Char('/'));
}

QString DateFormatFromQtPattern(const QString& qtDatePattern, QChar dateSeparator) {
    PatternWriter writer;
    // Set by a day name and kept only while blank or comma tokens follow it.
    bool skippingDayNameFiller = false;
    for (const QtToken& token : TokenizeQtPattern(qtDatePattern)) {
        if (skippingDayNameFiller && IsDayNameFiller(token))
            continue;
        skippingDayNameFiller = false;
        if (IsDayNameField(token)) {
            skippingDayNameFiller = true;
            continue;
        }
        // A Literal equal to the separator goes in as a field, so it is never quoted and reads
        // back as the date separator. Example: with '.', "dd.MM.yyyy" gives "dd/mm/yyyy"; with
        // '/', "d 'de' MMMM" gives d" de "mmmm.
        if (IsDateField(token))
            writer.field(OurLettersFor(token));
        else if (token.kind == QtToken::Kind::Field)
            writer.text(QString(token.count, token.letter));
        else if (token.kind == QtToken::Kind::Literal && token.text == QString(dateSeparator))
            writer.field(QStringLiteral("/"));
        else
            writer.text(token.text);
    }
    // Example: "yyyy-MM-dd, ddd" writes ", " before the day name is reached, so the skip never
    // sees it, and the pattern is "yyyy/mm/dd, " until the loop below.
    QString pattern = writer.finish();
    // A day name at the end leaves the blank or comma that led to it.
    while (pattern.endsWith(QLatin1Char(' ')) || pattern.endsWith(QLatin1Char(',')))
        pattern.chop(1);
    return pattern;
}

// The date separator is set before the rewrite that needs it. The month list is cleared first, so
// it ends with exactly twelve names.
FormatSettings SettingsFromLocale(const QLocale& locale) {
    FormatSettings settings;
    settings.timeSeparator = TimeSeparatorFromQtPattern(locale.timeFormat(QLocale::ShortFormat));
    const QString qtDatePattern = locale.dateFormat(QLocale::ShortFormat);
    settings.dateSeparator = DateSeparatorFromQtPattern(qtDatePattern);
    settings.shortDateFormat = DateFormatFromQtPattern(qtDatePattern, settings.dateSeparator);
    settings.shortMonthNames.clear();
    for (int month = 1; month <= 12; ++month)
        settings.shortMonthNames.append(locale.monthName(month, QLocale::ShortFormat));
    settings.timeAMString = locale.amText();
    settings.timePMString = locale.pmText();
    return settings;
}

} // namespace detail

FormatSettings SystemRegionalSettings::systemSettings() const {
    return detail::SettingsFromLocale(QLocale::system());
}

} // namespace platform
