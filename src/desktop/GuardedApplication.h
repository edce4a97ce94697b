#pragma once

#include <QApplication>

namespace platform {

class ErrorHandler;

// The application object. Any error that escapes an event's handler is handed to the error
// handler here instead of unwinding through Qt's event loop.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    void setErrorHandler(ErrorHandler* handler) { errors_ = handler; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    ErrorHandler* errors_ = nullptr;
};

} // namespace platform
