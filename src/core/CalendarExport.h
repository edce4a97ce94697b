#pragma once

#include "core/EventList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace platform {
struct FormatSettings;
}

// The events as an iCalendar file (RFC 5545) that calendar programs import: one all-day event
// each, repeating every year on the event's day. An event of 29 February falls on the last day
// of February, as the reminders count it in common years. The summary is the type, " di " and
// the name ("Compleanno di Maria"), or the name alone for an event without a type; where the
// year is known, the description gives the year of birth or of the anniversary's start
// (StartYearText). The UID of
// an event depends only on its name, day, month and type, so that a calendar importing a later
// export updates the events it has instead of doubling them. Lines end with CRLF and are folded
// at 75 octets; text is UTF-8.
//
// Control characters (U+0000 to U+001F, U+007F) of names and types are left out.
//
// stamp is the moment of the export, written in UTC (DTSTAMP); its local date gives the
// export's year. An event read from the file counts with the file's date, any other with its
// date column in the century of the export's year. The first occurrence is the event's own
// date, or, when that lies in a year after the export's, the same day as many whole centuries
// earlier as it takes (the leap year before that for 29 February), so that every export gives
// the same first day. Each event ends on the next day (DTEND). Throws the ConvertError of a
// date column that does not parse.
QByteArray CalendarBytes(const std::vector<Event>& events, const QDateTime& stamp,
                         const platform::FormatSettings& formats);

// Whether a calendar may replace the existing file at path without the user's say: it is empty,
// or an iCalendar file already (it starts with BEGIN:VCALENDAR). A file that cannot be read, or
// is no regular file, is not known to be either.
bool IsEmptyOrCalendar(const QString& path);

// Text as an iCalendar TEXT value: backslash, semicolon, comma and line breaks escaped.
QString EscapeCalendarText(const QString& text);

// One content line as it is written: UTF-8, folded so that no line passes 75 octets without
// splitting a character, each line ending with CRLF.
QByteArray FoldCalendarLine(const QString& line);
