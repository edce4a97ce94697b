#pragma once

#include <QTimer>

#include <functional>

// Runs start, which opens a modal window, and whileOpen once that window's own loop runs.
// Gives whether the window closed by itself; a window still open after five seconds is closed
// with closeLeftOpen, so that a test fails instead of hanging.
inline bool RunModal(const std::function<void()>& start, const std::function<void()>& whileOpen,
                     const std::function<void()>& closeLeftOpen) {
    bool timedOut = false;
    QTimer inLoop;
    inLoop.setSingleShot(true);
    QObject::connect(&inLoop, &QTimer::timeout, whileOpen);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&] {
        timedOut = true;
        closeLeftOpen();
    });
    inLoop.start(0);
    safety.start(5000);
    start();
    return !timedOut;
}
