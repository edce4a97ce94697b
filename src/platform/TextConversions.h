#pragma once

#include "platform/DateValue.h"
#include "platform/RegionalSettings.h"

#include <QString>

namespace platform {

// Formats a date value with a pattern of the letters described at FormatSettings, plus
// "ddddd" for the short date format. Other characters are copied; text in double or single
// quotes is copied without the quotes. Examples: "hh:nn:ss" gives 14.05.09 with "." as time
// separator; "dd  mmm  yyyy" gives 05  gen  2026 with Italian month names.
QString FormatDateTime(const QString& pattern, DateValue value, const FormatSettings& settings);

// Parses a time of day: blanks, the hour, optionally the time separator and minutes, and
// optionally the separator and seconds (blanks allowed before each separator and number),
// then optionally blanks and an AM/PM marker ("AM", "PM" in any case, or the settings'
// designators), then blanks. Gives the fraction of a day. Throws ConvertError
// "'<text>' is not a valid time".
DateValue StrToTime(const QString& text, const FormatSettings& settings);

// Parses a short date: three numbers separated by the date separator, blanks allowed before
// each number and after the last, in the order of the short date format. A year of one or
// two digits, below 100, falls in the century of referenceYear. Throws ConvertError
// "'<text>' is not a valid date".
DateValue StrToDate(const QString& text, const FormatSettings& settings, int referenceYear);

// Parses a whole number: leading blanks, an optional sign, decimal digits, within the signed
// 32-bit range. Throws ConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);

} // namespace platform
