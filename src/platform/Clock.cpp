/*
 * Reads the real local date and time for the running program.
 */
#include "platform/Clock.h"

namespace platform {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

} // namespace platform
