#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace platform {

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// The regional settings that every time and date text goes through. Patterns use the
// program's own letters: d dd (day), m mm (month), mmm (abbreviated month name), yy yyyy
// (year), h hh, n nn, s ss (hour, minute, second); "/" stands for the date separator and
// ":" for the time separator.
struct FormatSettings {
    QChar timeSeparator = QLatin1Char(':');
    QChar dateSeparator = QLatin1Char('/');
    QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
    QStringList shortMonthNames; // twelve entries, January first
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");

    // The order of day, month and year in shortDateFormat.
    DateOrder shortDateOrder() const;
};

// The separators the program sets over the system's, in which it shows the time and makes the
// event lines: "." between hours, minutes and seconds, "/" between day, month and year.
inline constexpr QChar ProgramTimeSeparator = u'.';
inline constexpr QChar ProgramDateSeparator = u'/';

// Puts the program's separators in place of the system's.
inline void UseProgramSeparators(FormatSettings& settings) {
    settings.timeSeparator = ProgramTimeSeparator;
    settings.dateSeparator = ProgramDateSeparator;
}

// Where the system's regional settings come from: the system locale in the program, a fixed
// set in tests.
class RegionalSettingsSource {
public:
    virtual ~RegionalSettingsSource() = default;
    virtual FormatSettings systemSettings() const = 0;
};

// Reads the settings of QLocale::system().
class SystemRegionalSettings final : public RegionalSettingsSource {
public:
    FormatSettings systemSettings() const override;
};

// The regional settings in force. The program overrides the separators once at start; a
// change of the system's settings puts the system's own values back, separators included.
class Formats {
public:
    explicit Formats(const RegionalSettingsSource& source)
        : source_(source), current_(source.systemSettings()) {}

    const FormatSettings& current() const { return current_; }
    FormatSettings& current() { return current_; }
    void reloadFromSystem() { current_ = source_.systemSettings(); }

private:
    const RegionalSettingsSource& source_;
    FormatSettings current_;
};

} // namespace platform
