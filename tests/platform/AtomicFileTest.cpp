#include "platform/AtomicFile.h"

#include "support/DiskFaults.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::FileSystemError;

class AtomicFileTest : public ::testing::Test {
protected:
    QString pathOf(const QString& name) const { return folder.path() + u'/' + name; }

    static struct stat StatusOf(const QString& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status;
    }

    static void Link(const QString& text, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()),
                  0);
    }

    // The errno of the FileSystemError that action throws; 0 when it throws none.
    template <class Action> static int ErrorOf(Action action) {
        try {
            action();
        } catch (const FileSystemError& error) {
            return error.error();
        }
        return 0;
    }

    QTemporaryDir folder;
};

TEST_F(AtomicFileTest, LinksThatLeadRoundInACircleFailAndNothingIsWritten) {
    Link("b", pathOf("a"));
    Link("a", pathOf("b"));
    EXPECT_EQ(ErrorOf([&] { platform::ReplaceFileAtomically(pathOf("a"), "new"); }), ELOOP);
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"a", "b"}));
    EXPECT_TRUE(S_ISLNK(StatusOf(pathOf("a")).st_mode));
}

// As many links as the kernel itself follows are written through; one more is refused.
TEST_F(AtomicFileTest, AChainOfFortyLinksIsWrittenThroughAndFortyOneIsRefused) {
    struct Case {
        int links;
        bool written;
    };
    for (const Case& c : {Case{40, true}, Case{41, false}}) {
        SCOPED_TRACE(c.links);
        const QString chain = pathOf(QStringLiteral("chain%1").arg(c.links));
        ASSERT_TRUE(QDir().mkpath(chain));
        WriteBytes(chain + "/file", "old");
        // link1 -> link2 -> ... -> linkN -> file
        for (int link = 1; link <= c.links; ++link) {
            const QString next =
                link == c.links ? QStringLiteral("file") : QStringLiteral("link%1").arg(link + 1);
            Link(next, chain + QStringLiteral("/link%1").arg(link));
        }
        const QStringList entries = EntriesOf(chain);

        std::optional<QString> failure;
        try {
            platform::ReplaceFileAtomically(chain + "/link1", "new");
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.error(), ELOOP);
            failure = QString::fromLocal8Bit(error.what());
        }

        if (c.written) {
            EXPECT_EQ(failure, std::nullopt);
            EXPECT_EQ(ReadBytes(chain + "/file"), std::optional<QByteArray>("new"));
        } else {
            EXPECT_EQ(failure,
                      QStringLiteral("readlink: ") + QString::fromLocal8Bit(std::strerror(ELOOP)));
            EXPECT_EQ(ReadBytes(chain + "/file"), std::optional<QByteArray>("old"));
        }
        EXPECT_EQ(EntriesOf(chain), entries);
        EXPECT_TRUE(S_ISLNK(StatusOf(chain + "/link1").st_mode));
    }
}

TEST_F(AtomicFileTest, AFolderInPlaceOfTheFileIsRefused) {
    ASSERT_TRUE(QDir(folder.path()).mkdir("file"));
    EXPECT_EQ(ErrorOf([&] { platform::ReplaceFileAtomically(pathOf("file"), "new"); }), EISDIR);
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"file"}));
}

struct CopyCase {
    const char* label;
    int linkError; // 0: hard links work
};

// The copy is a second name of the same file where the file system allows it, else a copy of
// its bytes and permission bits; an older copy is replaced either way.
TEST_F(AtomicFileTest, KeepCopyLinksWhereItCanAndCopiesWhereItCannot) {
    const CopyCase cases[] = {
        {"hard links", 0},
        {"no hard links (FAT, exFAT)", EPERM},
        {"no hard links (some network shares)", EOPNOTSUPP},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(pathOf("file"), "the stored bytes");
        ASSERT_EQ(::chmod(QFile::encodeName(pathOf("file")).constData(), 0640), 0);
        WriteBytes(pathOf("file.bak"), "an older copy");
        {
            std::optional<platform::HardLinksRefused> refused;
            if (c.linkError != 0)
                refused.emplace(c.linkError);
            platform::KeepCopy(pathOf("file"), pathOf("file.bak"));
        }
        EXPECT_EQ(ReadBytes(pathOf("file.bak")), std::optional<QByteArray>("the stored bytes"));
        const struct stat original = StatusOf(pathOf("file"));
        const struct stat copy = StatusOf(pathOf("file.bak"));
        EXPECT_EQ(copy.st_mode & 07777, 0640u);
        EXPECT_EQ(copy.st_ino == original.st_ino, c.linkError == 0);
        EXPECT_EQ(EntriesOf(folder.path()), QStringList({"file", "file.bak"}));
        QFile::remove(pathOf("file"));
        QFile::remove(pathOf("file.bak"));
    }
}

TEST_F(AtomicFileTest, ACopyThatFailsLeavesTheOlderCopyAsItWas) {
    WriteBytes(pathOf("file"), QByteArray(4096, 'x'));
    WriteBytes(pathOf("file.bak"), "an older copy");
    int error = 0;
    {
        const platform::HardLinksRefused refused(EPERM);
        const faults::FileSizeLimit limit(100);
        error = ErrorOf([&] { platform::KeepCopy(pathOf("file"), pathOf("file.bak")); });
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadBytes(pathOf("file.bak")), std::optional<QByteArray>("an older copy"));
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"file", "file.bak"}));
}

TEST_F(AtomicFileTest, NoFileKeepsNoCopy) {
    platform::KeepCopy(pathOf("missing"), pathOf("missing.bak"));
    Link("missing", pathOf("dangling"));
    platform::KeepCopy(pathOf("dangling"), pathOf("dangling.bak"));
    EXPECT_EQ(EntriesOf(folder.path()), QStringList({"dangling"}));
}

TEST_F(AtomicFileTest, TheIdentityChangesWithEveryWrite) {
    const QString path = pathOf("file");
    EXPECT_EQ(platform::IdentityOf(path), std::nullopt);
    WriteBytes(path, "one");
    const std::optional<platform::FileIdentity> first = platform::IdentityOf(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(platform::IdentityOf(path), first);
    platform::ReplaceFileAtomically(path, "two");
    EXPECT_NE(platform::IdentityOf(path), first);
    Link("file", pathOf("link"));
    EXPECT_EQ(platform::IdentityOf(pathOf("link")), platform::IdentityOf(path));
}

} // namespace
