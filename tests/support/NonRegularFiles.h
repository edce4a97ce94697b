#pragma once

// Files that are not regular files, put where a reader expects one, and a way to run the
// reader so that one that waits on them for good fails its test instead of holding the run.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// What stands at the path a reader is given.
enum class NonRegularFile {
    Pipe,       // a named pipe that nobody writes: an open or a read waits for a writer
    Device,     // a copy of /dev/null, made only as root
    Folder,     // a folder
    Socket,     // a socket bound to the path
    LinkToPipe, // a symbolic link to a named pipe
};

inline const NonRegularFile AllNonRegularFiles[] = {NonRegularFile::Pipe, NonRegularFile::Device,
                                                    NonRegularFile::Folder, NonRegularFile::Socket,
                                                    NonRegularFile::LinkToPipe};

inline const char* NameOf(NonRegularFile kind) {
    switch (kind) {
    case NonRegularFile::Pipe:
        return "Pipe";
    case NonRegularFile::Device:
        return "Device";
    case NonRegularFile::Folder:
        return "Folder";
    case NonRegularFile::Socket:
        return "Socket";
    case NonRegularFile::LinkToPipe:
        return "LinkToPipe";
    }
    return "Unknown";
}

inline void PrintTo(NonRegularFile kind, std::ostream* out) {
    *out << NameOf(kind);
}

// For INSTANTIATE_TEST_SUITE_P: each case named by what it puts in place.
inline std::string NonRegularFileCaseName(const testing::TestParamInfo<NonRegularFile>& info) {
    return NameOf(info.param);
}

// Makes kind at path, in a folder of the test's own. Empty when it is made; otherwise why it
// cannot be made here (a device needs root and a file system that allows one), for the skip.
inline std::optional<std::string> MakeNonRegularFile(NonRegularFile kind, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const auto failed = [](const char* what) {
        return std::string(what) + ": " + std::strerror(errno);
    };
    switch (kind) {
    case NonRegularFile::Pipe:
        if (::mkfifo(native.constData(), 0600) != 0)
            return failed("mkfifo");
        return std::nullopt;
    case NonRegularFile::Device: {
        // A copy of /dev/null, never the device itself: a settings save that replaced what it
        // read must not reach the system's own node.
        if (::geteuid() != 0)
            return std::string("a device node needs root (mknod)");
        struct stat null {};
        if (::stat("/dev/null", &null) != 0)
            return failed("stat /dev/null");
        if (::mknod(native.constData(), S_IFCHR | 0600, null.st_rdev) != 0)
            return failed("mknod");
        const int probe = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (probe < 0) {
            // A file system mounted nodev: the node is there but no device behind it.
            const std::string reason = failed("the device copy does not open");
            ::unlink(native.constData());
            return reason;
        }
        ::close(probe);
        return std::nullopt;
    }
    case NonRegularFile::Folder:
        if (::mkdir(native.constData(), 0700) != 0)
            return failed("mkdir");
        return std::nullopt;
    case NonRegularFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
            return std::string("the socket's path is too long");
        std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return failed("socket");
        // The socket file stays after the socket is closed, as one of a program that died.
        const int bound =
            ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        const std::string reason = failed("bind");
        ::close(socket);
        if (bound != 0)
            return reason;
        return std::nullopt;
    }
    case NonRegularFile::LinkToPipe: {
        const QByteArray pipe = native + ".pipe";
        if (::mkfifo(pipe.constData(), 0600) != 0)
            return failed("mkfifo");
        if (::symlink(pipe.constData(), native.constData()) != 0)
            return failed("symlink");
        return std::nullopt;
    }
    }
    return std::string("unknown kind");
}

// The file type of what is at path itself (a link is not followed): what a reader must leave in
// place.
inline mode_t FileTypeAt(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & S_IFMT;
}

// Long enough for a reader on a loaded machine, short enough that a reader that waits for good
// ends its test soon.
inline constexpr std::chrono::seconds ReaderDeadline{20};

// What work gives, run in a child process, or nothing when it has not finished within deadline
// (the child is then killed). An exception that leaves work is given as "exception: " and its
// text. work runs in a copy of the test process: it may do anything but report to GoogleTest.
inline std::optional<std::string> OutcomeWithin(const std::function<std::string()>& work,
                                                std::chrono::seconds deadline = ReaderDeadline) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "pipe2: " + std::string(std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0)
        return "fork: " + std::string(std::strerror(errno));
    if (child == 0) {
        ::close(channel[0]);
        std::string outcome;
        try {
            outcome = work();
        } catch (const std::exception& error) {
            outcome = std::string("exception: ") + error.what();
        } catch (...) {
            outcome = "exception";
        }
        std::size_t written = 0;
        while (written < outcome.size()) {
            const ssize_t count =
                ::write(channel[1], outcome.data() + written, outcome.size() - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string outcome;
    bool finished = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{channel[0], POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[4096];
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            finished = true;
            break;
        }
        outcome.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    if (!finished)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!finished)
        return std::nullopt;
    return outcome;
}

// A folder of the test's own with the case's kind of file at oddFile(), made for each case; a
// kind that cannot be made here skips the case with the reason.
class NonRegularFileTest : public testing::TestWithParam<NonRegularFile> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        if (const std::optional<std::string> reason = MakeNonRegularFile(GetParam(), oddFile()))
            GTEST_SKIP() << reason->c_str();
    }

    // The name of the file the reader expects; a test of one reader gives its own.
    virtual QString oddFileName() const { return QStringLiteral("not-regular"); }

    QString folder() const { return folder_.path(); }
    QString oddFile() const { return QDir(folder_.path()).filePath(oddFileName()); }

private:
    QTemporaryDir folder_;
};
