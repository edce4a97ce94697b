/*
 * Converts events between the 52-character list line, the 52-byte record and header of the event
 * file, and the in-memory Event. A record is built by zero-filling a RecordBytes, then writing the
 * 8-byte date and each length-prefixed Windows-1252 text at its field's offset; parsing reads the
 * same offsets back. The column functions pad or cut each text to its width, and EventRecordOf
 * builds a record from those columns, so a save writes what the line shows. A record's date
 * becomes column text through EventDateText, and column text goes back to a date through StrToDate
 * when no file date is kept.
 */
#include "core/EventLayouts.h"

#include "core/TextColumns.h"
#include "platform/TextConversions.h"
#include "platform/Windows1252.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// Where each field of the two records lies.
struct TextField {
    // Position of the length byte; the text starts one byte later.
    std::size_t offset;
    std::size_t width; // characters, not counting the length byte
};

constexpr std::size_t RecordDateOffset = 0;
constexpr TextField RecordName{8, 30};
constexpr TextField RecordType{39, 12};

constexpr TextField HeaderMaker{0, 20};
constexpr TextField HeaderVersion{21, 22};
constexpr std::size_t HeaderStampOffset = 44;

constexpr std::size_t DateSize = 8;

// The fields must lie back to back and fill the 52 bytes exactly, e.g. name at 8 + 1 + 30 = 39 =
// type offset, 39 + 1 + 12 = 52; moving one field means moving the next.
static_assert(RecordName.offset == RecordDateOffset + DateSize);
static_assert(RecordType.offset == RecordName.offset + 1 + RecordName.width);
static_assert(RecordType.offset + 1 + RecordType.width == EventRecordSize);
static_assert(HeaderVersion.offset == HeaderMaker.offset + 1 + HeaderMaker.width);
static_assert(HeaderStampOffset == HeaderVersion.offset + 1 + HeaderVersion.width);
static_assert(HeaderStampOffset + DateSize == EventRecordSize);

// Zero-based starts: the name takes 0-29 and a blank 30, so the date starts at 31 and the type at
// 31 + 8 + 1 = 40.
constexpr qsizetype DateColumnStart = NameColumnWidth + 1;
constexpr qsizetype TypeColumnStart = DateColumnStart + DateColumnWidth + 1;

void WriteDate(RecordBytes& bytes, std::size_t offset, platform::DateValue value) {
    // The bytes go out least significant first, so the file is little-endian on any host; bit_cast
    // only compiles while DateValue is 8 bytes.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < DateSize; ++i)
        bytes[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

platform::DateValue ReadDate(const RecordBytes& bytes, std::size_t offset) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < DateSize; ++i)
        bits |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
    return std::bit_cast<platform::DateValue>(bits);
}

// The bytes after the text stay as they are: the caller starts from a zeroed record.
void WriteText(RecordBytes& bytes, TextField field, const QString& text) {
    const QByteArray encoded = platform::EncodeWindows1252(text);
    // The length is capped at the field width so a long text cannot spill into the next field: a
    // 35-byte name stores length 30 and its first 30 bytes.
    const std::size_t length = std::min(static_cast<std::size_t>(encoded.size()), field.width);
    bytes[field.offset] = static_cast<char>(length);
    std::copy_n(encoded.constData(), length, bytes.begin() + field.offset + 1);
}

// A length byte beyond the field's width is taken as the width: the field is all there is.
QString ReadText(const RecordBytes& bytes, TextField field) {
    // Read through unsigned char so a length byte above 127 counts as, say, 200 rather than a
    // negative number.
    const auto claimed = static_cast<std::size_t>(static_cast<unsigned char>(bytes[field.offset]));
    const std::size_t length = std::min(claimed, field.width);
    const char* const start = bytes.data() + field.offset + 1;
    return platform::DecodeWindows1252(QByteArray(start, static_cast<qsizetype>(length)));
}

// For a number from 0 to 99. Built directly: it runs three times for every record loaded.
QString TwoDigits(int number) {
    // 7 gives "07" and 26 gives "26"; a year of 2026 arrives here as 2026 % 100 = 26.
    const QChar digits[2] = {QChar(u'0' + number / 10), QChar(u'0' + number % 10)};
    return QString(digits, 2);
}

} // namespace

QString NameColumn(const Event& event) {
    return PadOrCut(event.name, NameColumnWidth);
}

QString DateColumn(const Event& event) {
    return PadOrCut(event.dateText, DateColumnWidth);
}

QString TypeColumn(const Event& event) {
    return PadOrCut(event.type, TypeColumnWidth);
}

namespace {

// The text cut or padded with blanks to the column's width, at the end of line.
void AppendColumn(QString& line, const QString& text, qsizetype width) {
    // Name "Ann" at width 30 appends 3 characters then 27 blanks; a 40-character name keeps its
    // first 30 and gets none.
    const qsizetype kept = std::min(text.size(), width);
    line.append(text.constData(), kept);
    line.resize(line.size() + width - kept, QLatin1Char(' '));
}

} // namespace

// Built in one piece: the sort makes the line of every event.
QString EventLine(const Event& event) {
    QString line;
    line.reserve(EventLineLength);
    AppendColumn(line, event.name, NameColumnWidth);
    line += QLatin1Char(' ');
    AppendColumn(line, event.dateText, DateColumnWidth);
    line += QLatin1Char(' ');
    AppendColumn(line, event.type, TypeColumnWidth);
    return line;
}

Event EventFromLine(const QString& line) {
    // For a line EventLine made, the columns keep their padding, so EventLine of the result gives
    // the same line back.
    return {line.left(NameColumnWidth), line.mid(DateColumnStart, DateColumnWidth),
            line.mid(TypeColumnStart, TypeColumnWidth), std::nullopt};
}

QString EventDateText(platform::DateValue date, const platform::FormatSettings& settings) {
    const platform::CalendarDate day = platform::DecodeDate(date);
    const QString dd = TwoDigits(day.day);
    const QString mm = TwoDigits(day.month);
    const QString yy = TwoDigits(day.year % 100);
    const QChar separator = settings.dateSeparator;
    // DayMonthYear, and any order not listed, falls through to the day-first form after the
    // switch.
    switch (settings.shortDateOrder()) {
    case platform::DateOrder::MonthDayYear:
        return mm + separator + dd + separator + yy;
    case platform::DateOrder::YearMonthDay:
        return yy + separator + mm + separator + dd;
    case platform::DateOrder::DayMonthYear:
        break;
    }
    return dd + separator + mm + separator + yy;
}

RecordBytes SerializeEventRecord(const EventRecord& record) {
    // Zero-filled first because WriteText leaves the bytes after each text untouched, and the
    // layout writes unused field bytes as zeros.
    RecordBytes bytes{};
    WriteDate(bytes, RecordDateOffset, record.Date);
    WriteText(bytes, RecordName, record.Name);
    WriteText(bytes, RecordType, record.Type);
    return bytes;
}

RecordBytes SerializeEventFileHeader(const EventFileHeader& header) {
    RecordBytes bytes{};
    WriteText(bytes, HeaderMaker, header.Maker);
    WriteText(bytes, HeaderVersion, header.Version);
    WriteDate(bytes, HeaderStampOffset, header.Stamp);
    return bytes;
}

EventRecord ParseEventRecord(const RecordBytes& bytes) {
    return {ReadDate(bytes, RecordDateOffset), ReadText(bytes, RecordName),
            ReadText(bytes, RecordType)};
}

EventFileHeader ParseEventFileHeader(const RecordBytes& bytes) {
    return {ReadText(bytes, HeaderMaker), ReadText(bytes, HeaderVersion),
            ReadDate(bytes, HeaderStampOffset)};
}

Event EventFromRecord(const EventRecord& record, const platform::FormatSettings& settings) {
    const platform::CalendarDate day = platform::DecodeDate(record.Date);
    // Encoding the decoded day again drops any fraction of the day, so the file date holds a whole
    // day.
    return {record.Name, EventDateText(record.Date, settings), record.Type,
            platform::EncodeDate(day.year, day.month, day.day)};
}

platform::DateValue ShownDate(const Event& event, const platform::FormatSettings& settings,
                              int referenceYear) {
    return platform::StrToDate(DateColumn(event), settings, referenceYear);
}

platform::DateValue EventDate(const Event& event, const platform::FormatSettings& settings,
                              int referenceYear) {
    // The file date wins over the column, so a year whose century the two-digit column cannot show
    // survives a load and save.
    if (event.fileDate)
        return *event.fileDate;
    return ShownDate(event, settings, referenceYear);
}

EventRecord EventRecordOf(const Event& event, const platform::FormatSettings& settings,
                          int referenceYear) {
    // Name and type go through the padded columns, so the record stores trailing blanks and a name
    // longer than 30 is cut here already.
    return {EventDate(event, settings, referenceYear), NameColumn(event), TypeColumn(event)};
}
