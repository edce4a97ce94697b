#pragma once

#include <QObject>

#include <atomic>

class QSocketNotifier;

namespace platform {

// Turns the signals with which a session asks a program to end (SIGTERM at logout or
// shutdown, SIGHUP when the session's terminal goes, SIGINT from a terminal) into one Qt
// signal on the GUI thread, so that the program stores what Quit stores before it ends,
// instead of being cut off. Only one may exist at a time.
//
// The loss of the display is an end of the session too (the X server or the Wayland
// compositor gone, a logout without a session manager), but Qt's platform plugins answer it
// with exit(1) from the GUI thread, with no signal or event before: that exit is caught on its
// way out, while the program's objects still live, and told as displayLost(), whose receivers
// run then and there, before the process ends with the plugin's status. They may store files
// but must not touch a window: there is no display left to draw on.
class EndRequests : public QObject {
    Q_OBJECT
public:
    explicit EndRequests(QObject* parent = nullptr);
    ~EndRequests() override;
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

    // Set as soon as an end is asked for, in the signal handler itself, so that what blocks
    // the GUI thread (the alarm's sound) can stop for the end without waiting for the event
    // loop.
    static const std::atomic<bool>& endPending();
    // For the exit handler: emits displayLost() when the exit under way is the display's loss.
    static void tellDisplayLost();

signals:
    void endRequested();
    void displayLost();

private:
    void drainSignalPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
