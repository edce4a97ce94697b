#pragma once

#include "core/Event.h"
#include "platform/DateValue.h"
#include "platform/RegionalSettings.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>

// ---- The event line ---------------------------------------------------------------------
//
// One line of the events list, 52 characters in fixed columns (1-based):
//   1-30 name, 31 blank, 32-39 date, 40 blank, 41-52 type.
// What the line shows of an event is also what a save writes and what the reminders read, so
// every reader of an event goes through the columns below. Names and types may contain blanks.

inline constexpr quint16 NameColumnWidth = 30;
inline constexpr quint16 DateColumnWidth = 8;
inline constexpr quint16 TypeColumnWidth = 12;
inline constexpr qsizetype EventLineLength =
    NameColumnWidth + 1 + DateColumnWidth + 1 + TypeColumnWidth;

// The event's texts as its line shows them: each padded with blanks or cut to its column.
QString NameColumn(const Event& event);
QString DateColumn(const Event& event);
QString TypeColumn(const Event& event);

// The line the events list shows for the event.
QString EventLine(const Event& event);
// The event a line shows: its columns as they stand, padding included, no file date. A line
// shorter than 52 characters gives what it has of each column.
Event EventFromLine(const QString& line);

// The date column text: day, month and two-digit year, each of two digits, in the order of the
// short date format and joined by the date separator ("24/12/26"). Unlike the full short date
// form it always fits the 8 characters of the column, and StrToDate reads it back to the same
// day when the year lies in the reference year's century. Only the day of the value counts;
// a fraction is ignored. Throws ConvertError for a day outside the years 1 to 9999.
QString EventDateText(platform::DateValue date, const platform::FormatSettings& settings);

// ---- The event file layouts -------------------------------------------------------------
//
// Records of 52 bytes, no padding, numbers little-endian, texts as a length byte followed by
// that many Windows-1252 bytes. Texts are read only up to the end of their field, whatever
// the length byte claims, and the unused bytes of a field are written as zeros.

inline constexpr std::size_t EventRecordSize = 52;
using RecordBytes = std::array<char, EventRecordSize>;

// Date at 0 (8 bytes), Name at 8 (length byte + 30), Type at 39 (length byte + 12).
struct EventRecord {
    platform::DateValue Date = 0;
    QString Name;
    QString Type;
};

// Maker at 0 (length byte + 20), Version at 21 (length byte + 22), Stamp at 44 (8 bytes).
struct EventFileHeader {
    QString Maker;
    QString Version;
    platform::DateValue Stamp = 0;
};

// Texts longer than their field are cut to it; characters Windows-1252 lacks become '?'.
RecordBytes SerializeEventRecord(const EventRecord& record);
RecordBytes SerializeEventFileHeader(const EventFileHeader& header);
EventRecord ParseEventRecord(const RecordBytes& bytes);
EventFileHeader ParseEventFileHeader(const RecordBytes& bytes);

// ---- Between the two forms --------------------------------------------------------------

// The event of a record read from the file: name and type as stored, the date column in the
// short date form of settings, and the record's day as the file date (a fraction of a day is
// dropped). Throws ConvertError when the record's date lies outside the years 1 to 9999.
Event EventFromRecord(const EventRecord& record, const platform::FormatSettings& settings);

// The date column read as a short date, a two-digit year falling in the century of
// referenceYear: the date as the list shows it, which the reminders go by. Throws the
// ConvertError of StrToDate when it does not parse.
platform::DateValue ShownDate(const Event& event, const platform::FormatSettings& settings,
                              int referenceYear);
// The date the event stands for: the file's when it came from the file, else the shown date.
platform::DateValue EventDate(const Event& event, const platform::FormatSettings& settings,
                              int referenceYear);

// The record written for an event: name and type columns as they stand, trailing blanks
// included, and the event's date. Throws the ConvertError of a date column that does not parse.
EventRecord EventRecordOf(const Event& event, const platform::FormatSettings& settings,
                          int referenceYear);
