#include "platform/AtomicFile.h"

#include "support/DiskFaults.h"
#include "support/FileBytes.h"
#include "support/OrdinaryUsers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// What a replaced file and a copy of one keep of the original beside its bytes, and that the
// new file never lets anyone read its content whom the original kept out, not even while it
// is being written. The saves run as an ordinary user, who may give a file only a group they
// belong to; the checks run as root.

namespace {

using users::User;

constexpr const char* Note = "user.quelbin.note";

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

struct stat StatusOf(const QByteArray& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.constData(), &status), 0) << path.constData();
    return status;
}

// The file's access control list in its long form, entries separated by commas; the minimal
// list of a file without one says what the permission bits say.
std::string AclText(const QByteArray& path) {
    const acl_t acl = acl_get_file(path.constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return "none";
    char* text = acl_to_any_text(acl, nullptr, ',', 0);
    std::string result = text ? text : "unreadable";
    acl_free(text);
    acl_free(acl);
    return result;
}

void SetAcl(const QByteArray& path, const char* text) {
    const acl_t acl = acl_from_text(text);
    ASSERT_NE(acl, nullptr) << text;
    EXPECT_EQ(acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl), 0) << text;
    acl_free(acl);
}

std::optional<QByteArray> NoteOf(const QByteArray& path) {
    QByteArray value(256, '\0');
    const ssize_t size = ::getxattr(path.constData(), Note, value.data(), value.size());
    if (size < 0)
        return std::nullopt;
    value.truncate(size);
    return value;
}

// Runs save in a child process, as user or, without one, as root. Each time the save is about
// to write content into a temporary file, the child waits while atFirstWrite runs here with
// that file's name. Gives the errno the save failed with, 0 when it succeeded, -1 when the
// child ended otherwise.
int SaveInAChild(const User* user, const std::function<void()>& save,
                 const std::function<void(const QByteArray&)>& atFirstWrite) {
    int toParent[2];
    int toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        if (user && !users::TakeIdentity(*user))
            ::_exit(255);
        int error = 0;
        {
            const platform::TemporaryFileWatch watch([&](int, const QByteArray& path) {
                const QByteArray line = path + '\n';
                char go = 0;
                if (::write(toParent[1], line.constData(), line.size()) != line.size() ||
                    ::read(toChild[0], &go, 1) != 1)
                    ::_exit(254);
            });
            try {
                save();
            } catch (const platform::FileSystemError& failure) {
                error = failure.error();
            }
        }
        ::_exit(error);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    QByteArray line;
    char c = 0;
    while (child > 0 && ::read(toParent[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        atFirstWrite(line);
        line.clear();
        if (::write(toChild[1], "g", 1) != 1)
            break;
    }
    ::close(toParent[0]);
    ::close(toChild[1]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) >= 254)
        return -1;
    return WEXITSTATUS(status);
}

// What a user may do with a file.
struct Access {
    bool read = false;
    bool write = false;
    friend bool operator==(const Access&, const Access&) = default;
};

Access AccessOf(const User& user, const QByteArray& path) {
    return {users::MayOpen(user, path, O_RDONLY), users::MayOpen(user, path, O_WRONLY)};
}

std::ostream& operator<<(std::ostream& out, const Access& access) {
    return out << (access.read ? 'r' : '-') << (access.write ? 'w' : '-');
}

// The file's protection as the tests compare it.
struct Protection {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string acl;
    friend bool operator==(const Protection&, const Protection&) = default;
};

std::ostream& operator<<(std::ostream& out, const Protection& p) {
    return out << std::oct << p.mode << std::dec << " " << p.owner << ":" << p.group << " "
               << p.acl;
}

Protection ProtectionOf(const QByteArray& path) {
    const struct stat status = StatusOf(path);
    return {status.st_mode & 07777, status.st_uid, status.st_gid, AclText(path)};
}

enum class Saver { OrdinaryUser, Root };
enum class Group { Own, Family, NotTheSavers };
enum class Operation { Replace, CopyWithoutHardLinks };

struct Case {
    const char* label;
    Saver saver;
    mode_t mode;
    Group group;
    const char* acl; // entries given beyond the bits; nullptr: none
    bool note;       // a user. extended attribute
    // Where the group cannot be kept: the permission bits and list the new file has instead.
    mode_t modeWithoutTheGroup;
    const char* aclWithoutTheGroup;
    // The default list of the folder, given after the original was made; nullptr: none.
    const char* folderDefaultAcl = nullptr;
};

class FileAttributesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString whyNot;
        family = users::TwoOrdinaryUsers(whyNot);
        if (!family)
            GTEST_SKIP() << whyNot.toStdString();
        nobody = users::Named("nobody");
        notTheSavers = users::GroupNamed("nogroup");
        if (!nobody || !notTheSavers)
            GTEST_SKIP() << "needs the user nobody and the group nogroup";
        // Everyone may reach the files; the files' own protection decides.
        ASSERT_EQ(::chmod(Native(folder.path()).constData(), 0755), 0);
    }

    // A folder of the saver's, open to all to enter, with a file in it given the case's
    // protection and attributes.
    QByteArray preparedFile(const QString& name, const Case& c) {
        const QString place = folder.path() + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(place));
        const QByteArray folderPath = Native(place);
        EXPECT_EQ(::chown(folderPath.constData(), family->a.uid, family->a.gid), 0);
        const QByteArray path = Native(place + QStringLiteral("/Quelbin.Ric"));
        WriteBytes(QFile::decodeName(path), "the stored bytes");
        const gid_t group = c.group == Group::Own      ? family->a.gid
                            : c.group == Group::Family ? family->family
                                                       : *notTheSavers;
        EXPECT_EQ(::chown(path.constData(), family->a.uid, group), 0);
        EXPECT_EQ(::chmod(path.constData(), c.mode), 0);
        if (c.acl)
            SetAcl(path, c.acl);
        if (c.note) {
            EXPECT_EQ(::setxattr(path.constData(), Note, "kept", 4, 0), 0);
        }
        if (c.folderDefaultAcl) {
            const acl_t acl = acl_from_text(c.folderDefaultAcl);
            EXPECT_NE(acl, nullptr);
            EXPECT_EQ(acl_set_file(folderPath.constData(), ACL_TYPE_DEFAULT, acl), 0);
            acl_free(acl);
        }
        return path;
    }

    // Those whose access the tests follow: a member of the family and a stranger to it.
    std::vector<const User*> others() const { return {&family->b, &*nobody}; }

    QTemporaryDir folder;
    std::optional<users::Family> family;
    std::optional<User> nobody;
    std::optional<gid_t> notTheSavers;
};

// Mode, group, access control list and extended attributes are kept; where the saver may not
// give the file its group, the group's rights go with it. At the first write into the
// temporary file it already has all of them, and nobody may open it who may not open the
// original.
TEST_F(FileAttributesTest, TheNewFileHasTheOriginalsProtectionBeforeItHoldsAByte) {
    const Case cases[] = {
        {"0600, the saver's own group", Saver::OrdinaryUser, 0600, Group::Own, nullptr, false, 0,
         nullptr},
        {"0640 of the family", Saver::OrdinaryUser, 0640, Group::Family, nullptr, false, 0,
         nullptr},
        {"0660 of the family, with a note", Saver::OrdinaryUser, 0660, Group::Family, nullptr, true,
         0, nullptr},
        {"0600 with a list that lets a stranger read", Saver::OrdinaryUser, 0600, Group::Own,
         "u::rw-,u:nobody:r--,g::---,m::r--,o::---", true, 0, nullptr},
        {"0660 of the family, the list keeps the family to reading", Saver::OrdinaryUser, 0660,
         Group::Family, "u::rw-,g::r--,u:nobody:rw-,m::rw-,o::---", false, 0, nullptr},
        {"0640 of a group the saver is not in", Saver::OrdinaryUser, 0640, Group::NotTheSavers,
         nullptr, true, 0600, "user::rw-,group::---,other::---"},
        {"0644 of a group the saver is not in", Saver::OrdinaryUser, 0644, Group::NotTheSavers,
         nullptr, false, 0604, "user::rw-,group::---,other::r--"},
        {"a list, of a group the saver is not in", Saver::OrdinaryUser, 0640, Group::NotTheSavers,
         "u::rw-,g::r--,u:nobody:r--,m::r--,o::---", false, 0640,
         "user::rw-,user:nobody:r--,group::---,mask::r--,other::---"},
        {"root saves the user's file of the family", Saver::Root, 0640, Group::Family,
         "u::rw-,g::r--,u:nobody:r--,m::r--,o::---", true, 0, nullptr},
        {"root saves the user's file of another group", Saver::Root, 0660, Group::NotTheSavers,
         nullptr, false, 0, nullptr},
        // A new file takes the folder's default list; the original's list replaces it whole.
        {"0640 of the family, in a folder whose default list lets a stranger write",
         Saver::OrdinaryUser, 0640, Group::Family, nullptr, false, 0, nullptr,
         "u::rwx,g::r-x,u:nobody:rw-,m::rwx,o::r-x"},
    };
    const std::pair<Operation, const char*> operations[] = {
        {Operation::Replace, "replace"},
        {Operation::CopyWithoutHardLinks, "copy where hard links fail"},
    };
    int round = 0;
    for (const auto& named : operations) {
        const Operation operation = named.first;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(named.second) + ": " + c.label);
            const QByteArray original = preparedFile(QString::number(++round), c);
            const QByteArray result =
                operation == Operation::Replace ? original : original + ".bak";
            const Protection before = ProtectionOf(original);
            std::vector<Access> accessBefore;
            for (const User* other : others())
                accessBefore.push_back(AccessOf(*other, original));

            const bool groupKept = c.saver == Saver::Root || c.group != Group::NotTheSavers;
            Protection expected = before;
            if (!groupKept)
                expected = {c.modeWithoutTheGroup, family->a.uid, family->a.gid,
                            c.aclWithoutTheGroup};

            int writes = 0;
            const int error = SaveInAChild(
                c.saver == Saver::Root ? nullptr : &family->a,
                [&] {
                    const QString path = QFile::decodeName(original);
                    if (operation == Operation::Replace) {
                        platform::ReplaceFileAtomically(path, "the new bytes");
                    } else {
                        const platform::HardLinksRefused refused(EPERM);
                        platform::KeepCopy(path, path + ".bak");
                    }
                },
                [&](const QByteArray& temporary) {
                    ++writes;
                    EXPECT_EQ(ProtectionOf(temporary), expected) << "at the first write";
                    for (std::size_t i = 0; i < others().size(); ++i) {
                        const Access now = AccessOf(*others()[i], temporary);
                        EXPECT_TRUE(!now.read || accessBefore[i].read)
                            << others()[i]->name.constData() << " may read the temporary file";
                    }
                });
            ASSERT_EQ(error, 0);
            EXPECT_EQ(writes, 1);
            EXPECT_EQ(ReadBytes(QFile::decodeName(result)),
                      std::optional<QByteArray>(
                          operation == Operation::Replace ? "the new bytes" : "the stored bytes"));
            EXPECT_EQ(ProtectionOf(result), expected);
            EXPECT_EQ(NoteOf(result), c.note ? std::optional<QByteArray>("kept") : std::nullopt);
            for (std::size_t i = 0; i < others().size(); ++i) {
                const Access after = AccessOf(*others()[i], result);
                SCOPED_TRACE(others()[i]->name.constData());
                if (groupKept) {
                    EXPECT_EQ(after, accessBefore[i]);
                } else {
                    EXPECT_TRUE((!after.read || accessBefore[i].read) &&
                                (!after.write || accessBefore[i].write))
                        << "before " << accessBefore[i] << ", after " << after;
                }
            }
        }
    }
}

// On a file system that holds no access control lists nor extended attributes (ramfs), a
// replace keeps what the bits hold, and a copy onto it of a file that has a list and a note
// leaves them out without granting more: the stranger the list let read cannot, and the
// family keeps what the list let it do.
TEST_F(FileAttributesTest, AFileSystemWithoutListsOrAttributesStillTakesTheSave) {
    if (!faults::CanMount())
        GTEST_SKIP() << faults::WhyMountingIsUnavailable().toStdString();
    const QString bare = folder.path() + QStringLiteral("/ramfs");
    ASSERT_TRUE(QDir().mkpath(bare));
    ASSERT_EQ(::mount("ramfs", Native(bare).constData(), "ramfs", 0, nullptr), 0);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{Native(bare)};
    ASSERT_EQ(::chown(Native(bare).constData(), family->a.uid, family->a.gid), 0);
    ASSERT_EQ(::chmod(Native(bare).constData(), 0755), 0);

    struct BareCase {
        const char* label;
        bool originalOnRamfs;
        const char* acl;
        mode_t expectedMode;
    };
    const BareCase cases[] = {
        {"replace on ramfs", true, nullptr, 0640},
        {"copy from a file with a list onto ramfs", false,
         "u::rw-,g::r--,u:nobody:rw-,m::rw-,o::---", 0640},
        {"copy from a file whose list keeps the family out", false,
         "u::rw-,g::---,u:nobody:r--,m::r--,o::---", 0600},
    };
    int round = 0;
    for (const BareCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QStringLiteral("file%1").arg(++round);
        const QString originalPath =
            c.originalOnRamfs ? bare + u'/' + name : folder.path() + u'/' + name;
        const QByteArray original = Native(originalPath);
        WriteBytes(originalPath, "the stored bytes");
        ASSERT_EQ(::chown(original.constData(), family->a.uid, family->family), 0);
        ASSERT_EQ(::chmod(original.constData(), 0640), 0);
        if (c.acl) {
            SetAcl(original, c.acl);
            ASSERT_EQ(::setxattr(original.constData(), Note, "kept", 4, 0), 0);
        }
        const QByteArray result = c.originalOnRamfs ? original : Native(bare + u'/' + name);
        const int error = SaveInAChild(
            &family->a,
            [&] {
                if (c.originalOnRamfs)
                    platform::ReplaceFileAtomically(originalPath, "the new bytes");
                else
                    platform::KeepCopy(originalPath, QFile::decodeName(result));
            },
            [](const QByteArray&) {});
        ASSERT_EQ(error, 0);
        const struct stat status = StatusOf(result);
        EXPECT_EQ(status.st_mode & 07777, c.expectedMode);
        EXPECT_EQ(status.st_gid, family->family);
        EXPECT_EQ(AccessOf(*nobody, result), Access{});
        EXPECT_EQ(EntriesOf(bare).size(), round);
    }
}

// Without a file to take them from, the new file is made like any other: the umask decides.
TEST(FileAttributesOfANewFileTest, ANewFileIsMadeLikeAnyOther) {
    const QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/new");
    const mode_t previous = ::umask(022);
    platform::ReplaceFileAtomically(path, "bytes");
    ::umask(previous);
    EXPECT_EQ(StatusOf(Native(path)).st_mode & 07777, 0644u);
}

} // namespace
