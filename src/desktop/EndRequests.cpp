#include "desktop/EndRequests.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array<int, 3> EndSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end is used from the signal handler, where only async-signal-safe calls are
// allowed: the handler writes one byte, the GUI thread reads it.
int signalPipe[2] = {-1, -1};

// Lock-free, so that the signal handler may set it.
std::atomic<bool> endSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

EndRequests* current = nullptr;

extern "C" void OnEndSignal(int) {
    const int savedErrno = errno;
    endSignalled.store(true, std::memory_order_relaxed);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

extern "C" void OnProcessExit() {
    EndRequests::tellDisplayLost();
}

} // namespace

const std::atomic<bool>& EndRequests::endPending() {
    return endSignalled;
}

// Runs at every exit(); only one made while this object lives, on the GUI thread, is the
// platform plugin giving up on the display: the program's own end leaves main first, and with
// it this object.
void EndRequests::tellDisplayLost() {
    EndRequests* requests = current;
    const QCoreApplication* application = QCoreApplication::instance();
    if (!requests || !application || QThread::currentThread() != application->thread())
        return;
    current = nullptr;
    emit requests->displayLost();
}

EndRequests::EndRequests(QObject* parent) : QObject(parent) {
    if (signalPipe[0] >= 0)
        throw std::logic_error("EndRequests exists already");
    // Registered once, after the application and its platform plugin exist, so that it runs
    // before their own exit handlers and static objects go.
    static const bool exitHandlerRegistered = std::atexit(OnProcessExit) == 0;
    if (!exitHandlerRegistered)
        throw std::runtime_error("cannot register the exit handler");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    SetNonBlocking(signalPipe[0]);
    SetNonBlocking(signalPipe[1]);
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndRequests::drainSignalPipe);

    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : EndSignals)
        ::sigaction(number, &action, nullptr);
    current = this;
}

EndRequests::~EndRequests() {
    current = nullptr;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : EndSignals)
        ::sigaction(number, &action, nullptr);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void EndRequests::drainSignalPipe() {
    std::array<char, 64> bytes{};
    while (::read(signalPipe[0], bytes.data(), bytes.size()) > 0) {
    }
    emit endRequested();
}

} // namespace platform
