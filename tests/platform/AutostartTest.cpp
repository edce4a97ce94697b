/*
 * Checks the autostart entry helpers: where the entry file goes according to XDG_CONFIG_HOME and
 * the home folder, what text it holds, how the launcher path is quoted for its Exec line, and how
 * the launcher beside the program is found. The file tests write and remove real entries inside a
 * temporary folder that the fixture makes fresh for each test. The pure functions are driven by
 * tables of rows, and SCOPED_TRACE names the row that fails.
 */
#include "platform/Autostart.h"

#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using platform::AutostartEntryPath;
using platform::AutostartEntryText;
using platform::AutostartError;
using platform::DesktopExecArgument;
using platform::LauncherBeside;
using platform::RemoveAutostartEntry;
using platform::WriteAutostartEntry;

TEST(AutostartTest, TheEntryLiesInTheConfigFolderThatTheXdgRulesName) {
    struct Row {
        const char* xdgConfigHome;
        const char* expected;
    };
    // An absolute value is used, with a trailing slash dropped. An empty or relative value is
    // ignored, as the XDG Base Directory rules say, and the path falls back to the home folder
    // plus /.config.
    const Row rows[] = {
        {"/srv/cfg", "/srv/cfg/autostart/quelbin.desktop"},
        {"/srv/cfg/", "/srv/cfg/autostart/quelbin.desktop"},
        {"", "/home/anna/.config/autostart/quelbin.desktop"},
        {"cfg", "/home/anna/.config/autostart/quelbin.desktop"},
        {"./cfg", "/home/anna/.config/autostart/quelbin.desktop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xdgConfigHome);
        EXPECT_EQ(
            AutostartEntryPath(QString::fromUtf8(row.xdgConfigHome), QStringLiteral("/home/anna")),
            QString::fromUtf8(row.expected));
    }
}

// The space in the path forces the Exec value to be quoted, which the entry-text test relies on.
const QString Launcher = QStringLiteral("/opt/Programmi miei/bin/quelbin-start");

TEST(AutostartTest, TheEntryRunsTheLauncherAtLogin) {
    const QString text = QString::fromUtf8(AutostartEntryText(Launcher));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/Programmi miei/bin/quelbin-start\"\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-GNOME-Autostart-enabled=true\n")));
}

TEST(AutostartTest, AnExecArgumentIsQuotedAndEscapedAsDesktopEntriesWantIt) {
    struct Row {
        const char* argument;
        const char* written;
    };
    const Row rows[] = {
        {"/usr/local/bin/quelbin-start", "/usr/local/bin/quelbin-start"},
        {"quelbin-start", "quelbin-start"},
        {"/home/anna/Programmi miei/bin/quelbin-start",
         R"("/home/anna/Programmi miei/bin/quelbin-start")"},
        {"/opt/100%/bin/q", "/opt/100%%/bin/q"},
        {"/opt/a$b/q", R"("/opt/a\\$b/q")"},
        {R"(/opt/"x"/q)", R"("/opt/\\"x\\"/q")"},
        {R"(/opt/back\slash/q)", R"("/opt/back\\\\slash/q")"},
        {"/opt/it's/q", R"("/opt/it's/q")"},
        {"/opt/tab\there/q", R"("/opt/tab\there/q")"},
        {"/opt/(x)/q", R"("/opt/(x)/q")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(row.argument)),
                  QString::fromUtf8(row.written));
    }
}

TEST(AutostartTest, TheLauncherBesideTheProgramIsNamedByItsFullPath) {
    QTemporaryDir folder;
    // With no launcher file in the folder, only the bare name comes back, so it is left to be
    // found by name.
    EXPECT_EQ(LauncherBeside(folder.path()), "quelbin-start") << "no launcher there";
    const QString launcher = folder.filePath(QStringLiteral("quelbin-start"));
    WriteBytes(launcher, "#!/bin/sh\n");
    // A file that exists but cannot be executed does not count as the launcher.
    EXPECT_EQ(LauncherBeside(folder.path()), "quelbin-start") << "not executable";
    ASSERT_TRUE(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(LauncherBeside(folder.path()), launcher);
    // An empty folder path also yields the bare name rather than a relative path.
    EXPECT_EQ(LauncherBeside(QString()), "quelbin-start");
}

// Each test gets its own temporary folder, and pathOf joins a relative path onto it.
class AutostartFileTest : public ::testing::Test {
protected:
    QString pathOf(const QString& relative) const { return folder.path() + u'/' + relative; }
    QTemporaryDir folder;
};

TEST_F(AutostartFileTest, WritingCreatesTheMissingFoldersAndReplacesAnOlderEntryWhole) {
    const QString entry = pathOf(QStringLiteral("config/autostart/quelbin.desktop"));
    // Neither config nor config/autostart exists yet, so writing must create both.
    WriteAutostartEntry(entry, Launcher);
    EXPECT_EQ(ReadBytes(entry), AutostartEntryText(Launcher));

    // An older and much longer entry is put in place. Comparing the whole bytes afterwards shows
    // that no tail of it survives the rewrite.
    WriteBytes(entry, QByteArray(4096, 'x'));
    WriteAutostartEntry(entry, Launcher);
    EXPECT_EQ(ReadBytes(entry), AutostartEntryText(Launcher));
    EXPECT_EQ(EntriesOf(pathOf(QStringLiteral("config/autostart"))),
              QStringList{QStringLiteral("quelbin.desktop")})
        << "no temporary file is left beside the entry";
}

TEST_F(AutostartFileTest, AnEntryThatIsALinkStaysOneAndTheFileItLeadsToGetsTheContent) {
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("autostart"))));
    const QString target = pathOf(QStringLiteral("mine.desktop"));
    const QString entry = pathOf(QStringLiteral("autostart/quelbin.desktop"));
    // QFile::link(target, entry) makes entry a link to a file that does not exist yet.
    ASSERT_TRUE(QFile::link(target, entry));

    // The write goes through the link: the link stays and its target receives the text.
    WriteAutostartEntry(entry, Launcher);
    EXPECT_TRUE(QFileInfo(entry).isSymLink());
    EXPECT_EQ(ReadBytes(target), AutostartEntryText(Launcher));

    // Removing takes the link away, never the user's own file behind it.
    EXPECT_TRUE(RemoveAutostartEntry(entry));
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(AutostartFileTest, RemovingSaysWhetherThereWasAnEntry) {
    const QString entry = pathOf(QStringLiteral("autostart/quelbin.desktop"));
    // A missing entry yields false instead of an exception.
    EXPECT_FALSE(RemoveAutostartEntry(entry));
    WriteAutostartEntry(entry, Launcher);
    EXPECT_TRUE(RemoveAutostartEntry(entry));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(RemoveAutostartEntry(entry));

    // A link whose file is gone is still an entry the desktop tries to read.
    ASSERT_TRUE(QFile::link(pathOf(QStringLiteral("gone.desktop")), entry));
    EXPECT_TRUE(RemoveAutostartEntry(entry));
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
}

TEST_F(AutostartFileTest, AFolderThatCannotBeMadeIsReportedWithItsPath) {
    // A file where the autostart folder belongs: no user, not even root, can make it.
    WriteBytes(pathOf(QStringLiteral("autostart")), "not a folder");
    const QString entry = pathOf(QStringLiteral("autostart/quelbin.desktop"));
    // The message must name the blocked folder and fit on one line.
    try {
        WriteAutostartEntry(entry, Launcher);
        FAIL() << "the entry was written";
    } catch (const AutostartError& error) {
        const QString message = QString::fromStdString(error.what());
        EXPECT_TRUE(message.contains(pathOf(QStringLiteral("autostart")))) << error.what();
        EXPECT_FALSE(message.contains(u'\n')) << error.what();
    }
}

TEST_F(AutostartFileTest, AWriteProtectedFolderRefusesTheEntry) {
    // Root bypasses the folder's permissions, so the refusal could not be observed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores file permissions; the ordinary-user end-to-end test "
                        "covers this";
    const QString autostart = pathOf(QStringLiteral("autostart"));
    ASSERT_TRUE(QDir().mkpath(autostart));
    const QString entry = autostart + QStringLiteral("/quelbin.desktop");
    WriteAutostartEntry(entry, Launcher);
    // With read and execute only, files inside the folder can be neither created nor deleted, so
    // both removing and writing must throw.
    ASSERT_TRUE(QFile::setPermissions(autostart, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_THROW(RemoveAutostartEntry(entry), AutostartError);
    EXPECT_THROW(WriteAutostartEntry(entry, Launcher), AutostartError);
    // Write permission is restored so that QTemporaryDir can delete the folder afterwards.
    EXPECT_TRUE(
        QFile::setPermissions(autostart, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace
