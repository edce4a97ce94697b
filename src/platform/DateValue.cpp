#include "platform/DateValue.h"

#include "platform/Errors.h"

#include <chrono>
#include <cmath>

namespace platform {

namespace {

using namespace std::chrono;

constexpr long long MsecPerDay = 24LL * 60 * 60 * 1000;

constexpr sys_days Epoch = sys_days{year{1899} / December / 30};

bool IsKnownDay(int yearNumber, int monthNumber, int dayNumber) {
    if (yearNumber < MinYear || yearNumber > MaxYear)
        return false;
    if (monthNumber < 1 || monthNumber > 12 || dayNumber < 1 || dayNumber > 31)
        return false;
    const year_month_day date{year{yearNumber}, month{static_cast<unsigned>(monthNumber)},
                              day{static_cast<unsigned>(dayNumber)}};
    return date.ok();
}

// Day numbers of the first and last day the program can represent.
const long long FirstDay = (sys_days{year{MinYear} / January / 1} - Epoch).count();
const long long LastDay = (sys_days{year{MaxYear} / December / 31} - Epoch).count();

} // namespace

bool TryEncodeDate(int year, int month, int day, DateValue& result) {
    if (!IsKnownDay(year, month, day))
        return false;
    const sys_days date{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)}};
    result = static_cast<DateValue>((date - Epoch).count());
    return true;
}

DateValue EncodeDate(int year, int month, int day) {
    DateValue result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw ConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

DateValue EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        throw ConvertError(QStringLiteral("Invalid argument to time encode"));
    const long long totalMsec = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    return static_cast<DateValue>(totalMsec) / static_cast<DateValue>(MsecPerDay);
}

CalendarDate DecodeDate(DateValue value) {
    const double dayNumber = std::trunc(value);
    // The comparison also turns away NaN, which is neither below nor above any bound.
    if (!(dayNumber >= static_cast<double>(FirstDay) && dayNumber <= static_cast<double>(LastDay)))
        throw ConvertError(QStringLiteral("Invalid argument to date decode"));
    const year_month_day date{Epoch + days{static_cast<long long>(dayNumber)}};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

TimeOfDay DecodeTime(DateValue value) {
    if (!std::isfinite(value))
        throw ConvertError(QStringLiteral("Invalid argument to time decode"));
    const double fraction = std::fabs(value - std::trunc(value));
    // A fraction a hair below 1 rounds to a whole day; the day itself is the integral part and
    // does not move, so the time stays on the last millisecond of that day.
    long long totalMsec = std::llround(fraction * static_cast<double>(MsecPerDay));
    if (totalMsec >= MsecPerDay)
        totalMsec = MsecPerDay - 1;
    TimeOfDay time;
    time.msec = static_cast<int>(totalMsec % 1000);
    time.second = static_cast<int>(totalMsec / 1000 % 60);
    time.minute = static_cast<int>(totalMsec / 60000 % 60);
    time.hour = static_cast<int>(totalMsec / 3600000);
    return time;
}

DateValue ToDateValue(const QDateTime& localTime) {
    const QDateTime wallClock = localTime.toLocalTime();
    const QDate date = wallClock.date();
    const QTime time = wallClock.time();
    const DateValue day = EncodeDate(date.year(), date.month(), date.day());
    const DateValue fraction = EncodeTime(time.hour(), time.minute(), time.second(), time.msec());
    // Before the epoch the fraction still counts forward from midnight, so it moves the value
    // further from zero.
    return day < 0 ? day - fraction : day + fraction;
}

} // namespace platform
