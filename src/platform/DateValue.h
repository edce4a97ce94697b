#pragma once

#include <QDateTime>

namespace platform {

// A point in time as the event file stores it: days counted from 30 December 1899 (day 0),
// the fraction being the time of day (0.5 is noon). Days before the epoch are negative; for
// them the fraction still counts forward from midnight (-1.25 is 29 December 1899, 06:00).
using DateValue = double;

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

inline constexpr int MinYear = 1;
inline constexpr int MaxYear = 9999;

// Throws ConvertError when the calendar has no such day or the year is outside 1..9999.
DateValue EncodeDate(int year, int month, int day);
// Same as EncodeDate without throwing; false when the date does not exist.
bool TryEncodeDate(int year, int month, int day, DateValue& result);
// Throws ConvertError for an hour outside 0..23, minutes or seconds outside 0..59, msec outside
// 0..999.
DateValue EncodeTime(int hour, int minute, int second, int msec = 0);

// The calendar day of a value; the fraction is ignored. Throws ConvertError outside 1..9999.
CalendarDate DecodeDate(DateValue value);
// The time of day carried by the fraction, rounded to the nearest millisecond.
TimeOfDay DecodeTime(DateValue value);

// The local wall-clock time of a QDateTime as a date value.
DateValue ToDateValue(const QDateTime& localTime);

} // namespace platform
