#include "core/CalendarExport.h"

#include "core/EventLayouts.h"
#include "core/EventYears.h"
#include "core/Release.h"
#include "core/TextColumns.h"
#include "platform/DateValue.h"
#include "platform/PosixFile.h"
#include "platform/TextConversions.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>

namespace {

constexpr qsizetype MaxLineOctets = 75;

platform::CalendarDate DateOf(const Event& event, const platform::FormatSettings& formats,
                              int referenceYear) {
    return platform::DecodeDate(EventDate(event, formats, referenceYear));
}

bool IsLeapYear(int year) {
    return QDate::isLeapYear(year);
}

// Calendars show a repeating event only from its first day on, and a later export of the same
// UID that moved that day would make them drop the years before it. A year after the export's
// (a two-digit year the window read into the next century) therefore starts whole centuries
// earlier, which gives the same first day in every export until that year comes. 29 February
// needs a leap year to start in, and a century year may not be one.
platform::CalendarDate FirstOccurrence(platform::CalendarDate date, int exportYear) {
    if (date.year <= exportYear)
        return date;
    constexpr int Century = 100;
    date.year -= (date.year - exportYear + Century - 1) / Century * Century;
    if (date.month == 2 && date.day == 29)
        while (!IsLeapYear(date.year))
            --date.year;
    return date;
}

// An all-day event ends at the start of the next day; some importers mishandle one without
// its end.
platform::CalendarDate DayAfter(const platform::CalendarDate& date) {
    const QDate next = QDate(date.year, date.month, date.day).addDays(1);
    return {next.year(), next.month(), next.day()};
}

// A control character in a damaged name makes some readers refuse the whole calendar.
QString WithoutControlCharacters(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            kept += c;
    return kept;
}

QString DateText(const platform::CalendarDate& date) {
    return QStringLiteral("%1%2%3")
        .arg(date.year, 4, 10, QLatin1Char('0'))
        .arg(date.month, 2, 10, QLatin1Char('0'))
        .arg(date.day, 2, 10, QLatin1Char('0'));
}

QString Summary(const QString& name, const QString& type) {
    if (type.isEmpty())
        return name;
    return type + QStringLiteral(" di ") + name;
}

QString IdentityOf(const QString& name, const platform::CalendarDate& date, const QString& type) {
    const QString key =
        QStringLiteral("%1\n%2-%3\n%4").arg(name).arg(date.month).arg(date.day).arg(type);
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// 29 February repeats on the last day of February: the 29th in leap years, the 28th in the
// others. A plain yearly rule would skip the common years, which have no such day.
QString RuleFor(const platform::CalendarDate& date) {
    if (date.month == 2 && date.day == 29)
        return QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1");
    return QStringLiteral("RRULE:FREQ=YEARLY");
}

} // namespace

bool IsEmptyOrCalendar(const QString& path) {
    QByteArray start(64, Qt::Uninitialized);
    try {
        const platform::Descriptor file = platform::OpenRegularFile(QFile::encodeName(path));
        start.resize(static_cast<qsizetype>(
            platform::ReadAtMost(file, start.data(), static_cast<std::size_t>(start.size()))));
    } catch (const platform::FileSystemError&) {
        return false;
    }
    if (start.isEmpty())
        return true;
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    return start.toUpper().startsWith("BEGIN:VCALENDAR");
}

QString EscapeCalendarText(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text.at(index);
        if (c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char(','))
            escaped += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\r') && index + 1 < text.size() &&
                 text.at(index + 1) == QLatin1Char('\n'))
            continue; // the \n that follows writes the break
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\n");
        else
            escaped += c;
    }
    return escaped;
}

QByteArray FoldCalendarLine(const QString& line) {
    const QByteArray octets = line.toUtf8();
    QByteArray folded;
    qsizetype lineStart = 0;
    qsizetype room = MaxLineOctets;
    while (octets.size() - lineStart > room) {
        qsizetype cut = lineStart + room;
        // Never inside a character: continuation octets are 10xxxxxx.
        while (cut > lineStart && (static_cast<unsigned char>(octets.at(cut)) & 0xC0) == 0x80)
            --cut;
        folded += octets.mid(lineStart, cut - lineStart);
        folded += "\r\n ";
        lineStart = cut;
        // The blank that opens a continuation line counts towards its 75 octets.
        room = MaxLineOctets - 1;
    }
    folded += octets.mid(lineStart);
    folded += "\r\n";
    return folded;
}

QByteArray CalendarBytes(const std::vector<Event>& events, const QDateTime& stamp,
                         const platform::FormatSettings& formats) {
    // The user's own date decides the year; only the stamp is written in UTC.
    const int exportYear = stamp.toLocalTime().date().year();
    const QString stampText = stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QByteArray out;
    const auto write = [&out](const QString& line) { out += FoldCalendarLine(line); };
    write(QStringLiteral("BEGIN:VCALENDAR"));
    write(QStringLiteral("VERSION:2.0"));
    write(QStringLiteral("PRODID:-//Quelbin//%1//IT").arg(QLatin1String(ProgramRelease)));
    write(QStringLiteral("CALSCALE:GREGORIAN"));
    // Two events alike in every part would share a UID, and a calendar would keep only one.
    QHash<QString, int> seen;
    for (const Event& event : events) {
        const QString name = TrimText(WithoutControlCharacters(NameColumn(event)));
        const QString type = TrimText(WithoutControlCharacters(TypeColumn(event)));
        const platform::CalendarDate date = DateOf(event, formats, exportYear);
        const QString identity = IdentityOf(name, date, type);
        const int repeat = seen[identity]++;
        const QString uid =
            repeat == 0 ? identity : QStringLiteral("%1-%2").arg(identity).arg(repeat + 1);
        const platform::CalendarDate first = FirstOccurrence(date, exportYear);
        write(QStringLiteral("BEGIN:VEVENT"));
        write(QStringLiteral("UID:%1@quelbin").arg(uid));
        write(QStringLiteral("DTSTAMP:%1").arg(stampText));
        write(QStringLiteral("DTSTART;VALUE=DATE:%1").arg(DateText(first)));
        write(QStringLiteral("DTEND;VALUE=DATE:%1").arg(DateText(DayAfter(first))));
        write(RuleFor(date));
        write(QStringLiteral("SUMMARY:%1").arg(EscapeCalendarText(Summary(name, type))));
        // A repeating event cannot say the age of each year, so it says the year it began.
        const QString startYear = StartYearText(event, exportYear);
        if (!startYear.isEmpty())
            write(QStringLiteral("DESCRIPTION:%1").arg(EscapeCalendarText(startYear)));
        write(QStringLiteral("TRANSP:TRANSPARENT"));
        write(QStringLiteral("END:VEVENT"));
    }
    write(QStringLiteral("END:VCALENDAR"));
    return out;
}
