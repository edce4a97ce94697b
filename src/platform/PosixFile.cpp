/*
 * Thin wrappers over POSIX file calls: Descriptor owns one descriptor and closes it when destroyed
 * or reassigned, the open helpers add O_CLOEXEC, the read and write helpers loop until done and
 * retry interrupted calls, and failures become FileSystemError carrying errno, which InOutErrorOf
 * maps to an InOutError.
 */
#include "platform/PosixFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// The message is the call's name, a colon and the system's text for error, such as "open: No such
// file or directory".
FileSystemError::FileSystemError(int error, const char* call)
    : std::runtime_error(std::string(call) + ": " + std::strerror(error)), error_(error) {}

Descriptor::~Descriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Self-move is skipped: closing first would lose the descriptor being kept.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Descriptor::close() {
    // Not retried after EINTR: Linux has freed the descriptor by then, and another thread may
    // already have been given its number.
    if (::close(std::exchange(fd_, -1)) != 0)
        throw FileSystemError(errno, "close");
}

// A path without a slash lies in the current folder, and a slash only at the start means the root:
// "a/b" gives "a", "/b" gives "/", "b" gives ".".
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

Descriptor OpenFile(const QByteArray& path, int flags, mode_t mode) {
    return Descriptor(::open(path.constData(), flags | O_CLOEXEC, mode));
}

Descriptor OpenFileOrThrow(const QByteArray& path, int flags, mode_t mode) {
    Descriptor file = OpenFile(path, flags, mode);
    if (!file.isOpen())
        throw FileSystemError(errno, "open");
    return file;
}

// O_NONBLOCK keeps open from waiting on a FIFO with no writer and O_NOCTTY keeps a terminal from
// becoming the controlling one; blocking mode is restored once the file proves regular.
Descriptor OpenRegularFile(const QByteArray& path, int access) {
    Descriptor file = OpenFile(path, access | O_NONBLOCK | O_NOCTTY);
    if (!file.isOpen()) {
        // The open's own answers for a folder opened for writing, and for a socket or a
        // device without its driver.
        if (errno == EISDIR || errno == ENXIO)
            throw NotRegularFileError(errno);
        throw FileSystemError(errno, "open");
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw FileSystemError(errno, "fstat");
    // A folder opened read-only passes open, so it is caught here.
    if (S_ISDIR(status.st_mode))
        throw NotRegularFileError(EISDIR);
    if (!S_ISREG(status.st_mode))
        throw NotRegularFileError(ENXIO);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw FileSystemError(errno, "fcntl");
    return file;
}

// Loops because read may return fewer bytes than asked; a total below size means end of file.
std::size_t ReadAtMost(const Descriptor& file, char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t count =
            RetryInterrupted([&] { return ::read(file.get(), buffer + total, size - total); });
        if (count < 0)
            throw FileSystemError(errno, "read");
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    return total;
}

QByteArray ReadWhole(const Descriptor& file) {
    QByteArray content;
    std::array<char, 16384> buffer{};
    for (;;) {
        const std::size_t count = ReadAtMost(file, buffer.data(), buffer.size());
        content.append(buffer.data(), static_cast<qsizetype>(count));
        if (count < buffer.size())
            return content;
    }
}

std::optional<QByteArray> ReadWholeUpTo(const Descriptor& file, qsizetype limit) {
    QByteArray content;
    std::array<char, 16384> buffer{};
    for (;;) {
        // One byte past limit is asked for, so a file of exactly limit bytes is told from a longer
        // one: with limit 10, reading 11 bytes gives nullopt.
        const std::size_t wanted =
            std::min(buffer.size(), static_cast<std::size_t>(limit + 1 - content.size()));
        const std::size_t count = ReadAtMost(file, buffer.data(), wanted);
        content.append(buffer.data(), static_cast<qsizetype>(count));
        if (content.size() > limit)
            return std::nullopt;
        if (count < wanted)
            return content;
    }
}

void WriteAll(const Descriptor& file, const QByteArray& bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    std::size_t total = 0;
    while (total < size) {
        const ssize_t count = RetryInterrupted(
            [&] { return ::write(file.get(), bytes.constData() + total, size - total); });
        if (count < 0)
            throw FileSystemError(errno, "write");
        // A write of zero bytes would loop forever; it is reported as a full disk.
        if (count == 0)
            throw FileSystemError(ENOSPC, "write");
        total += static_cast<std::size_t>(count);
    }
}

void WriteAllToStandardOutput(const QByteArray& bytes) {
    // A duplicate is written to, so that closing it at the end leaves standard output itself open.
    const Descriptor output(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!output.isOpen())
        throw FileSystemError(errno, "dup");
    WriteAll(output, bytes);
}

// fsync comes before close so the bytes reach the disk before the caller relies on them; either
// failing throws.
void SyncAndClose(Descriptor& file) {
    if (::fsync(file.get()) != 0)
        throw FileSystemError(errno, "fsync");
    file.close();
}

InOutError InOutErrorOf(int error, FileAccess access) {
    using Kind = InOutError::Kind;
    switch (error) {
    case ENOENT:
    case ENOTDIR: // a folder of the path is a file: there is no such file either
    case ELOOP:   // links that lead round in a circle end at no file
        return InOutError(Kind::FileNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return InOutError(Kind::AccessDenied);
    case ENOSPC:
    case EDQUOT:
        return InOutError(Kind::DiskFull);
    // An error with no fixed meaning counts as a refusal when reading and as a full disk when
    // writing.
    default:
        return InOutError(access == FileAccess::Read ? Kind::AccessDenied : Kind::DiskFull);
    }
}

} // namespace platform
