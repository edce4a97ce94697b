#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns the signals with which a session asks a program to end (SIGTERM at logout or
// shutdown, SIGHUP when the session's terminal goes, SIGINT from a terminal) into one Qt
// signal on the GUI thread, so that the program stores what Quit stores before it ends,
// instead of being cut off. Only one may exist at a time.
class EndRequests : public QObject {
    Q_OBJECT
public:
    explicit EndRequests(QObject* parent = nullptr);
    ~EndRequests() override;
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

signals:
    void endRequested();

private:
    void drainSignalPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
