#pragma once

#include "platform/PosixFile.h"

#include <QByteArray>

#include <optional>
#include <utility>

#include <sys/stat.h>

namespace platform {

// What a file holds beside its bytes and keeps when it is replaced by a new file or copied:
// its permission bits, its group (and its owner where root writes), its access control list
// and its extended attributes, as `cp --preserve=all` keeps them.

// The permission bits with which a file is created that is to receive another file's
// attributes: nobody but its owner may open it until it has them.
inline constexpr mode_t OwnerOnlyMode = 0600;

class FileAttributes {
public:
    // Those of the regular file at path, links followed; nullopt when there is none.
    static std::optional<FileAttributes> Of(const QByteArray& path);

    // Gives them to a new file, created with OwnerOnlyMode and still empty, open as file at
    // path; called before any byte is written, so that nobody whom the original kept out can
    // open the new file and read what comes later. What the user may not give (a group they
    // are not in, another owner) or the file system cannot hold (an access control list, an
    // extended attribute) is left out, and then the new file grants less than the original,
    // never more: without the group, the group's rights go too. Failing to give an attribute
    // does not fail the write.
    void giveTo(const Descriptor& file, const QByteArray& path) const;

private:
    FileAttributes(QByteArray path, Descriptor source, const struct stat& status)
        : path_(std::move(path)), source_(std::move(source)), status_(status) {}

    // True when the new file has the original's owner and group.
    bool giveOwnership(const Descriptor& file) const;
    void givePermissions(const Descriptor& file, bool ownershipKept) const;
    void giveExtendedAttributes(const Descriptor& file, const QByteArray& path) const;

    QByteArray path_;
    // The original open for reading, where the user may read it: its extended attributes are
    // read through it. Closed otherwise.
    Descriptor source_;
    struct stat status_ {};
};

} // namespace platform
