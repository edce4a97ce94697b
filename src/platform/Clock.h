#pragma once

#include <QDateTime>

namespace platform {

// The current local date and time. The program reads the time only through this interface so
// that tests can choose it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

} // namespace platform
