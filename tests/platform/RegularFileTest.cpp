/*
 * Checks that OpenRegularFile refuses every kind of entry in AllNonRegularFiles with a fixed
 * errno: EISDIR for a folder and ENXIO for the rest. It also checks that a regular file, opened
 * directly or through a symbolic link, gives a blocking, close-on-exec descriptor with the
 * requested access mode. A missing file must surface the open's own ENOENT as a plain
 * FileSystemError, not as NotRegularFileError. ProfileService is then run over the same entries
 * placed at the settings file's name: reading yields the fallback, writing is refused, and the
 * entry's type stays the same.
 */
#include "platform/PosixFile.h"
#include "platform/ProfileService.h"

#include "support/Fakes.h"
#include "support/NonRegularFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ProfileService;

namespace {

// ---- OpenRegularFile --------------------------------------------------------------------

class OpenRegularFileRefuses : public NonRegularFileTest {};

// Each refusal is told by its error: a folder is one, the rest cannot be read as a file.
TEST_P(OpenRegularFileRefuses, WhatIsNoRegularFileAtOnce) {
    // Both access modes must get the same refusal, so each one is traced on its own.
    for (const int access : {O_RDONLY, O_RDWR}) {
        SCOPED_TRACE(access == O_RDONLY ? "read only" : "read and write");
        // The open runs through OutcomeWithin and its result is compared with a string, so an
        // empty optional from it can never match and fails the check.
        const std::optional<std::string> outcome = OutcomeWithin([&] {
            try {
                platform::OpenRegularFile(QFile::encodeName(oddFile()), access);
                return std::string("opened");
            } catch (const platform::FileSystemError& error) {
                return "refused: " + std::string(std::strerror(error.error()));
            }
        });
        // For example, a fifo expects "refused: " followed by the text of strerror(ENXIO), and a
        // folder expects the text of EISDIR.
        const int expected = GetParam() == NonRegularFile::Folder ? EISDIR : ENXIO;
        EXPECT_EQ(outcome, "refused: " + std::string(std::strerror(expected)));
    }
    // The entry must still not be regular after both attempts, so the refusals came from the odd
    // entry itself.
    EXPECT_NE(FileTypeAt(oddFile()), S_IFREG);
}

INSTANTIATE_TEST_SUITE_P(Each, OpenRegularFileRefuses, testing::ValuesIn(AllNonRegularFiles),
                         NonRegularFileCaseName);

struct RegularCase {
    const char* what;
    bool throughLink;
    int access;
};

// What the readers rely on once the file is accepted: the whole content, and a descriptor
// that waits for its data again, as one opened the ordinary way.
TEST(OpenRegularFile, OpensARegularFileDirectlyOrThroughALinkForBlockingReads) {
    const RegularCase cases[] = {
        {"the file, read only", false, O_RDONLY},
        {"the file, read and write", false, O_RDWR},
        {"a link to the file, read only", true, O_RDONLY},
        {"a link to the file, read and write", true, O_RDWR},
    };
    for (const RegularCase& each : cases) {
        SCOPED_TRACE(each.what);
        // Each case gets its own folder, so the file and link of one case cannot be met by the
        // next.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("file"));
        QFile writer(file);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write("content\n");
        writer.close();
        QString opened = file;
        if (each.throughLink) {
            opened = folder.filePath(QStringLiteral("link"));
            // QFile::link makes a symbolic link here, and OpenRegularFile has to follow it to the
            // regular target.
            ASSERT_TRUE(QFile::link(file, opened));
        }
        const platform::Descriptor descriptor =
            platform::OpenRegularFile(QFile::encodeName(opened), each.access);
        // The status flags must show a blocking descriptor (no O_NONBLOCK) with exactly the
        // requested access, and the descriptor flags must carry FD_CLOEXEC.
        const int flags = ::fcntl(descriptor.get(), F_GETFL);
        EXPECT_EQ(flags & O_NONBLOCK, 0);
        EXPECT_EQ(flags & O_ACCMODE, each.access);
        EXPECT_NE(::fcntl(descriptor.get(), F_GETFD) & FD_CLOEXEC, 0);
        // ReadWhole must return all eight bytes written above.
        EXPECT_EQ(platform::ReadWhole(descriptor), QByteArray("content\n"));
    }
}

TEST(OpenRegularFile, NamesTheOpensOwnErrorForAMissingFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // NotRegularFileError is caught ahead of FileSystemError, so a missing file reported as
    // non-regular fails instead of reaching the general handler.
    try {
        platform::OpenRegularFile(QFile::encodeName(folder.filePath(QStringLiteral("none"))));
        FAIL() << "a missing file opened";
    } catch (const platform::NotRegularFileError&) {
        FAIL() << "a missing file counted as no regular file";
    } catch (const platform::FileSystemError& error) {
        EXPECT_EQ(error.error(), ENOENT);
    }
}

// ---- the settings file ------------------------------------------------------------------

class SettingsFileIsNotRegular : public NonRegularFileTest {
protected:
    // Naming the odd entry after the settings file puts it where ProfileService opens that file.
    QString oddFileName() const override { return QStringLiteral("Quelbin.Ini"); }
};

// Read as a file that cannot be read, and left in place by a save: the save is refused, so
// the user hears of it rather than finding their pipe or device turned into a file.
TEST_P(SettingsFileIsNotRegular, ReadsAsUnreadableAndIsNeverReplaced) {
    const fakes::SettingsFolder settingsFolder{folder()};
    const ProfileService profile{settingsFolder};
    // The entry's type before the calls, compared once the save has been refused.
    const mode_t before = FileTypeAt(oddFile());
    EXPECT_EQ(OutcomeWithin([&] {
                  return profile
                      .readString(oddFileName(), QStringLiteral("setup"), QStringLiteral("path"),
                                  QStringLiteral("<fallback>"), 1000)
                      .toStdString();
              }),
              "<fallback>");
    // The save must report failure instead of replacing the entry with a regular file.
    EXPECT_EQ(OutcomeWithin([&] {
                  const bool written =
                      profile.writeString(oddFileName(), QStringLiteral("setup"),
                                          QStringLiteral("path"), QStringLiteral("/dati/"));
                  return std::string(written ? "written" : "refused");
              }),
              "refused");
    EXPECT_EQ(FileTypeAt(oddFile()), before);
}

INSTANTIATE_TEST_SUITE_P(Each, SettingsFileIsNotRegular, testing::ValuesIn(AllNonRegularFiles),
                         NonRegularFileCaseName);

} // namespace
