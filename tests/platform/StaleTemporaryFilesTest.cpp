/*
 * Checks RemoveStaleTemporaryFiles on entries made next to a target file. Per the table, it
 * deletes only regular files of this user, last written long ago, whose names are the target's
 * name plus ".tmp" and a suffix of one to seven lowercase letters or digits. An empty, uppercase,
 * eight-character or dotted suffix is kept, and so are a fresh file, another user's file, a link,
 * a folder and a fifo; a link's target is never reached. A second test checks that a backup copy
 * and an atomic save clear the stale leftovers of the files they write, sparing fresh ones.
 */
#include "platform/StaleTemporaryFiles.h"

#include "platform/AtomicFile.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An uid that no file of the test's user has ("nobody" on Debian).
constexpr uid_t AnotherUser = 65534;

enum class Kind { Regular, Link, Folder, Fifo };
enum class Age { Stale, Fresh };
enum class Owner { Own, Another };

// One entry to create; removed says whether the removal must delete it.
struct Leftover {
    const char* name;
    Kind kind;
    Age age;
    Owner owner;
    bool removed;
};

class StaleTemporaryFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString pathOf(const QString& name) const { return folder.path() + u'/' + name; }
    QByteArray nativePathOf(const QString& name) const { return QFile::encodeName(pathOf(name)); }

    // Makes the entry; false when this user cannot make it as asked (another's file, not root).
    bool make(const Leftover& leftover) const {
        const QByteArray path = nativePathOf(QString::fromUtf8(leftover.name));
        switch (leftover.kind) {
        case Kind::Regular:
            WriteBytes(pathOf(QString::fromUtf8(leftover.name)), "part of a save");
            break;
        case Kind::Link:
            // To a stale file of this user that the removal must not reach through the link.
            WriteBytes(pathOf("linked"), "kept");
            // The target is aged too, so a removal that followed the link would find a stale
            // regular file and delete it, which the check on "linked" would catch.
            MakeOld(nativePathOf("linked"));
            EXPECT_EQ(::symlink(nativePathOf("linked").constData(), path.constData()), 0);
            break;
        case Kind::Folder:
            EXPECT_EQ(::mkdir(path.constData(), 0700), 0);
            break;
        case Kind::Fifo:
            EXPECT_EQ(::mkfifo(path.constData(), 0600), 0);
            break;
        }
        // lchown changes the entry itself, so for a link it is the link and not its target;
        // without root it fails and the case is skipped.
        if (leftover.owner == Owner::Another &&
            ::lchown(path.constData(), AnotherUser, AnotherUser) != 0)
            return false;
        if (leftover.age == Age::Stale)
            MakeOld(path);
        return true;
    }

    // Last written an hour ago, long before the test started; a link itself, not its target.
    static void MakeOld(const QByteArray& path) {
        const struct timespec hourAgo = {std::time(nullptr) - 3600, 0};
        // The first time is the last access and the second the last modification; both are set an
        // hour back.
        const struct timespec times[2] = {hourAgo, hourAgo};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    bool exists(const QString& name) const {
        struct stat status {};
        // lstat does not follow links, so a link counts as present whatever its target.
        return ::lstat(nativePathOf(name).constData(), &status) == 0;
    }

    QTemporaryDir folder;
};

const Leftover Leftovers[] = {
    {"Quelbin.Ric.tmp1z141z3", Kind::Regular, Age::Stale, Owner::Own, true},
    {"Quelbin.Ric.tmp0", Kind::Regular, Age::Stale, Owner::Own, true},
    {"Quelbin.Ric.tmpk3j9", Kind::Regular, Age::Fresh, Owner::Own, false},
    {"Quelbin.Ric.tmpa1", Kind::Regular, Age::Stale, Owner::Another, false},
    {"Quelbin.Ric.tmpb2", Kind::Link, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric.tmpc3", Kind::Folder, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric.tmpd4", Kind::Fifo, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric.tmp", Kind::Regular, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric.tmpABC", Kind::Regular, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric.tmp12345678", Kind::Regular, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric.tmp1.bak", Kind::Regular, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric.bak.tmp1a", Kind::Regular, Age::Stale, Owner::Own, false},
    {"Quelbin.Ric", Kind::Regular, Age::Stale, Owner::Own, false},
    {"Murphy.Dat.tmp1a", Kind::Regular, Age::Stale, Owner::Own, false},
    {"xQuelbin.Ric.tmp1a", Kind::Regular, Age::Stale, Owner::Own, false},
};

TEST_F(StaleTemporaryFilesTest, RemovesOnlyTheStaleRegularTemporaryFilesOfThisUsersSaves) {
    for (const Leftover& leftover : Leftovers) {
        SCOPED_TRACE(leftover.name);
        const QString name = QString::fromUtf8(leftover.name);
        // A case that cannot be made is removed and reported rather than failed, so the test still
        // runs without root.
        if (!make(leftover)) {
            std::printf("left out, another user's file needs root: %s\n", leftover.name);
            ::unlink(nativePathOf(name).constData());
            continue;
        }
        // Removal is asked for the target's path; during each iteration the folder holds only this
        // leftover, plus "linked" once a link case has run.
        platform::RemoveStaleTemporaryFiles(pathOf("Quelbin.Ric"));
        EXPECT_EQ(exists(name), !leftover.removed);
        if (leftover.kind == Kind::Link) {
            EXPECT_EQ(ReadBytes(pathOf("linked")), std::optional(QByteArray("kept")));
        }
        ::unlink(nativePathOf(name).constData());
        ::rmdir(nativePathOf(name).constData());
    }
}

// Every save clears what earlier saves of its file left; the same goes for the backup's copy.
TEST_F(StaleTemporaryFilesTest, EachSaveRemovesTheStaleTemporaryFilesOfItsFile) {
    const Leftover leftovers[] = {
        {"Quelbin.Ric.tmp5x", Kind::Regular, Age::Stale, Owner::Own, true},
        {"Quelbin.Ric.bak.tmp6y", Kind::Regular, Age::Stale, Owner::Own, true},
        {"Quelbin.Ric.tmp7z", Kind::Regular, Age::Fresh, Owner::Own, false},
    };
    // The target needs content so the backup can later be checked for the old events.
    WriteBytes(pathOf("Quelbin.Ric"), "old events");
    for (const Leftover& leftover : leftovers)
        ASSERT_TRUE(make(leftover));

    // The copy to the backup must clear the stale leftover of the backup's name, and the save must
    // clear the one of the target's name; the fresh leftover must survive both.
    platform::KeepCopy(pathOf("Quelbin.Ric"), pathOf("Quelbin.Ric.bak"));
    platform::ReplaceFileAtomically(pathOf("Quelbin.Ric"), "new events");

    for (const Leftover& leftover : leftovers)
        EXPECT_EQ(exists(QString::fromUtf8(leftover.name)), !leftover.removed) << leftover.name;
    EXPECT_EQ(ReadBytes(pathOf("Quelbin.Ric")), std::optional(QByteArray("new events")));
    EXPECT_EQ(ReadBytes(pathOf("Quelbin.Ric.bak")), std::optional(QByteArray("old events")));
}

} // namespace
