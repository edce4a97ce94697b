#pragma once

// Ways to make the disk fail the program's writes the way a real one does: a file system that
// is full, or mounted read-only. A real small tmpfs is used where this process may mount one;
// elsewhere a lowered file-size limit stands in for a full disk, and removed write permission,
// with root's right to ignore it dropped, for a read-only mount. Each way says which it is, so
// that a test's output tells how a fault was made.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace faults {

// One line in the test's output, in gtest's manner, naming how a fault was produced.
inline void Tell(const QString& text) {
    std::printf("[  FAULT   ] %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

inline QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Empty when this process may mount file systems; else the reason it may not. The first call
// moves the calling thread (the one that runs the tests and the program's handlers) into a
// mount namespace of its own, so that nothing mounted here is seen by the rest of the machine,
// and nothing is left mounted when the process ends, however it ends.
inline QString WhyMountingIsUnavailable() {
    static const QString reason = []() -> QString {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace of our own (unshare: %1)")
                .arg(ErrnoText(errno));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mounts cannot be made private (%1)").arg(ErrnoText(errno));
        char probe[] = "/tmp/quelbin-mount-probe-XXXXXX";
        if (!::mkdtemp(probe))
            return QStringLiteral("no folder to mount on (%1)").arg(ErrnoText(errno));
        QString failure;
        if (::mount("tmpfs", probe, "tmpfs", 0, "size=16k") != 0)
            failure = QStringLiteral("mounting a tmpfs is refused (%1)").arg(ErrnoText(errno));
        else
            ::umount2(probe, MNT_DETACH);
        ::rmdir(probe);
        return failure;
    }();
    return reason;
}

inline bool CanMount() {
    return WhyMountingIsUnavailable().isEmpty();
}

// A tmpfs of its own over an existing folder for as long as the object lives; what the folder
// held is hidden meanwhile. Make it before anything is written into the folder.
class Tmpfs {
public:
    static constexpr std::size_t DefaultBytes = 256 * 1024;

    explicit Tmpfs(QString folder, std::size_t bytes = DefaultBytes)
        : folder_(std::move(folder)), options_(QByteArray("size=") + QByteArray::number(bytes)) {
        if (::mount("tmpfs", path().constData(), "tmpfs", 0, options_.constData()) != 0)
            ADD_FAILURE() << "mount tmpfs on " << folder_.toStdString() << ": "
                          << std::strerror(errno);
        else
            mounted_ = true;
    }
    ~Tmpfs() {
        freeSpace();
        if (mounted_)
            ::umount2(path().constData(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    const QString& folder() const { return folder_; }

    void setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        if (::mount(nullptr, path().constData(), nullptr, flags, options_.constData()) != 0)
            ADD_FAILURE() << "remount " << folder_.toStdString() << ": " << std::strerror(errno);
    }

    // Writes a file of ballast until the file system has no room left.
    void fill() {
        const int fd = ::open(ballastPath().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> block(4096, 'x');
        for (;;) {
            const ssize_t written = ::write(fd, block.data(), block.size());
            if (written > 0)
                continue;
            const int error = errno;
            ::close(fd);
            ASSERT_EQ(error, ENOSPC) << std::strerror(error);
            return;
        }
    }
    void freeSpace() { ::unlink(ballastPath().constData()); }

    // The name of the ballast file, to leave out of listings of the folder.
    static QString ballastName() { return QStringLiteral("ballast"); }

private:
    QByteArray path() const { return QFile::encodeName(folder_); }
    QByteArray ballastPath() const {
        return QFile::encodeName(QDir(folder_).filePath(ballastName()));
    }

    QString folder_;
    QByteArray options_;
    bool mounted_ = false;
};

// Lowers the largest file this process may write, so that writes fail as on a full disk; the
// signal that would end the process is ignored meanwhile. Every file the process writes is
// limited alike, as on a disk that holds the settings and the data alike.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Drops, for the calling thread, the capabilities with which root writes where the permission
// bits forbid it, and gives them back at the end. Without root it changes nothing.
class RootObeysPermissionBits {
public:
    RootObeysPermissionBits() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            ADD_FAILURE() << "capget: " << std::strerror(errno);
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        constexpr __u32 overrides =
            (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER);
        lowered[0].effective &= ~overrides;
        if (::syscall(SYS_capset, &header_, lowered) != 0)
            ADD_FAILURE() << "capset: " << std::strerror(errno);
        else
            lowered_ = true;
    }
    ~RootObeysPermissionBits() {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    RootObeysPermissionBits(const RootObeysPermissionBits&) = delete;
    RootObeysPermissionBits& operator=(const RootObeysPermissionBits&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// Takes the write permission from a folder and the files in it, and gives it back.
inline void SetWritable(const QString& folder, bool writable) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        ::chmod(QFile::encodeName(dir.filePath(name)).constData(), writable ? 0644 : 0444);
    ::chmod(QFile::encodeName(folder).constData(), writable ? 0755 : 0555);
}

} // namespace faults
