/*
 * Tests the rescue file, a copy of the event list written under the user's state folder and named
 * after the clock's date and time. RescueFolder picks that folder from XDG_STATE_HOME,
 * RescueFileName builds the name, and events.rescue writes the file and returns its path. The
 * fixture fills the list with two rows, and linesOf loads a written file back through the
 * program's own loader so that rows can be compared. Further cases check that files already
 * present are kept, that every folder made is private, and that each failure throws a message and
 * leaves no file behind.
 */
#include "core/RescueFile.h"

#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "platform/Errors.h"
#include "support/DiskFaults.h"
#include "support/EventLines.h"
#include "support/FileBytes.h"
#include "support/SavedEnvironmentVariable.h"
#include "support/StateFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The two rows the fixture puts in the list; every written file must read back as exactly these.
const QString Anna = MakeEventLine("Anna", "18/12/26", "Compleanno");
const QString Dora = MakeEventLine("Dora", "01/02/03", "Ricordarsi");

// An absolute XDG_STATE_HOME is followed, with any trailing slash dropped. An unset, empty or
// relative value falls back to .local/state under the home folder.
TEST(RescueFolderTest, FollowsXdgStateHomeOrFallsBackToDotLocalState) {
    // Restores the variable when the test ends, because the cases change it for the whole process.
    const SavedEnvironmentVariable saved("XDG_STATE_HOME");
    const QString dotLocalState = QDir::homePath() + QStringLiteral("/.local/state/quelbin");
    struct FolderCase {
        const char* what;
        std::optional<QByteArray> variable;
        QString expected;
    };
    const FolderCase cases[] = {
        {"set", QByteArray("/srv/state"), "/srv/state/quelbin"},
        {"set with trailing slash", QByteArray("/srv/state/"), "/srv/state/quelbin"},
        {"unset", std::nullopt, dotLocalState},
        {"empty", QByteArray(""), dotLocalState},
        {"relative, which would follow the working directory", QByteArray("state"), dotLocalState},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variable)
            qputenv("XDG_STATE_HOME", *c.variable);
        else
            qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(RescueFolder(), c.expected);
    }
}

// Year, month and day come first, then hours, minutes and seconds in two digits each, so names
// sort as the times do; for example, 23:05:09 becomes 230509.
TEST(RescueFileNameTest, NamesTheDateAndTimeInAnOrderThatSortsByTime) {
    EXPECT_EQ(RescueFileName(QDateTime(QDate(2026, 12, 17), QTime(7, 30, 0))),
              "Quelbin-2026-12-17-073000.Ric");
    EXPECT_EQ(RescueFileName(QDateTime(QDate(2027, 1, 2), QTime(23, 5, 9))),
              "Quelbin-2027-01-02-230509.Ric");
}

class RescueFileTest : public StateFixture {
protected:
    // Every test starts from the same two rows.
    RescueFileTest() { ReplaceLines(events(), {Anna, Dora}); }

    EventList& events() { return state().events.list(); }
    // A subfolder of a fresh temporary folder, so it does not exist until rescue makes it.
    QString folder() const { return QDir(stateDir.path()).filePath("quelbin"); }
    QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }

    // The lines of an event file, read the way the program reads its own.
    QStringList linesOf(const QString& path) {
        // Copies the file into a fresh data folder under the program's event file name and loads
        // it there, so it is read exactly as the program reads its own. The list's rows are saved
        // first and put back afterwards, so the test's own rows survive the call.
        EXPECT_TRUE(ValidateEventFile(path)) << path.toStdString();
        QTemporaryDir dataDir;
        EXPECT_TRUE(QFile::copy(path, dataDir.filePath(EventFileName)));
        const QStringList kept = LinesOf(events());
        state().inForce.DataDir = dataDir.path() + "/";
        state().events.load(EventFilePath(state().inForce.DataDir));
        const QStringList read = LinesOf(events());
        ReplaceLines(events(), kept);
        return read;
    }

    QTemporaryDir stateDir;
};

// The fake clock reads 16 December 2026, 09:41:20, and that time names the file. The size of 3
// times 52 bytes is what the event file format gives for two rows. Group and other users must have
// no read bit, and the folder must hold the one file only.
TEST_F(RescueFileTest, WritesTheRowsAsAnEventFileNamedAfterTheClockInAFolderItMakes) {
    const QString path = state().events.rescue(folder());
    EXPECT_EQ(path, inFolder("Quelbin-2026-12-16-094120.Ric"));
    EXPECT_EQ(ReadBytes(path).value_or(QByteArray()).size(), 3 * 52);
    EXPECT_EQ(linesOf(path), QStringList({Anna, Dora}));
    // The user's own events: only the user reads the file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
    EXPECT_EQ(EntriesOf(folder()), QStringList{"Quelbin-2026-12-16-094120.Ric"});
}

// When the plain name and the -2 name are both taken, rescue uses -3, and both existing files keep
// their bytes.
TEST_F(RescueFileTest, NeverReplacesAFileThatIsThereAlready) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    WriteBytes(inFolder("Quelbin-2026-12-16-094120.Ric"), "kept");
    WriteBytes(inFolder("Quelbin-2026-12-16-094120-2.Ric"), "kept too");

    const QString path = state().events.rescue(folder());

    EXPECT_EQ(path, inFolder("Quelbin-2026-12-16-094120-3.Ric"));
    EXPECT_EQ(linesOf(path), QStringList({Anna, Dora}));
    EXPECT_EQ(ReadBytes(inFolder("Quelbin-2026-12-16-094120.Ric")), QByteArray("kept"));
    EXPECT_EQ(ReadBytes(inFolder("Quelbin-2026-12-16-094120-2.Ric")), QByteArray("kept too"));
}

// Sets the process's file-creation mask for the lifetime of the object.
class ScopedUmask {
public:
    // umask returns the mask it replaces; that mask is kept here and put back by the destructor.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    // Copying is deleted so the old mask is restored only once.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// Three nested folders are made where none existed. Under a mask of 022 and again under 002, each
// folder must end up with mode 700.
TEST_F(RescueFileTest, EveryFolderItMakesIsForTheUserAloneWhateverTheUmask) {
    const QString base = stateDir.path();
    const QStringList made = {base + "/state", base + "/state/deeper",
                              base + "/state/deeper/quelbin"};
    for (const mode_t mask : {mode_t{022}, mode_t{002}}) {
        SCOPED_TRACE(QStringLiteral("umask %1").arg(mask, 3, 8, QLatin1Char('0')).toStdString());
        // Removes the whole chain, so the second mask has to make the folders anew instead of
        // finding them already there.
        QDir(made.first()).removeRecursively();
        const ScopedUmask permissive(mask);
        state().events.rescue(made.last());
        for (const QString& folder : made) {
            SCOPED_TRACE(folder.toStdString());
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
            EXPECT_EQ(QString::number(status.st_mode & 0777, 8), QStringLiteral("700"));
        }
    }
}

// The message of the InOutError that writing a rescue file throws; nullopt when none.
std::optional<QString> RescueFailure(AppState& state, const QString& folder) {
    try {
        state.events.rescue(folder);
    } catch (const platform::InOutError& error) {
        return error.message();
    }
    return std::nullopt;
}

// Each case places one obstacle in an emptied state folder and checks the message that is thrown.
// Afterwards the rescue folder, if it exists at all, must be empty, so no partial file is left.
TEST_F(RescueFileTest, AFailureThrowsWhyAndLeavesNoPartOfTheFile) {
    struct FailureCase {
        const char* label;
        std::function<std::optional<QString>()> attempt;
        QString message;
    };
    const std::vector<FailureCase> cases = {
        {"a file where the folder should be",
         [this] {
             WriteBytes(folder(), "not a folder");
             return RescueFailure(state(), folder());
         },
         "File not found"},
        {"a file where a folder above it should be",
         [this] {
             WriteBytes(stateDir.path() + "/above", "not a folder");
             return RescueFailure(state(), stateDir.path() + "/above/quelbin");
         },
         "File not found"},
        {"links that lead round in a circle where a folder above it should be",
         [this] {
             // A link that points to itself, so following it never reaches a folder.
             const QByteArray loop = QFile::encodeName(stateDir.path() + "/loop");
             EXPECT_EQ(::symlink("loop", loop.constData()), 0);
             return RescueFailure(state(), stateDir.path() + "/loop/quelbin");
         },
         "File not found"},
        {"a folder the user may not write",
         [this] {
             EXPECT_TRUE(QDir().mkpath(folder()));
             faults::SetWritable(folder(), false);
             const faults::RootObeysPermissionBits asAnyUser;
             const std::optional<QString> message = RescueFailure(state(), folder());
             faults::SetWritable(folder(), true);
             return message;
         },
         "File access denied"},
        {"a full disk: the file is made, the rows do not fit",
         [this] {
             // A 60-byte limit lets the file be created but cannot hold the two rows, which need 3
             // times 52 bytes.
             const faults::FileSizeLimit limit(60);
             return RescueFailure(state(), folder());
         },
         "Disk full"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes whatever the previous case left, including the rescue folder itself, and makes
        // the state folder again.
        QDir(stateDir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(stateDir.path()));
        EXPECT_EQ(c.attempt(), std::optional(c.message));
        if (QFileInfo(folder()).isDir()) {
            EXPECT_EQ(EntriesOf(folder()), QStringList());
        }
    }
}

// 31 April cannot be written as a date, so rescue throws ConvertError before it makes even the
// folder.
TEST_F(RescueFileTest, ARowWhoseDateCannotBeWrittenMakesNoFile) {
    events().add(MakeEvent("Ugo", "31/04/26", "Compleanno"));
    EXPECT_THROW(state().events.rescue(folder()), platform::ConvertError);
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

} // namespace
