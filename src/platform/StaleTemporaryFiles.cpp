#include "platform/StaleTemporaryFiles.h"

#include "platform/PosixFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray TemporaryMark = QByteArrayLiteral(".tmp");
// Base 36 of a 32-bit number.
constexpr qsizetype LongestNumber = 7;
// File times may lie behind the clock by a tick, on FAT by two seconds; a file of another copy
// written just before this one started must not count as left over.
constexpr time_t StartMarginSeconds = 10;

// The system's clock, asked directly: file times come from the kernel, and a clock faked for
// the program (tests preload one) must not make fresh files look old.
time_t KernelSecondsNow() {
    struct timespec now {};
    ::syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Taken as the program is loaded, before anything is written.
const time_t RunningCopyStart = KernelSecondsNow();

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

bool IsBase36Digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

bool IsTemporaryNameOf(const QByteArray& entry, const QByteArray& name) {
    const QByteArray prefix = name + TemporaryMark;
    if (!entry.startsWith(prefix))
        return false;
    const QByteArray number = entry.mid(prefix.size());
    return !number.isEmpty() && number.size() <= LongestNumber &&
           std::all_of(number.begin(), number.end(), IsBase36Digit);
}

bool IsStaleOwnFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
           status.st_mtim.tv_sec < RunningCopyStart - StartMarginSeconds;
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using FolderListing = std::unique_ptr<DIR, FolderCloser>;

} // namespace

QByteArray TemporaryNameBeside(const QByteArray& target) {
    return target + TemporaryMark + QByteArray::number(QRandomGenerator::system()->generate(), 36);
}

void RemoveStaleTemporaryFiles(const QString& target) {
    const QByteArray native = QFile::encodeName(target);
    const QByteArray name = NameOf(native);
    if (name.isEmpty())
        return;
    Descriptor folder = OpenFile(FolderOf(native), O_RDONLY | O_DIRECTORY);
    if (!folder.isOpen())
        return;
    // The listing takes a descriptor of its own; folder's stays for the look and the removal.
    const int listed = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (listed < 0)
        return;
    const FolderListing listing(::fdopendir(listed));
    if (!listing) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!IsTemporaryNameOf(QByteArray(entry->d_name), name))
            continue;
        struct stat status {};
        if (::fstatat(folder.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (IsStaleOwnFile(status))
            ::unlinkat(folder.get(), entry->d_name, 0);
    }
}

void RemoveStaleTemporaryFiles(const QStringList& targets) {
    for (const QString& target : targets)
        RemoveStaleTemporaryFiles(target);
}

} // namespace platform
