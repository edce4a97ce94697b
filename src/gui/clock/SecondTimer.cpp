#include "gui/clock/SecondTimer.h"

#include "platform/Clock.h"

namespace {

// How long after the whole second a tick lands, so that the clock read in the handler is
// already in the new second even when the timer fires a little early.
constexpr int LandingDelayMs = 5;

} // namespace

SecondTimer::SecondTimer(const platform::Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock) {
    shot_.setSingleShot(true);
    shot_.setTimerType(Qt::PreciseTimer);
    connect(&shot_, &QTimer::timeout, this, &SecondTimer::fire);
}

void SecondTimer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_)
        armForNextSecond();
    else
        shot_.stop();
}

void SecondTimer::fire() {
    if (!enabled_)
        return;
    armForNextSecond();
    emit timeout();
}

void SecondTimer::armForNextSecond() {
    const int msIntoSecond = clock_.now().time().msec();
    shot_.start(1000 - msIntoSecond + LandingDelayMs);
}
