#pragma once

#include "platform/PosixFile.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace platform {

// Writing whole files so that nothing already stored is lost on the way: the new content is
// written to a temporary file beside the old one and renamed over it, so that a crash or a
// full disk leaves either the old file or the new one, never a part of either.

// What tells one state of a file from another: the file itself (device and inode), its size
// and the time of its last change to the nanosecond. A file whose identity is unchanged has
// not been written since.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at path, symbolic links followed; nullopt when there is none.
std::optional<FileIdentity> IdentityOf(const QString& path);
// The identity of an open file.
std::optional<FileIdentity> IdentityOfOpenFile(int fd);

// The file that writing to path reaches: path itself, or, where links lie on its way, the file
// at the end of their chain, which need not exist yet. A link is followed only where no other
// user can have planted or moved it (WritePath.h). Throws FileSystemError (EACCES for a link
// that may not be followed, ELOOP for links that lead round in a circle).
QString WriteTarget(const QString& path);

// Throws the FileSystemError that rewriting the existing file at path, a WriteTarget, would
// meet: anything but a regular file (EISDIR, EPERM), its permission bits, another owner, a
// read-only mount. A device or a pipe is never opened. No file at path: nothing to check.
void CheckMayRewrite(const QString& path);

// Replaces the content of the file at path whole, or creates it. Where path is a symbolic
// link that may be followed (WriteTarget), the link stays and the file it leads to is
// replaced, its temporary file lying in that file's folder; any other link is refused, and
// stays. The old file's permission bits, group, access control list and extended attributes
// are kept (FileAttributes), and the temporary file has them before it holds a byte, so that
// nobody the old file kept out can read the new content. A file that may not be rewritten in
// place, or is not a regular file, is not replaced either. Throws FileSystemError; the old file is
// then as it was and no temporary file is left.
void ReplaceFileAtomically(const QString& path, const QByteArray& content);

// The same, and the new file's modification time lies at least one whole second past the old
// file's: a reader that compares whole seconds (the desktop's calendar service) sees every
// replace, also the second of two within one second. The time may then run ahead of the clock
// by up to that second.
void ReplaceFileAtomicallyAsNewer(const QString& path, const QByteArray& content);

// Keeps the file that path names (links followed as WriteTarget follows them), as it stands,
// under copyPath, replacing an older file there only once the new one is complete. A hard link
// costs nothing, and is made where copyPath lies in the file's own folder; elsewhere (another
// user may reach that folder), or where the file system has no hard links (FAT, exFAT, some
// network shares), the bytes are copied into a new file that has the file's attributes before
// it holds a byte. No regular file at path: nothing is kept. Throws FileSystemError.
void KeepCopy(const QString& path, const QString& copyPath);

// For tests: while it lives, hard links fail with error, as on a file system without them.
class HardLinksRefused {
public:
    explicit HardLinksRefused(int error);
    ~HardLinksRefused();
    HardLinksRefused(const HardLinksRefused&) = delete;
    HardLinksRefused& operator=(const HardLinksRefused&) = delete;

private:
    int previous_;
};

// For tests: while it lives, watch is called with the descriptor and the name of each
// temporary file just before its content is written.
class TemporaryFileWatch {
public:
    using Watch = std::function<void(int fd, const QByteArray& path)>;
    explicit TemporaryFileWatch(Watch watch);
    ~TemporaryFileWatch();
    TemporaryFileWatch(const TemporaryFileWatch&) = delete;
    TemporaryFileWatch& operator=(const TemporaryFileWatch&) = delete;

private:
    Watch watch_;
    Watch* previous_;
};

} // namespace platform
