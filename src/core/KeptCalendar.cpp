/*
 * Keeps an iCalendar copy of the events at a per-user path and guards what lies there. Write and
 * remove look at the path with lstat and refuse anything but an empty regular file or one that
 * starts with BEGIN:VCALENDAR. Write builds the whole content first, checks the place WriteTarget
 * gives, creates the folder and then replaces the file atomically. Follow wraps write so that any
 * failure becomes a warning.
 */
#include "core/KeptCalendar.h"

#include "core/CalendarExport.h"
#include "platform/AtomicFile.h"
#include "platform/PosixFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray CalendarStart = QByteArrayLiteral("BEGIN:VCALENDAR");

QString NotACalendarText(const QString& path) {
    return QStringLiteral("%1 non è un calendario: lasciato com'è").arg(path);
}

// Whether the regular file at path is empty or starts as a calendar; anything that is no
// regular file (swapped in since it was looked at) is not. Throws FileSystemError when it
// cannot be read.
bool HoldsNothingButACalendar(const QByteArray& path) {
    platform::Descriptor file;
    try {
        file = platform::OpenRegularFile(path);
    } catch (const platform::NotRegularFileError&) {
        return false;
    }
    // The loop runs because read may return fewer bytes than asked. A 3-byte file "BEG" ends it
    // with read at 3, which is neither 0 nor the full length, so it is no calendar.
    QByteArray start(CalendarStart.size(), Qt::Uninitialized);
    qsizetype read = 0;
    while (read < start.size()) {
        const ssize_t got = platform::RetryInterrupted(
            [&] { return ::read(file.get(), start.data() + read, start.size() - read); });
        if (got < 0)
            throw platform::FileSystemError(errno, "read");
        if (got == 0)
            break;
        read += got;
    }
    return read == 0 || (read == start.size() && start == CalendarStart);
}

// Throws KeptCalendarError unless the calendar may be replaced at target, a path with no link
// at its end: nothing there yet, or a regular file that is empty or a calendar.
void CheckReplaceable(const QString& target) {
    const QByteArray native = QFile::encodeName(target);
    struct stat status {};
    // lstat does not follow a final link, so a link here fails S_ISREG and is refused. A missing
    // target is fine to create.
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT)
            return;
        throw platform::FileSystemError(errno, "lstat");
    }
    if (!S_ISREG(status.st_mode) || !HoldsNothingButACalendar(native))
        throw KeptCalendarError(NotACalendarText(target));
}

} // namespace

KeptCalendar::KeptCalendar(QString path) : path_(std::move(path)) {}

QString KeptCalendar::PathFor(const QString& xdgDataHome, const QString& home) {
    // An XDG_DATA_HOME that is empty or relative is ignored. With "data" and home "/home/u", the
    // path is /home/u/.local/share/quelbin/Quelbin.ics.
    const QString dataHome = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
                                 ? xdgDataHome
                                 : home + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/quelbin/Quelbin.ics");
}

KeptCalendar KeptCalendar::OfThisUser() {
    return KeptCalendar(PathFor(qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath()));
}

bool KeptCalendar::isKept() const {
    struct stat status {};
    // lstat rather than stat, so a link that leads nowhere still counts as kept.
    return ::lstat(QFile::encodeName(path_).constData(), &status) == 0;
}

void KeptCalendar::write(const std::vector<Event>& events, const QDateTime& stamp,
                         const platform::FormatSettings& formats) const {
    // Every line is made before anything is touched.
    const QByteArray content = CalendarBytes(events, stamp, formats);
    const QString target = platform::WriteTarget(path_);
    // The check looks at the same place the replacement is written to.
    CheckReplaceable(target);
    QDir().mkpath(QFileInfo(target).absolutePath());
    platform::ReplaceFileAtomicallyAsNewer(target, content);
}

void KeptCalendar::follow(const std::vector<Event>& events, const QDateTime& stamp,
                          const platform::FormatSettings& formats) const noexcept {
    // Only a kept calendar is written. Every exception is caught because the function is noexcept,
    // and a throw would end the program.
    try {
        if (isKept())
            write(events, stamp, formats);
    } catch (const KeptCalendarError& error) {
        qWarning().noquote()
            << QStringLiteral("quelbin: calendario non aggiornato: %1").arg(error.message());
    } catch (const platform::FileSystemError& error) {
        qWarning().noquote() << QStringLiteral("quelbin: calendario %1 non aggiornato: %2")
                                    .arg(path_,
                                         QString::fromLocal8Bit(std::strerror(error.error())));
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("quelbin: calendario %1 non aggiornato: %2")
                                    .arg(path_, QString::fromUtf8(error.what()));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("quelbin: calendario %1 non aggiornato").arg(path_);
    }
}

bool KeptCalendar::remove() const {
    const QByteArray native = QFile::encodeName(path_);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        if (errno == ENOENT)
            return false;
        throw platform::FileSystemError(errno, "lstat");
    }
    // A link is removed whatever it leads to, since unlink removes the link itself. Otherwise only
    // an empty or calendar regular file may go.
    if (!S_ISLNK(status.st_mode) && (!S_ISREG(status.st_mode) || !HoldsNothingButACalendar(native)))
        throw KeptCalendarError(NotACalendarText(path_));
    if (::unlink(native.constData()) != 0)
        throw platform::FileSystemError(errno, "unlink");
    return true;
}
