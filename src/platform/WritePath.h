#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace platform {

// Where a write may land. A write follows symbolic links only where no other user can have
// planted or moved them, and lands only on a regular file or a new name: another user's link
// in a shared folder must not turn a save into the overwriting of one of the user's own files,
// and a device node or a pipe is never replaced by a file nor opened in a way that waits.

// The file that writing to path reaches, with every symbolic link on the way resolved (in the
// folders as in the last name); parts of the path that do not exist yet are kept as written,
// so that the write itself reports them. A link is followed only when it belongs to this user
// or root and every folder up to it belongs to this user or root and is writable by nobody
// else, a sticky folder (/tmp) counting as safe since only a link's owner may remove or rename
// it there. Throws FileSystemError: EACCES for a link that may not be followed, ELOOP for
// more links than the kernel itself follows.
QByteArray ResolvedWritePath(const QByteArray& path);

// Throws the FileSystemError that refuses writing over what stands at path, a path with no
// link at its end: EISDIR for a folder, EPERM for a device node, a pipe or a socket. Nothing
// at path, or a regular file: nothing to refuse.
void CheckWritableKind(const QByteArray& path);

// Whether the copy of a file may be a second name of it (a hard link): only where it lies in
// the file's own folder, so that the file's content never gains a name in a folder that
// other users reach. False as well when either folder cannot be looked at.
bool MayHardLinkAt(const QByteArray& file, const QByteArray& copy);

} // namespace platform
