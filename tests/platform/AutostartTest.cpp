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
using platform::RemoveAutostartEntry;
using platform::WriteAutostartEntry;

TEST(AutostartTest, TheEntryLiesInTheConfigFolderThatTheXdgRulesName) {
    struct Row {
        const char* xdgConfigHome;
        const char* expected;
    };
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

TEST(AutostartTest, TheEntryRunsTheLauncherAtLogin) {
    const QString text = QString::fromUtf8(AutostartEntryText());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=quelbin-start\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nX-GNOME-Autostart-enabled=true\n")));
}

class AutostartFileTest : public ::testing::Test {
protected:
    QString pathOf(const QString& relative) const { return folder.path() + u'/' + relative; }
    QTemporaryDir folder;
};

TEST_F(AutostartFileTest, WritingCreatesTheMissingFoldersAndReplacesAnOlderEntryWhole) {
    const QString entry = pathOf(QStringLiteral("config/autostart/quelbin.desktop"));
    WriteAutostartEntry(entry);
    EXPECT_EQ(ReadBytes(entry), AutostartEntryText());

    WriteBytes(entry, QByteArray(4096, 'x'));
    WriteAutostartEntry(entry);
    EXPECT_EQ(ReadBytes(entry), AutostartEntryText());
    EXPECT_EQ(EntriesOf(pathOf(QStringLiteral("config/autostart"))),
              QStringList{QStringLiteral("quelbin.desktop")})
        << "no temporary file is left beside the entry";
}

TEST_F(AutostartFileTest, AnEntryThatIsALinkStaysOneAndTheFileItLeadsToGetsTheContent) {
    ASSERT_TRUE(QDir().mkpath(pathOf(QStringLiteral("autostart"))));
    const QString target = pathOf(QStringLiteral("mine.desktop"));
    const QString entry = pathOf(QStringLiteral("autostart/quelbin.desktop"));
    ASSERT_TRUE(QFile::link(target, entry));

    WriteAutostartEntry(entry);
    EXPECT_TRUE(QFileInfo(entry).isSymLink());
    EXPECT_EQ(ReadBytes(target), AutostartEntryText());

    // Removing takes the link away, never the user's own file behind it.
    EXPECT_TRUE(RemoveAutostartEntry(entry));
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(AutostartFileTest, RemovingSaysWhetherThereWasAnEntry) {
    const QString entry = pathOf(QStringLiteral("autostart/quelbin.desktop"));
    EXPECT_FALSE(RemoveAutostartEntry(entry));
    WriteAutostartEntry(entry);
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
    try {
        WriteAutostartEntry(entry);
        FAIL() << "the entry was written";
    } catch (const AutostartError& error) {
        const QString message = QString::fromStdString(error.what());
        EXPECT_TRUE(message.contains(pathOf(QStringLiteral("autostart")))) << error.what();
        EXPECT_FALSE(message.contains(u'\n')) << error.what();
    }
}

TEST_F(AutostartFileTest, AWriteProtectedFolderRefusesTheEntry) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores file permissions; the ordinary-user end-to-end test "
                        "covers this";
    const QString autostart = pathOf(QStringLiteral("autostart"));
    ASSERT_TRUE(QDir().mkpath(autostart));
    const QString entry = autostart + QStringLiteral("/quelbin.desktop");
    WriteAutostartEntry(entry);
    ASSERT_TRUE(QFile::setPermissions(autostart, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_THROW(RemoveAutostartEntry(entry), AutostartError);
    EXPECT_THROW(WriteAutostartEntry(entry), AutostartError);
    EXPECT_TRUE(
        QFile::setPermissions(autostart, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace
