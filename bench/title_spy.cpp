// Preloaded (LD_PRELOAD) into a measured program, this library logs every call of
// QWidget::setWindowTitle with the wall-clock time of the call, to the file named by
// QUELBIN_TITLE_LOG, one "nanoseconds<TAB>title" line per call. Qt sends a title to the X server
// only when it differs from the one before, so a second shown twice is only visible here.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using SetWindowTitle = void (*)(QWidget*, const QString&);

constexpr char SetWindowTitleSymbol[] = "_ZN7QWidget14setWindowTitleERK7QString";

SetWindowTitle RealSetWindowTitle() {
    static const auto real =
        reinterpret_cast<SetWindowTitle>(dlsym(RTLD_NEXT, SetWindowTitleSymbol));
    return real;
}

int LogFile() {
    static const int fd = [] {
        const char* path = std::getenv("QUELBIN_TITLE_LOG");
        if (!path || !*path)
            return -1;
        return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }();
    return fd;
}

void Log(const QString& title) {
    const int fd = LogFile();
    if (fd < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    const QByteArray line =
        QByteArray::number(nanoseconds) + '\t' + title.toUtf8().replace('\n', ' ') + '\n';
    // One write per line, so that lines never interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), line.size());
}

} // namespace

// Replaces Qt's own for the whole process; logs, then hands on to it.
void QWidget::setWindowTitle(const QString& title) {
    Log(title);
    if (const SetWindowTitle real = RealSetWindowTitle())
        real(this, title);
}
