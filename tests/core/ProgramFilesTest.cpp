/*
 * Checks ProgramFiles, which lists each file the program uses from a ProgramFilePlaces, and
 * ProgramFileReachedBy, which tells which of those files a given path reaches. The fixture builds
 * a user's folders in a temporary root with a few files in them. The tests add symbolic links,
 * hard links and copies to see which paths count as reaching a listed file.
 */
#include "core/ProgramFiles.h"

#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A user's files in a folder of the test's own: settings, data, rescues and autostart each in
// a folder of their own, the event file, its sayings and the settings there; nothing else yet.
class ProgramFilesTest : public ::testing::Test {
protected:
    // Besides the real files, the state folder holds one rescue named in the program's form and
    // one other .Ric file, so rescues can be told from other files.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"config/quelbin", "dati", "state/quelbin", "config/autostart"})
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
        WriteBytes(at("dati/Quelbin.Ric"), "events");
        WriteBytes(at("dati/Murphy.Dat"), "sayings");
        WriteBytes(at("config/quelbin/Quelbin.Ini"), "[setup]\n");
        WriteBytes(at("state/quelbin/Quelbin-2026-12-17-073000.Ric"), "rescued");
        WriteBytes(at("state/quelbin/Appunti.Ric"), "not a rescue");
    }

    QString at(const QString& relative) const { return root.filePath(relative); }

    // The data folder is given with a trailing slash, and the calendar path lies in a folder SetUp
    // never makes.
    ProgramFilePlaces places() const {
        return ProgramFilePlaces{at("config/quelbin"), at("dati") + u'/', at("state/quelbin"),
                                 at("config/autostart/quelbin.desktop"),
                                 at("share/quelbin/Quelbin.ics")};
    }

    // Creates a symbolic link at name, taken under the root, holding target exactly as given, so a
    // relative target resolves from the link's own folder.
    void link(const QString& target, const QString& name) const {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(at(name)).constData()),
                  0)
            << name.toStdString();
    }

    // Gives the same file a second name, so only the file's identity, not its path, ties that name
    // to the program's file.
    void hardLink(const QString& existing, const QString& name) const {
        ASSERT_EQ(::link(QFile::encodeName(at(existing)).constData(),
                         QFile::encodeName(at(name)).constData()),
                  0)
            << name.toStdString();
    }

    QTemporaryDir root;
};

TEST_F(ProgramFilesTest, ListsEveryFileOfTheProgramWhetherItExistsOrNot) {
    const QStringList files = ProgramFiles(places());
    // The list includes files not yet made, such as the backup, the sound, the lock, the autostart
    // entry and the calendar. In the state folder it includes only names in the rescue form, and
    // not Appunti.Ric.
    for (const char* file :
         {"dati/Quelbin.Ric", "dati/Quelbin.Ric.bak", "dati/Murphy.Dat", "dati/Quelbin.wav",
          "config/quelbin/Quelbin.Ini", "config/quelbin/Quelbin.lock",
          "config/autostart/quelbin.desktop", "share/quelbin/Quelbin.ics",
          "state/quelbin/Quelbin-2026-12-17-073000.Ric"})
        EXPECT_TRUE(files.contains(at(QString::fromLatin1(file)))) << file;
    EXPECT_FALSE(files.contains(at("state/quelbin/Appunti.Ric")));
}

TEST_F(ProgramFilesTest, FindsTheProgramFileAPathReachesInAnyWay) {
    // The links cover an absolute, a chained and a relative link, a hard link, a linked folder,
    // links to a program file not yet made and to a file that is not the program's, and two links
    // pointing at each other.
    link(at("dati/Quelbin.Ric"), "link.ics");
    link(at("link.ics"), "chain.ics");
    link("dati/Quelbin.Ric", "relative.ics");
    hardLink("dati/Quelbin.Ric", "hard.ics");
    link(at("dati"), "dati-link");
    link(at("config/quelbin/Quelbin.lock"), "to-lock.ics");
    link(at("dati/nuovo.ics"), "to-new.ics");
    link(at("loop-b.ics"), "loop-a.ics");
    link(at("loop-a.ics"), "loop-b.ics");
    WriteBytes(at("copy.ics"), "events");
    struct Row {
        const char* path;
        const char* reached; // nullptr: no file of the program
    };
    // A copy with the same bytes, a name differing only in letter case, a link to a file that is
    // not the program's, a loop and a missing folder reach no program file.
    const Row rows[] = {
        {"dati/Quelbin.Ric", "dati/Quelbin.Ric"},
        {"config/../dati/./Quelbin.Ric", "dati/Quelbin.Ric"},
        {"link.ics", "dati/Quelbin.Ric"},
        {"chain.ics", "dati/Quelbin.Ric"},
        {"relative.ics", "dati/Quelbin.Ric"},
        {"hard.ics", "dati/Quelbin.Ric"},
        {"dati-link/Quelbin.Ric", "dati/Quelbin.Ric"},
        // Files not there yet: the same name in the same folder, however reached.
        {"dati-link/Quelbin.Ric.bak", "dati/Quelbin.Ric.bak"},
        {"dati-link/Quelbin.wav", "dati/Quelbin.wav"},
        {"to-lock.ics", "config/quelbin/Quelbin.lock"},
        {"config/autostart/quelbin.desktop", "config/autostart/quelbin.desktop"},
        {"dati/Murphy.Dat", "dati/Murphy.Dat"},
        {"config/quelbin/Quelbin.Ini", "config/quelbin/Quelbin.Ini"},
        {"state/quelbin/Quelbin-2026-12-17-073000.Ric",
         "state/quelbin/Quelbin-2026-12-17-073000.Ric"},
        {"copy.ics", nullptr},
        {"dati/eventi.ics", nullptr},
        {"dati/quelbin.ric", nullptr},
        {"to-new.ics", nullptr},
        {"state/quelbin/Appunti.Ric", nullptr},
        {"loop-a.ics", nullptr},
        {"missing/folder/Quelbin.Ric", nullptr},
    };
    const QStringList files = ProgramFiles(places());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const std::optional<QString> reached =
            ProgramFileReachedBy(at(QString::fromLatin1(row.path)), files);
        if (row.reached)
            EXPECT_EQ(reached, at(QString::fromLatin1(row.reached)));
        else
            EXPECT_EQ(reached, std::nullopt);
    }
}

// The program's own file may itself be a link: writing where it leads is writing over it.
TEST_F(ProgramFilesTest, AProgramFileThatIsALinkIsReachedThroughWhereItLeads) {
    ASSERT_TRUE(QFile::rename(at("dati/Quelbin.Ric"), at("real.Ric")));
    link(at("real.Ric"), "dati/Quelbin.Ric");
    // The result is the path the program uses, not real.Ric, even though real.Ric is where the
    // bytes are.
    EXPECT_EQ(ProgramFileReachedBy(at("real.Ric"), ProgramFiles(places())), at("dati/Quelbin.Ric"));
}

} // namespace
