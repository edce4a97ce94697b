/*
 * Opens the folder read-only and holds flock's exclusive lock through that descriptor, so the lock
 * lasts exactly as long as the descriptor stays open; holds matches it to a path by device and
 * inode.
 */
#include "platform/FolderLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform {
namespace {

Descriptor OpenFolder(const QString& folder) {
    return Descriptor(RetryInterrupted([&] {
        return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
}

} // namespace

FolderLock::Outcome FolderLock::tryLock(const QString& folder) {
    // Released first, so a failed attempt leaves nothing held.
    unlock();
    Descriptor opened = OpenFolder(folder);
    if (!opened.isOpen())
        return Outcome::NotMade;
    // EWOULDBLOCK alone means another holder; any other failure leaves nothing held.
    if (RetryInterrupted([&] { return ::flock(opened.get(), LOCK_EX | LOCK_NB); }) != 0)
        return errno == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::NotMade;
    folder_ = std::move(opened);
    return Outcome::Taken;
}

bool FolderLock::holds(const QString& folder) const {
    if (!folder_.isOpen())
        return false;
    struct stat held {};
    struct stat asked {};
    return ::fstat(folder_.get(), &held) == 0 &&
           ::stat(QFile::encodeName(folder).constData(), &asked) == 0 &&
           held.st_dev == asked.st_dev && held.st_ino == asked.st_ino;
}

} // namespace platform
