#include "core/RescueFile.h"

#include "core/AppState.h"
#include "core/EventFile.h"
#include "platform/Clock.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::InOutError;

// Names tried after the first one is taken, before giving up.
constexpr int FurtherNames = 99;

[[noreturn]] void ThrowWriteError(int error) {
    using Kind = InOutError::Kind;
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        throw InOutError(Kind::FileNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST: // every name taken
        throw InOutError(Kind::AccessDenied);
    default:
        throw InOutError(Kind::DiskFull);
    }
}

// Makes the folder and those above it, which the user alone may enter where they are new.
void MakeFolder(const QString& folder) {
    const QStringList parts = QDir::cleanPath(folder).split(u'/');
    QString path;
    for (const QString& part : parts) {
        path += part + u'/';
        if (part.isEmpty())
            continue;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            ThrowWriteError(errno);
    }
}

// The bytes go to a new file that is removed again unless all of them reached the disk.
class NewFile {
public:
    NewFile(QByteArray path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~NewFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!complete_)
            ::unlink(path_.constData());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void writeWhole(const QByteArray& content) {
        qsizetype total = 0;
        while (total < content.size()) {
            const ssize_t count = ::write(fd_, content.constData() + total,
                                          static_cast<std::size_t>(content.size() - total));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                ThrowWriteError(count < 0 ? errno : ENOSPC);
            total += count;
        }
        if (::fsync(fd_) != 0)
            ThrowWriteError(errno);
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0)
            ThrowWriteError(errno);
        complete_ = true;
    }

private:
    QByteArray path_;
    int fd_;
    bool complete_ = false;
};

QString NameWithNumber(const QString& name, int number) {
    if (number == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    return name.left(dot) + QStringLiteral("-%1").arg(number) + name.mid(dot);
}

} // namespace

QString RescueFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative setting would make the place depend on the working directory; the XDG rules
    // say to ignore it.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/quelbin"));
}

QString RescueFileName(const QDateTime& moment) {
    return QStringLiteral("Quelbin-") + moment.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".Ric");
}

QString WriteRescueFile(AppState& state, const QString& folder) {
    // Built first: a row that cannot be written makes no file at all.
    const QByteArray content = EventListAsFile(state);
    MakeFolder(folder);
    const QString name = RescueFileName(state.services.clock.now());
    for (int number = 1; number <= 1 + FurtherNames; ++number) {
        const QString path = QDir(folder).filePath(NameWithNumber(name, number));
        const QByteArray nativePath = QFile::encodeName(path);
        const int fd =
            ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            ThrowWriteError(errno);
        NewFile file(nativePath, fd);
        file.writeWhole(content);
        return path;
    }
    ThrowWriteError(EEXIST);
}
