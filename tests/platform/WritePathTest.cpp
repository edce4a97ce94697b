#include "platform/AtomicFile.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Where a save may land: links that another user can have planted or moved are never
// followed, and only a regular file or a new name is ever replaced.

namespace {

using platform::FileSystemError;

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The errno of the FileSystemError that action throws; 0 when it throws none.
int ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileSystemError& error) {
        return error.error();
    }
    return 0;
}

struct stat LinkStatus(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(Native(path).constData(), &status), 0) << path.toStdString();
    return status;
}

void MakeFolder(const QString& path, mode_t mode) {
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    ASSERT_EQ(::chmod(Native(path).constData(), mode), 0);
}

void Link(const QString& text, const QString& at) {
    ASSERT_EQ(::symlink(Native(text).constData(), Native(at).constData()), 0) << at.toStdString();
}

class WritePathTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return folder.path() + u'/' + name; }

    QTemporaryDir folder;
};

// Links the user made in folders of the user's own: whether another user could swap them
// decides whether the save follows them. A link refused stays, and so does its target.
TEST_F(WritePathTest, AUsersOwnLinkIsFollowedOnlyWhereNobodyElseCanSwapIt) {
    struct Case {
        const char* label;
        mode_t linkFolderMode;
        mode_t aboveMode;  // the folder above the link's
        const char* write; // below the folder above
        bool followed;
    };
    const Case cases[] = {
        {"a private folder", 0700, 0755, "below/link", true},
        {"a folder open to read", 0755, 0755, "below/link", true},
        {"a sticky folder open to all, as /tmp", 01777, 0755, "below/link", true},
        {"a folder the group may write to", 0770, 0755, "below/link", false},
        {"a folder all may write to, not sticky", 0777, 0755, "below/link", false},
        {"a private folder below one all may write to", 0700, 0777, "below/link", false},
        {"a link to a folder, in a folder the group may write to", 0770, 0755,
         "below/folder-link/file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString above = pathOf(QStringLiteral("above-%1").arg(&c - cases));
        const QString target = pathOf(QStringLiteral("target-%1").arg(&c - cases));
        MakeFolder(target, 0700);
        WriteBytes(target + "/file", "the user's file");
        MakeFolder(above + "/below", c.linkFolderMode);
        ASSERT_EQ(::chmod(Native(above).constData(), c.aboveMode), 0);
        Link(target + "/file", above + "/below/link");
        Link(target, above + "/below/folder-link");

        const int error =
            ErrorOf([&] { platform::ReplaceFileAtomically(above + '/' + c.write, "new"); });

        EXPECT_EQ(error, c.followed ? 0 : EACCES);
        EXPECT_EQ(ReadBytes(target + "/file"),
                  std::optional<QByteArray>(c.followed ? "new" : "the user's file"));
        EXPECT_TRUE(S_ISLNK(LinkStatus(above + "/below/link").st_mode));
        EXPECT_EQ(EntriesOf(above + "/below"), QStringList({"folder-link", "link"}));
        EXPECT_EQ(EntriesOf(target), QStringList({"file"}));
        ASSERT_EQ(::chmod(Native(above).constData(), 0700), 0);
    }
}

// A FIFO with a reader, so that opening it for writing would succeed at once.
class ReadFifo {
public:
    explicit ReadFifo(const QString& path) {
        EXPECT_EQ(::mkfifo(Native(path).constData(), 0600), 0);
        reader_ = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(reader_, 0);
    }
    ~ReadFifo() {
        if (reader_ >= 0)
            ::close(reader_);
    }
    ReadFifo(const ReadFifo&) = delete;
    ReadFifo& operator=(const ReadFifo&) = delete;

private:
    int reader_ = -1;
};

// A listening local socket bound at path.
class BoundSocket {
public:
    explicit BoundSocket(const QString& path) : socket_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = Native(path);
        EXPECT_LT(static_cast<std::size_t>(name.size()), sizeof address.sun_path);
        name.toStdString().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~BoundSocket() { ::close(socket_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int socket_;
};

// Only a regular file or a new name is replaced; anything else, also at the end of a link,
// is refused and stays what it was. Root too is refused: it meets no permission bits.
TEST_F(WritePathTest, OnlyARegularFileOrANewNameIsReplaced) {
    struct Case {
        const char* label;
        mode_t type;
        int error;
    };
    const Case cases[] = {
        {"a regular file", S_IFREG, 0},
        {"a new name", 0, 0},
        {"a folder", S_IFDIR, EISDIR},
        {"a FIFO with a reader", S_IFIFO, EPERM},
        {"a socket", S_IFSOCK, EPERM},
        {"a character device (a copy of /dev/null)", S_IFCHR, EPERM},
    };
    bool deviceSkipped = false;
    for (const Case& c : cases) {
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.label << (throughLink ? ", through a link" : ""));
            const QTemporaryDir place;
            const QString path = place.path() + "/eventi.ics";
            std::optional<ReadFifo> fifo;
            std::optional<BoundSocket> socket;
            switch (c.type) {
            case S_IFREG:
                WriteBytes(path, "old");
                break;
            case S_IFDIR:
                ASSERT_TRUE(QDir().mkdir(path));
                break;
            case S_IFIFO:
                fifo.emplace(path);
                break;
            case S_IFSOCK:
                socket.emplace(path);
                break;
            case S_IFCHR:
                if (::mknod(Native(path).constData(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
                    deviceSkipped = true;
                    continue;
                }
                break;
            default:
                break;
            }
            const QString written = throughLink ? place.path() + "/link.ics" : path;
            if (throughLink)
                Link("eventi.ics", written);

            EXPECT_EQ(ErrorOf([&] { platform::ReplaceFileAtomically(written, "new"); }), c.error);

            if (c.error == 0) {
                EXPECT_EQ(ReadBytes(path), std::optional<QByteArray>("new"));
            } else {
                EXPECT_EQ(LinkStatus(path).st_mode & S_IFMT, c.type);
                EXPECT_EQ(EntriesOf(place.path()), throughLink
                                                       ? QStringList({"eventi.ics", "link.ics"})
                                                       : QStringList({"eventi.ics"}));
            }
            if (throughLink) {
                EXPECT_TRUE(S_ISLNK(LinkStatus(written).st_mode));
            }
        }
    }
    if (deviceSkipped)
        GTEST_SKIP() << "the other kinds passed; making a device node needs root";
}

// Where the copy lies beside a link, in another folder than the file's, a hard link would
// give the file's content a name there: the bytes are copied, with the file's own bits.
TEST_F(WritePathTest, TheCopyIsAHardLinkOnlyInTheFilesOwnFolder) {
    struct Case {
        const char* label;
        const char* kept; // the name KeepCopy is given, beside which the copy lies
        bool sameFile;
    };
    const Case cases[] = {
        {"the file itself", "private/Quelbin.Ric", true},
        {"a link beside the file", "private/link.Ric", true},
        {"a link in another folder", "shared/Quelbin.Ric", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QTemporaryDir place;
        const QString file = place.path() + "/private/Quelbin.Ric";
        MakeFolder(place.path() + "/private", 0700);
        MakeFolder(place.path() + "/shared", 0755);
        WriteBytes(file, "the stored events");
        ASSERT_EQ(::chmod(Native(file).constData(), 0600), 0);
        Link(file, place.path() + "/private/link.Ric");
        Link(file, place.path() + "/shared/Quelbin.Ric");
        const QString kept = place.path() + '/' + c.kept;

        platform::KeepCopy(kept, kept + ".bak");

        const struct stat copy = LinkStatus(kept + ".bak");
        EXPECT_EQ(ReadBytes(kept + ".bak"), std::optional<QByteArray>("the stored events"));
        EXPECT_TRUE(S_ISREG(copy.st_mode));
        EXPECT_EQ(copy.st_mode & 07777, 0600u);
        EXPECT_EQ(copy.st_ino == LinkStatus(file).st_ino, c.sameFile);
    }
}

// Runs action in a child process acting as user, and gives the errno of the FileSystemError
// it threw (0: none); nullopt when the child could not become user or ended otherwise.
std::optional<int> ErrorAs(const passwd& user, const std::function<void()>& action) {
    int result[2];
    if (::pipe(result) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 ||
            ::setuid(user.pw_uid) != 0)
            ::_exit(2);
        const int error = ErrorOf(action);
        ::_exit(::write(result[1], &error, sizeof error) == sizeof error ? 0 : 3);
    }
    ::close(result[1]);
    int error = -1;
    const bool read = child > 0 && ::read(result[0], &error, sizeof error) == sizeof error;
    ::close(result[0]);
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return error;
}

// Whose a link is, and whose its folder, as the user quelbintest meets them: another user's
// link in a shared folder never leads a save of the user's to the user's own files.
TEST_F(WritePathTest, WhoOwnsTheLinkAndItsFolderDecidesWhetherItIsFollowed) {
    const passwd* user = ::getuid() == 0 ? ::getpwnam("quelbintest") : nullptr;
    if (!user)
        GTEST_SKIP() << "needs root and the user quelbintest (tests/e2e/as_ordinary_user.sh "
                        "creates it)";
    // Another user: nobody's, whom no test runs as.
    constexpr uid_t Other = 65534;
    struct Case {
        const char* label;
        mode_t folderMode;
        uid_t folderOwner; // 0: root; 1: the user; else that user
        uid_t linkOwner;
        bool followed;
    };
    const uid_t User = 1;
    const Case cases[] = {
        {"another user's link in a sticky folder open to all (/tmp)", 01777, 0, Other, false},
        {"the user's own link in a sticky folder open to all", 01777, 0, User, true},
        {"root's link in a sticky folder open to all", 01777, 0, 0, true},
        {"another user's link in a folder shared by a group", 02770, Other, Other, false},
        {"the user's link in a folder shared by a group", 02770, Other, User, false},
        {"the user's link in another user's folder", 0755, Other, User, false},
        {"another user's link in the user's private folder", 0700, User, Other, false},
        {"the user's link in the user's private folder", 0700, User, User, true},
    };
    ASSERT_EQ(::chmod(Native(folder.path()).constData(), 0755), 0);
    const auto owner = [&](uid_t who) { return who == User ? user->pw_uid : who; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString home = pathOf(QStringLiteral("home-%1").arg(&c - cases));
        const QString shared = pathOf(QStringLiteral("shared-%1").arg(&c - cases));
        MakeFolder(home, 0700);
        WriteBytes(home + "/.profile", "export PATH=$HOME/bin:$PATH\n");
        ASSERT_EQ(::chown(Native(home).constData(), user->pw_uid, user->pw_gid), 0);
        ASSERT_EQ(::chown(Native(home + "/.profile").constData(), user->pw_uid, user->pw_gid), 0);
        MakeFolder(shared, 0700);
        Link(home + "/.profile", shared + "/Quelbin.Ric");
        ASSERT_EQ(
            ::lchown(Native(shared + "/Quelbin.Ric").constData(), owner(c.linkOwner), user->pw_gid),
            0);
        ASSERT_EQ(::chown(Native(shared).constData(), owner(c.folderOwner), user->pw_gid), 0);
        // chown clears the set-group-ID bit: the mode comes after.
        ASSERT_EQ(::chmod(Native(shared).constData(), c.folderMode), 0);
        const QString link = shared + "/Quelbin.Ric";

        const std::optional<int> save = ErrorAs(*user, [&] {
            platform::KeepCopy(link, link + ".bak");
            platform::ReplaceFileAtomically(link, "new");
        });

        ASSERT_NE(save, std::nullopt) << "the child acting as quelbintest failed";
        EXPECT_EQ(*save, c.followed ? 0 : EACCES);
        EXPECT_EQ(ReadBytes(home + "/.profile"),
                  std::optional<QByteArray>(c.followed ? "new" : "export PATH=$HOME/bin:$PATH\n"));
        EXPECT_TRUE(S_ISLNK(LinkStatus(link).st_mode));
        EXPECT_EQ(LinkStatus(link).st_uid, owner(c.linkOwner));
        if (!c.followed) {
            EXPECT_EQ(EntriesOf(shared), QStringList({"Quelbin.Ric"}));
        }
        EXPECT_EQ(EntriesOf(home), QStringList({".profile"}));
    }
}

} // namespace
