#pragma once

#include <QObject>
#include <QTimer>

namespace platform {
class Clock;
}

// A timer that fires once in every second of the wall clock, a few milliseconds after the
// second begins. A repeating coarse timer drifts across second boundaries and so skips or
// doubles seconds now and then; this one re-arms a precise single-shot timer from the clock
// at every firing instead. It re-arms before it emits, so that a handler that runs a nested
// event loop (a modal box) still gets the next seconds' ticks.
class SecondTimer : public QObject {
    Q_OBJECT
public:
    explicit SecondTimer(const platform::Clock& clock, QObject* parent = nullptr);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // Nominal period; the real firing follows the wall clock's seconds.
    int interval() const { return 1000; }
    // The delay the single shot was last armed with, in ms; lets tests check where in the
    // second the next tick lands.
    int armedDelayMs() const { return shot_.interval(); }

signals:
    void timeout();

private:
    void fire();
    void armForNextSecond();

    const platform::Clock& clock_;
    QTimer shot_;
    bool enabled_ = false;
};
