#include "platform/WritePath.h"

#include "platform/PosixFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <deque>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As many links in a chain as the kernel itself follows.
constexpr int MaxLinksFollowed = 40;

bool IsTrustedOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// Only this user or root can change what the folder holds: nobody else may write to it, or it
// is sticky, where nobody else may remove or rename what this user or root owns.
bool IsSafeFolder(const struct stat& status) {
    return S_ISDIR(status.st_mode) && IsTrustedOwner(status.st_uid) &&
           ((status.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (status.st_mode & S_ISVTX) != 0);
}

QByteArray Joined(const QByteArrayList& names) {
    return '/' + names.join('/');
}

// The names of path in order; empty ones and "." left out.
std::deque<QByteArray> NamesOf(const QByteArray& path) {
    std::deque<QByteArray> names;
    for (const QByteArray& name : path.split('/'))
        if (!name.isEmpty() && name != ".")
            names.push_back(name);
    return names;
}

// Throws unless the link, whose status is given, may be followed from the folder whose
// names from the root are folder.
void CheckMayFollow(const struct stat& link, const QByteArrayList& folder) {
    if (!IsTrustedOwner(link.st_uid))
        throw FileSystemError(EACCES, "open");
    QByteArrayList above;
    for (qsizetype depth = 0; depth <= folder.size(); ++depth) {
        struct stat status {};
        if (::lstat(Joined(above).constData(), &status) != 0)
            throw FileSystemError(errno, "lstat");
        if (!IsSafeFolder(status))
            throw FileSystemError(EACCES, "open");
        if (depth < folder.size())
            above.append(folder[depth]);
    }
}

// The text of the symbolic link at path.
QByteArray LinkText(const QByteArray& path) {
    QByteArray text(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlink(path.constData(), text.data(), text.size());
        if (length < 0)
            throw FileSystemError(errno, "readlink");
        if (length < text.size()) {
            text.truncate(length);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

QByteArray Absolute(const QByteArray& path) {
    if (path.startsWith('/'))
        return path;
    return QFile::encodeName(QDir::currentPath()) + '/' + path;
}

std::optional<struct stat> StatusOf(const QByteArray& path) {
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return status;
}

} // namespace

QByteArray ResolvedWritePath(const QByteArray& path) {
    std::deque<QByteArray> pending = NamesOf(Absolute(path));
    QByteArrayList reached;
    int followed = 0;
    while (!pending.empty()) {
        const QByteArray name = pending.front();
        pending.pop_front();
        if (name == "..") {
            if (!reached.isEmpty())
                reached.removeLast();
            continue;
        }
        const QByteArray candidate = Joined(reached + QByteArrayList{name});
        struct stat status {};
        const bool found = ::lstat(candidate.constData(), &status) == 0;
        // Missing, not to be looked at, or a file with more of the path after it: the rest
        // stays as written, and the write reports what it meets.
        if (!found || (!S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode) && !pending.empty())) {
            QByteArray rest = candidate;
            for (const QByteArray& next : pending)
                rest += '/' + next;
            return rest;
        }
        if (!S_ISLNK(status.st_mode)) {
            reached.append(name);
            continue;
        }
        if (++followed > MaxLinksFollowed)
            throw FileSystemError(ELOOP, "readlink");
        CheckMayFollow(status, reached);
        const QByteArray text = LinkText(candidate);
        if (text.startsWith('/'))
            reached.clear();
        const std::deque<QByteArray> names = NamesOf(text);
        pending.insert(pending.begin(), names.begin(), names.end());
    }
    return Joined(reached);
}

void CheckWritableKind(const QByteArray& path) {
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || S_ISREG(status.st_mode))
        return;
    throw FileSystemError(S_ISDIR(status.st_mode) ? EISDIR : EPERM, "open");
}

bool MayHardLinkAt(const QByteArray& file, const QByteArray& copy) {
    const std::optional<struct stat> fileFolder = StatusOf(FolderOf(file));
    const std::optional<struct stat> copyFolder = StatusOf(FolderOf(copy));
    return fileFolder && copyFolder && fileFolder->st_dev == copyFolder->st_dev &&
           fileFolder->st_ino == copyFolder->st_ino;
}

} // namespace platform
