/*
 * Tests reading and writing settings files through ReadSetting and WriteSetting. Both take a
 * ProfileService over a fake settings folder, a file name, a key and a section, and writes also
 * take a value. Reads return the empty text for anything absent and match section and key in any
 * letter case. Writes keep all other lines byte for byte, add .ini to names that lack it, and any
 * value reads back whole. A failed write, whether from a size limit, an unusable folder or a line
 * break in the value, throws SettingsWriteError naming the file and leaves the old file untouched.
 * IsTrueText and BoolText define how flags are spelled.
 */
#include "core/SettingsStore.h"
#include "support/FileBytes.h"

#include "platform/Errors.h"
#include "platform/ProfileService.h"
#include "support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <optional>

using platform::ProfileService;
using platform::SettingsWriteError;

namespace {

// This name already holds .Ini, so the name rule keeps it as given.
const QString SettingsFile = QStringLiteral("Quelbin.Ini");

// The message of the SettingsWriteError that `action` throws; nullopt when it throws none.
template <typename Action> std::optional<QString> WriteErrorMessage(Action action) {
    try {
        action();
    } catch (const SettingsWriteError& error) {
        return error.message();
    }
    return std::nullopt;
}

// Makes every file write of this process stop at `bytes`, as a full disk would; root is bound
// by the limit too. SIGXFSZ is ignored meanwhile so the failing write reports EFBIG instead of
// ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // If the current limit cannot be read, nothing is changed and active() stays false.
        if (getrlimit(RLIMIT_FSIZE, &saved_) != 0)
            return;
        // The signal is ignored before the limit is lowered, so a write that crosses the limit
        // cannot end the test run.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered and the hard limit is kept, which lets the destructor
        // raise the soft limit back again.
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        // Each step is undone only if it was done: the limit when setrlimit succeeded, and the
        // handler when signal did not return SIG_ERR.
        if (active_)
            setrlimit(RLIMIT_FSIZE, &saved_);
        if (previousHandler_ != SIG_ERR)
            std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Tests assert this, so a limit that could not be set is not mistaken for a write that was
    // allowed.
    bool active() const { return active_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_ERR;
    bool active_ = false;
};

class SettingsStoreTest : public ::testing::Test {
protected:
    // If the temporary folder could not be made, every case would fail as a write error.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    QString pathOf(const QString& fileName) const { return temp.path() + u'/' + fileName; }
    QString settingsPath() const { return pathOf(SettingsFile); }

    QTemporaryDir temp;
    // Members are built in declaration order: the folder needs temp's path, and the profile needs
    // the folder.
    fakes::SettingsFolder folder{temp.path()};
    ProfileService profile{folder};
};

// A missing file, section, key or value each reads as the empty text; only a key that has a value
// yields that value.
TEST_F(SettingsStoreTest, ReadsTheEmptyTextForAnythingMissing) {
    struct MissingCase {
        const char* what;
        std::optional<QByteArray> content;
        QString expected;
    };
    const MissingCase cases[] = {
        {"no file", std::nullopt, ""},
        {"no section", "[Informazioni]\nAutore=x\n", ""},
        {"no key", "[setup]\nmessages=True\n", ""},
        {"empty value", "[setup]\ndayBefore=\n", ""},
        {"the key present", "[setup]\ndayBefore=7\n", "7"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own content, or from no file at all.
        QFile::remove(settingsPath());
        if (c.content)
            WriteBytes(settingsPath(), *c.content);
        EXPECT_EQ(ReadSetting(profile, SettingsFile, "dayBefore", "setup"), c.expected);
    }
}

// Section and key are both matched regardless of letter case, whichever side is in capitals.
TEST_F(SettingsStoreTest, FindsSectionAndKeyInAnyLetterCase) {
    WriteBytes(settingsPath(), "[SETUP]\nStartMurphy=True\n[informazioni]\nAUTORE=me\n");
    EXPECT_EQ(ReadSetting(profile, SettingsFile, "startMurphy", "setup"), "True");
    EXPECT_EQ(ReadSetting(profile, SettingsFile, "Autore", "Informazioni"), "me");
}

// A key written with the empty text stays in the file as key= with nothing after it, even after it
// has held a value; it is not removed.
TEST_F(SettingsStoreTest, WritingTheEmptyTextLeavesTheKeyWithNothingAfterTheEquals) {
    WriteSetting(profile, SettingsFile, "lastDay", "setup", "");
    EXPECT_EQ(ReadBytes(settingsPath()), std::optional(QByteArray("[setup]\nlastDay=\n")));
    WriteSetting(profile, SettingsFile, "lastDay", "setup", "03/04/26");
    WriteSetting(profile, SettingsFile, "lastDay", "setup", "");
    EXPECT_EQ(ReadBytes(settingsPath()), std::optional(QByteArray("[setup]\nlastDay=\n")));
    EXPECT_EQ(ReadSetting(profile, SettingsFile, "lastDay", "setup"), "");
}

TEST_F(SettingsStoreTest, AppendsDotIniOnlyToNamesWithoutIt) {
    struct NameCase {
        QString given;
        QString written;
    };
    const NameCase cases[] = {
        {"Quelbin.Ini", "Quelbin.Ini"}, {"prefs", "prefs.ini"},
        {"old.INI.bak", "old.INI.bak"}, {"x.iNi", "x.iNi"},
        {"Quelbin", "Quelbin.ini"},     {"notini", "notini.ini"},
        {"my.in", "my.in.ini"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        // Each case gets a folder of its own, so the listing shows only the one file that its name
        // produced.
        QTemporaryDir own;
        ASSERT_TRUE(own.isValid());
        fakes::SettingsFolder ownFolder(own.path());
        const ProfileService ownProfile(ownFolder);
        WriteSetting(ownProfile, c.given, "messages", "setup", "True");
        EXPECT_EQ(EntriesOf(own.path()), QStringList{c.written});
        EXPECT_EQ(ReadSetting(ownProfile, c.given, "messages", "setup"), "True");
    }
}

// Values from 1023 characters to beyond 64 KiB come back whole, including a character of two
// UTF-16 units that straddles position 1023. This holds whether the file was written by hand or by
// WriteSetting.
TEST_F(SettingsStoreTest, ReadsValuesOfAnyLengthWhole) {
    struct LengthCase {
        const char* what;
        QString value;
    };
    QString letters;
    // 70000 letters running a to z over and over, which is more than 64 KiB even as UTF-8.
    for (int index = 0; index < 70000; ++index)
        letters += QChar(u'a' + index % 26);
    const LengthCase cases[] = {
        {"1023 characters", letters.left(1023)},
        {"1024 characters", letters.left(1024)},
        {"a folder path of 1500 characters", u'/' + letters.left(1498) + u'/'},
        {"a character of two UTF-16 units across 1023",
         letters.left(1022) + QString::fromUtf8("\xF0\x9F\x8E\x82") + letters.left(10)},
        {"longer than any buffer of 64 KiB", letters},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(settingsPath(), "[setup]\npath=" + c.value.toUtf8() + "\n");
        EXPECT_EQ(ReadSetting(profile, SettingsFile, "path", "setup"), c.value);
        WriteSetting(profile, SettingsFile, "path", "setup", c.value);
        EXPECT_EQ(ReadSetting(profile, SettingsFile, "path", "setup"), c.value);
    }
}

// The second write replaces the value in place, leaving a single line in the file and no other
// entry in the folder.
TEST_F(SettingsStoreTest, TheSecondOfTwoWritesWins) {
    WriteSetting(profile, SettingsFile, "dayBefore", "setup", "4");
    WriteSetting(profile, SettingsFile, "dayBefore", "setup", "9");
    EXPECT_EQ(ReadSetting(profile, SettingsFile, "dayBefore", "setup"), "9");
    EXPECT_EQ(ReadBytes(settingsPath()), std::optional(QByteArray("[setup]\ndayBefore=9\n")));
    EXPECT_EQ(EntriesOf(temp.path()), QStringList{SettingsFile});
}

// Leading and trailing blanks, equals signs, semicolons, hashes and bracketed text all survive the
// round trip. The value is therefore taken as it is, and is neither trimmed nor read as a comment
// or a section.
TEST_F(SettingsStoreTest, ReadsBackValuesExactlyAsWritten) {
    const QString values[] = {
        " C:\\dati\\",   "trailing  ", "  both  ", "a=b=c",       "x;y",
        "; all comment", "# all hash", "[setup]",  "Autore 12ch", QString::fromUtf8("citt\xC3\xA0"),
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        WriteSetting(profile, SettingsFile, "path", "setup", value);
        EXPECT_EQ(ReadSetting(profile, SettingsFile, "path", "setup"), value);
    }
}

// The file has CRLF endings, comments, blanks around =, a blank line and a line without =. A
// changed key keeps the place of its line. A new key is inserted in its existing section right
// after that section's last non-blank line, using the file's CRLF ending.
TEST_F(SettingsStoreTest, KeepsUnknownLinesAndCommentsByteForByte) {
    const QByteArray before = "; written by hand\r\n"
                              "[setup]\r\n"
                              "path=C:\\dati\\\r\n"
                              "# old: dayBefore=3\r\n"
                              "colour = blue \r\n"
                              "\r\n"
                              "[Informazioni]\r\n"
                              "Autore=someone     \r\n"
                              "Programma=Quelbin 2.36.0\r\n"
                              "free text without equals\r\n";
    WriteBytes(settingsPath(), before);
    WriteSetting(profile, SettingsFile, "Programma", "Informazioni", "Quelbin 2.37.0");
    WriteSetting(profile, SettingsFile, "dayBefore", "setup", "5");

    QByteArray expected = before;
    expected.replace("Quelbin 2.36.0", "Quelbin 2.37.0");
    expected.replace("colour = blue \r\n", "colour = blue \r\ndayBefore=5\r\n");
    EXPECT_EQ(ReadBytes(settingsPath()), std::optional(expected));
}

TEST_F(SettingsStoreTest, ARefusedWriteThrowsAndLeavesTheOldFileAsItWas) {
    const QByteArray before = "[setup]\nmessages=False\n";
    WriteBytes(settingsPath(), before);
    std::optional<QString> message;
    {
        // The new file would be far larger than the limit, so writing it fails part way.
        const FileSizeLimit fullDisk(static_cast<rlim_t>(before.size() + 8));
        ASSERT_TRUE(fullDisk.active());
        message = WriteErrorMessage(
            [&] { WriteSetting(profile, SettingsFile, "path", "setup", QString(4000, u'p')); });
    }
    // Once the limit is lifted, the file still holds its old bytes and the folder holds nothing
    // else, so a failed write leaves neither a half-written file nor any leftover beside it.
    EXPECT_EQ(message, std::optional<QString>("Unable to write to Quelbin.Ini"));
    EXPECT_EQ(ReadBytes(settingsPath()), std::optional(before));
    EXPECT_EQ(EntriesOf(temp.path()), QStringList{SettingsFile});
}

TEST_F(SettingsStoreTest, ARefusedWriteNamesTheFileAfterTheNameRule) {
    const QString regularFile = pathOf("plain");
    WriteBytes(regularFile, "x");
    // This folder lies under a regular file, so nothing can ever be made there.
    fakes::SettingsFolder unusable(regularFile + QStringLiteral("/quelbin"));
    const ProfileService unusableProfile(unusable);
    struct MessageCase {
        QString given;
        QString message;
    };
    // The message names the file as the name rule makes it, so prefs appears as prefs.ini.
    const MessageCase cases[] = {
        {"Quelbin.Ini", "Unable to write to Quelbin.Ini"},
        {"prefs", "Unable to write to prefs.ini"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(WriteErrorMessage(
                      [&] { WriteSetting(unusableProfile, c.given, "messages", "setup", "True"); }),
                  std::optional(c.message));
    }
}

// Each value holding a CR or an LF, one of which would inject a whole [setup] line, is refused.
// When no file exists, none is created; when one exists, it keeps its bytes.
TEST_F(SettingsStoreTest, AValueWithALineBreakIsRefusedAndNothingIsWritten) {
    const QString values[] = {"a\nb", "a\r\nb", "a\r", "True\n[setup]\nmessages=False"};
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        QFile::remove(settingsPath());
        EXPECT_EQ(WriteErrorMessage(
                      [&] { WriteSetting(profile, SettingsFile, "messages", "setup", value); }),
                  std::optional<QString>("Unable to write to Quelbin.Ini"));
        EXPECT_EQ(ReadBytes(settingsPath()), std::nullopt);

        const QByteArray before = "[setup]\nmessages=True\n";
        WriteBytes(settingsPath(), before);
        EXPECT_THROW(WriteSetting(profile, SettingsFile, "messages", "setup", value),
                     SettingsWriteError);
        EXPECT_EQ(ReadBytes(settingsPath()), std::optional(before));
    }
}

// Only the word true, in any letter case and with nothing around it, counts as true. 1, Yes, T,
// padded forms and longer words do not.
TEST(IsTrueTextTest, AcceptsTrueInAnyLetterCaseOnly) {
    struct TruthCase {
        QString text;
        bool expected;
    };
    const TruthCase cases[] = {
        {"True", true},
        {"true", true},
        {"TRUE", true},
        {"tRuE", true},
        {"1", false},
        {"Yes", false},
        {"T", false},
        {"", false},
        {" TRUE", false},
        {"TRUE ", false},
        {"False", false},
        {"TRUEE", false},
        {QString::fromUtf8("TRU\xC3\x89"), false},
    };
    for (const TruthCase& c : cases) {
        SCOPED_TRACE("\"" + c.text.toStdString() + "\"");
        EXPECT_EQ(IsTrueText(c.text), c.expected);
    }
}

// BoolText writes True and False, and IsTrueText reads each back as the same flag, so a stored
// flag survives a round trip.
TEST(BoolTextTest, SpellsFlagsAsIsTrueTextReadsThem) {
    EXPECT_EQ(BoolText(true), "True");
    EXPECT_EQ(BoolText(false), "False");
    EXPECT_TRUE(IsTrueText(BoolText(true)));
    EXPECT_FALSE(IsTrueText(BoolText(false)));
}

} // namespace
