#pragma once

// The one place where the program meets the POSIX calls on files and sockets: a descriptor
// that closes itself, the loops that read and write whole, the retry of a call a signal
// interrupted, and what a failed call's errno means to the user. Each caller keeps its own
// policy: the flags it opens with, what counts as a failure, and the error it reports.

#include "platform/Errors.h"

#include <QByteArray>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>

namespace platform {

// A failed system call on a file; error is its errno, what() names the call and the system's
// text for the error.
class FileSystemError : public std::runtime_error {
public:
    FileSystemError(int error, const char* call);
    int error() const noexcept { return error_; }

private:
    int error_;
};

// Calls call again for as long as a signal interrupts it (a negative result with errno EINTR),
// and gives its last result.
template <class Call> auto RetryInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result < 0 && errno == EINTR)
            continue;
        return result;
    }
}

// Owns one POSIX file descriptor and closes it once, on every path out. Moving hands the
// descriptor on; the object moved from owns none.
class Descriptor {
public:
    Descriptor() noexcept = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }
    int get() const noexcept { return fd_; }

    // Closes at once. Throws FileSystemError ("close") when the close reports an error, which
    // on some file systems is where a failed write shows up; the descriptor is gone all the
    // same.
    void close();

private:
    int fd_ = -1;
};

// The folder part of path ("." for a bare name, "/" for a name in the root).
QByteArray FolderOf(const QByteArray& path);

// The file at path (the name as the system spells it, QFile::encodeName) opened with flags and
// O_CLOEXEC, so that no program the process starts inherits it; mode is for a file O_CREAT
// makes. Empty when the open fails, errno then telling why.
Descriptor OpenFile(const QByteArray& path, int flags, mode_t mode = 0);
// The same; a failed open throws FileSystemError ("open").
Descriptor OpenFileOrThrow(const QByteArray& path, int flags, mode_t mode = 0);

// What opened at a path where a regular file was wanted, but is none: a folder, a pipe, a
// device or a socket. Its error is EISDIR for a folder and ENXIO (the system's own answer for
// a socket) for the others.
class NotRegularFileError : public FileSystemError {
public:
    explicit NotRegularFileError(int error) : FileSystemError(error, "open") {}
};

// The regular file at path (links followed) opened with access (O_RDONLY or O_RDWR) and
// O_CLOEXEC, for reading whatever the file holds. A pipe without a writer would hold the open
// or the first read for good, and a device may never end or may answer the open itself, so
// the file is opened without waiting and without becoming a controlling terminal, looked at
// through the descriptor (so that nothing can be swapped in between) and kept only when it is
// a regular file, which then reads as usual. Throws FileSystemError ("open") when the open
// fails, NotRegularFileError when what opened is no regular file.
Descriptor OpenRegularFile(const QByteArray& path, int access = O_RDONLY);

// Reads until size bytes are in or the file ends; gives the count read, less than size only at
// the file's end. Throws FileSystemError ("read").
std::size_t ReadAtMost(const Descriptor& file, char* buffer, std::size_t size);

// Everything from the file's position to its end. Throws FileSystemError ("read").
QByteArray ReadWhole(const Descriptor& file);

// The rest of the file when it holds at most limit bytes; nothing, having read no more than
// limit + 1 bytes, when it holds more (an endless device such as /dev/zero included).
std::optional<QByteArray> ReadWholeUpTo(const Descriptor& file, qsizetype limit);

// Writes all of bytes. Throws FileSystemError ("write"); a write that takes nothing counts as
// a full disk (ENOSPC).
void WriteAll(const Descriptor& file, const QByteArray& bytes);

// Writes all of bytes to the process's standard output, through a copy of its descriptor that
// alone is closed again. Throws FileSystemError ("dup" or "write").
void WriteAllToStandardOutput(const QByteArray& bytes);

// Puts everything written on the disk and closes the file, so that nothing that follows
// (a rename, a report of success) can expose a file that a crash would leave incomplete.
// Throws FileSystemError ("fsync" or "close").
void SyncAndClose(Descriptor& file);

// What a file call was doing when it failed, which decides what an error naming none of the
// platform's kinds counts as.
enum class FileAccess { Read, Write };

// The platform's file error for a failed call's errno. The platform knows four kinds of file
// error; beyond the errors that name one of them, a failure to read counts as a refused access
// and a failure to write as a full disk, the likeliest cause of each.
InOutError InOutErrorOf(int error, FileAccess access);

// Runs action, its FileSystemError becoming the platform's file error; gives what it gives.
template <class Action> decltype(auto) WithInOutErrors(FileAccess access, Action&& action) {
    try {
        return std::forward<Action>(action)();
    } catch (const FileSystemError& error) {
        throw InOutErrorOf(error.error(), access);
    }
}

} // namespace platform
