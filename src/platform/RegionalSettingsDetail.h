#pragma once

#include "platform/RegionalSettings.h"

#include <QLocale>

// The steps that turn a Qt locale into FormatSettings, apart so that tests can feed them any
// locale or pattern.
namespace platform::detail {

// The first non-letter, non-blank character between the hour and the minutes of a Qt time
// pattern; ':' when there is none.
QChar TimeSeparatorFromQtPattern(const QString& qtTimePattern);

// The first non-letter, non-blank character between the first two fields of a Qt date
// pattern; '/' when there is none.
QChar DateSeparatorFromQtPattern(const QString& qtDatePattern);

// Rewrites a Qt date pattern with the program's letters: the separator becomes "/", day names
// are left out and any other text is quoted so that it is printed as it is.
QString DateFormatFromQtPattern(const QString& qtDatePattern, QChar dateSeparator);

FormatSettings SettingsFromLocale(const QLocale& locale);

} // namespace platform::detail
