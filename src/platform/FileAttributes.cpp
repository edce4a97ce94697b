#include "platform/FileAttributes.h"

#include <memory>
#include <type_traits>
#include <utility>

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <unistd.h>

namespace platform {

namespace {

struct AclRelease {
    void operator()(acl_t acl) const { acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, AclRelease>;

constexpr mode_t SpecialBits = S_ISUID | S_ISGID | S_ISVTX;

// The read, write and execute bits of an entry, as the three low bits of a mode.
mode_t BitsOf(acl_entry_t entry) {
    acl_permset_t permissions = nullptr;
    if (acl_get_permset(entry, &permissions) != 0)
        return 0;
    return (acl_get_perm(permissions, ACL_READ) == 1 ? 4 : 0) |
           (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2 : 0) |
           (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1 : 0);
}

// Calls visit with each entry's tag and the entry.
template <class Visit> void ForEachEntry(acl_t acl, Visit visit) {
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(entry, &tag) == 0)
            visit(tag, entry);
    }
}

// The permission bits that grant nobody more than acl does. With entries for other users or
// groups, a file's group bits stand for the list's mask, not for what its group may do: the
// bits alone would hand the group the mask's rights.
mode_t BitsGrantingNoMoreThan(acl_t acl) {
    mode_t owner = 0;
    mode_t group = 0;
    mode_t mask = 7;
    mode_t others = 0;
    ForEachEntry(acl, [&](acl_tag_t tag, acl_entry_t entry) {
        switch (tag) {
        case ACL_USER_OBJ:
            owner = BitsOf(entry);
            break;
        case ACL_GROUP_OBJ:
            group = BitsOf(entry);
            break;
        case ACL_MASK:
            mask = BitsOf(entry);
            break;
        case ACL_OTHER:
            others = BitsOf(entry);
            break;
        default:
            break;
        }
    });
    return owner << 6 | (group & mask) << 3 | others;
}

// The new file's group is not the original's: the rights of the original's group would go to
// another.
void TakeTheOwningGroupsRights(acl_t acl) {
    ForEachEntry(acl, [](acl_tag_t tag, acl_entry_t entry) {
        acl_permset_t permissions = nullptr;
        if (tag == ACL_GROUP_OBJ && acl_get_permset(entry, &permissions) == 0) {
            acl_clear_perms(permissions);
            acl_set_permset(entry, permissions);
        }
    });
}

// Gives the file exactly bits, also where it took entries for other users from its folder's
// default list when it was made: a change of the bits alone would open those entries.
void SetBitsOnly(int fd, mode_t bits) {
    const Acl minimal(acl_from_mode(bits));
    if (minimal && acl_set_fd(fd, minimal.get()) == 0)
        return;
    // Where the list cannot be replaced but has such entries, the file stays its owner's.
    if (acl_extended_fd(fd) == 1)
        return;
    ::fchmod(fd, bits);
}

// Which extended attributes travel: not those that hold permissions (the access control
// list goes its own way, adjusted to the group the new file has), nor those the system's list
// says to skip.
int TravellingAttribute(const char* name, struct error_context* context) {
    if (QByteArray(name).startsWith("system."))
        return 0;
    return attr_copy_check_permissions(name, context);
}

} // namespace

std::optional<FileAttributes> FileAttributes::Of(const QByteArray& path) {
    struct stat status {};
    // Only a regular file is opened: opening a device can act on it.
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    Descriptor source = OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat opened {};
    // Another file put in its place meanwhile gives nothing through the descriptor.
    if (source.isOpen() && (::fstat(source.get(), &opened) != 0 || opened.st_dev != status.st_dev ||
                            opened.st_ino != status.st_ino))
        source = Descriptor();
    return FileAttributes(path, std::move(source), status);
}

void FileAttributes::giveTo(const Descriptor& file, const QByteArray& path) const {
    // The group first: the rights given next are meant for it. A change of owner or group
    // also clears the bits and attributes that belong to the old one.
    const bool ownershipKept = giveOwnership(file);
    givePermissions(file, ownershipKept);
    giveExtendedAttributes(file, path);
}

bool FileAttributes::giveOwnership(const Descriptor& file) const {
    // Only root gives a file away; anyone may give it a group they belong to.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? status_.st_uid : static_cast<uid_t>(-1);
    if (::fchown(file.get(), owner, status_.st_gid) != 0 && root)
        ::fchown(file.get(), static_cast<uid_t>(-1), status_.st_gid);
    struct stat now {};
    return ::fstat(file.get(), &now) == 0 && now.st_gid == status_.st_gid &&
           now.st_uid == status_.st_uid;
}

void FileAttributes::givePermissions(const Descriptor& file, bool ownershipKept) const {
    struct stat now {};
    const bool groupKept = ::fstat(file.get(), &now) == 0 && now.st_gid == status_.st_gid;
    Acl wanted(source_.isOpen() ? acl_get_fd(source_.get())
                                : acl_get_file(path_.constData(), ACL_TYPE_ACCESS));
    mode_t bits = status_.st_mode & 0777;
    if (wanted) {
        if (!groupKept)
            TakeTheOwningGroupsRights(wanted.get());
        bits = BitsGrantingNoMoreThan(wanted.get());
    } else if (!groupKept) {
        bits &= ~S_IRWXG;
    }
    // The whole list at once, which sets the bits with it.
    if (!wanted || acl_set_fd(file.get(), wanted.get()) != 0)
        SetBitsOnly(file.get(), bits);

    // Set-user-ID and set-group-ID belong to their owner and group.
    const mode_t special =
        ownershipKept ? status_.st_mode & SpecialBits : status_.st_mode & S_ISVTX;
    if (special != 0 && ::fstat(file.get(), &now) == 0)
        ::fchmod(file.get(), (now.st_mode & 0777) | special);
}

void FileAttributes::giveExtendedAttributes(const Descriptor& file, const QByteArray& path) const {
    // Without read access to the original, its extended attributes cannot be read either.
    if (source_.isOpen())
        attr_copy_fd(path_.constData(), source_.get(), path.constData(), file.get(),
                     TravellingAttribute, nullptr);
}

} // namespace platform
