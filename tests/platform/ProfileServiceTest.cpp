/*
 * Exercises ProfileService, which reads and writes key=value strings in sectioned settings files
 * inside a folder named by a SettingsFolder. Each fixture test gets a fresh temporary folder
 * wrapped in a fake SettingsFolder. The tests write raw bytes with WriteBytes, call resolve,
 * readString or writeString, and compare the returned string or the exact file bytes. The cases
 * fix the parsing rules, the byte-preserving rewrite, the refusals that leave a file untouched,
 * and how writes pass through links and stop at protected files. The last tests cover
 * XdgSettingsFolder, which takes its folder from XDG_CONFIG_HOME.
 */
#include "platform/ProfileService.h"
#include "support/FileBytes.h"

#include "support/DiskFaults.h"
#include "support/Fakes.h"
#include "support/SavedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using platform::ProfileService;
using platform::XdgSettingsFolder;

namespace {

// No case stores this value, so getting it back shows that readString found no matching key.
const QString Fallback = QStringLiteral("<fallback>");
// The mixed case is kept as given: resolve and the folder listings expect exactly this spelling on
// disk.
const QString FileName = QStringLiteral("Quelbin.Ini");

// Members are built in declaration order. temp must exist before folder takes its path, and folder
// must exist before profile is built from it.
class ProfileServiceTest : public ::testing::Test {
protected:
    // If the temporary folder could not be made, every path below would point nowhere, so the test
    // stops here.
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }

    // This is the full path of the file that profile reads and writes, used to set up and check
    // its raw bytes.
    QString filePath() const { return temp.path() + u'/' + FileName; }

    QTemporaryDir temp;
    fakes::SettingsFolder folder{temp.path()};
    ProfileService profile{folder};
};

// ---- resolve ---------------------------------------------------------------------------

TEST_F(ProfileServiceTest, ResolvesBareNamesIntoTheSettingsFolderOnly) {
    // A bare name lands in the settings folder. Any name with a slash, whether absolute, nested or
    // starting with "./", comes back unchanged.
    EXPECT_EQ(profile.resolve(FileName), temp.path() + QStringLiteral("/Quelbin.Ini"));
    for (const char* named : {"/etc/other.ini", "sub/other.ini", "./other.ini"}) {
        SCOPED_TRACE(named);
        EXPECT_EQ(profile.resolve(QString::fromUtf8(named)), QString::fromUtf8(named));
    }
}

// ---- readString ------------------------------------------------------------------------

struct ReadCase {
    // what labels the trace, content is the whole file, and expected is Fallback where the key
    // must not be found.
    const char* what;
    QByteArray content;
    const char* section;
    const char* key;
    QString expected;
};

// Each row replaces the whole file. Only the first section with a matching name is searched, so a
// key under a later [setup] gives Fallback. Blanks around a value are trimmed unless one matching
// pair of quotes encloses it. An empty value is not a missing key, and text after a header's ] is
// ignored.
TEST_F(ProfileServiceTest, ReadsTheValueOfTheFirstMatchingKeyInTheFirstMatchingSection) {
    const ReadCase cases[] = {
        {"plain", "[setup]\npath=C:\\dati\\\n", "setup", "path", "C:\\dati\\"},
        {"names in the file in another case", "[Setup]\nMessages=True\n", "setup", "messages",
         "True"},
        {"names asked in another case", "[setup]\nmessages=True\n", "SETUP", "MESSAGES", "True"},
        {"blanks around names", "  [ setup ]  \n \tdayBefore\t =5\n", "setup", "dayBefore", "5"},
        {"blanks around the value are not part of it", "[setup]\nkey = \t spaced out \t\n", "setup",
         "key", "spaced out"},
        {"a value of blanks is empty", "[setup]\nkey=  \t \n", "setup", "key", ""},
        {"quotes keep the blanks inside", "[setup]\nkey = \" both \" \n", "setup", "key", " both "},
        {"single quotes too", "[setup]\nkey='\tx'\n", "setup", "key", "\tx"},
        {"only a matching pair of quotes goes", "[setup]\nkey=\"a'\n", "setup", "key", "\"a'"},
        {"a lone quote stays", "[setup]\nkey=\"\n", "setup", "key", "\""},
        {"quotes inside stay", "[setup]\nkey=a \"b\" c\n", "setup", "key", "a \"b\" c"},
        {"= ; # inside the value", "[setup]\nkey=a=b;c#d\n", "setup", "key", "a=b;c#d"},
        {"CR LF lines", "[setup]\r\nkey=crlf\r\nother=x\r\n", "setup", "key", "crlf"},
        {"last line without line end", "[setup]\nkey=last", "setup", "key", "last"},
        {"empty value is not missing", "[setup]\nkey=\n", "setup", "key", ""},
        {"first of two keys", "[setup]\nkey=first\nKEY=second\n", "setup", "key", "first"},
        {"first of two sections", "[setup]\nkey=one\n[SETUP]\nkey=two\n", "setup", "key", "one"},
        {"only the first of two sections counts", "[setup]\nother=1\n[setup]\nkey=two\n", "setup",
         "key", Fallback},
        {"comments are no keys", "[setup]\n;key=semi\n  #key=hash\nkey=real\n", "setup", "key",
         "real"},
        {"key before any section", "key=outside\n[setup]\n", "setup", "key", Fallback},
        {"key of another section", "[other]\nkey=x\n[setup]\nz=1\n", "setup", "key", Fallback},
        {"missing section", "[other]\nkey=x\n", "setup", "key", Fallback},
        {"key is no prefix", "[setup]\nkeyword=x\n", "setup", "key", Fallback},
        {"line without =", "[setup]\nkey\n", "setup", "key", Fallback},
        {"text after the header", "[setup] ; note\nkey=v\n", "setup", "key", "v"},
        {"byte order mark", "\xEF\xBB\xBF[setup]\nkey=bom\n", "setup", "key", "bom"},
        {"UTF-8 value", "[Informazioni]\nAutore=perch\xC3\xA9 \xE2\x82\xAC\n", "informazioni",
         "autore", QString::fromUtf8("perch\xC3\xA9 \xE2\x82\xAC")},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(filePath(), c.content);
        // A maxChars of 1023 is longer than any value in the table, so no value here is cut.
        EXPECT_EQ(profile.readString(FileName, QString::fromUtf8(c.section),
                                     QString::fromUtf8(c.key), Fallback, 1023),
                  c.expected);
    }
}

// A missing file and a folder standing where the file should be both give Fallback rather than an
// error.
TEST_F(ProfileServiceTest, GivesTheFallbackWhenTheFileIsMissingOrUnreadable) {
    EXPECT_EQ(profile.readString(FileName, "setup", "key", Fallback, 1023), Fallback);
    ASSERT_TRUE(QDir(temp.path()).mkdir(FileName));
    EXPECT_EQ(profile.readString(FileName, "setup", "key", Fallback, 1023), Fallback);
}

// The first maxChars characters are kept. "abcdef" with 3 gives "abc", a value of exactly maxChars
// stays whole, 0 gives an empty string, and 2000 x's with 1023 give 1023 x's.
TEST_F(ProfileServiceTest, CutsTheValueToMaxChars) {
    struct CutCase {
        QString stored;
        int maxChars;
        QString expected;
    };
    const CutCase cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {QString(2000, u'x'), 1023, QString(1023, u'x')},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.stored.left(10).toStdString() + " max " + std::to_string(c.maxChars));
        // Each row writes its own file, so the stored value is the only key in [setup].
        WriteBytes(filePath(), "[setup]\nkey=" + c.stored.toUtf8() + "\n");
        EXPECT_EQ(profile.readString(FileName, "setup", "key", Fallback, c.maxChars), c.expected);
    }
}

// ---- writeString -----------------------------------------------------------------------

struct WriteCase {
    // before holds the file's bytes ahead of the write, where empty means no file at all; after
    // holds the exact bytes expected once the write is done.
    const char* what;
    QByteArray before;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

// On replace, everything up to and including = stays and only the value changes. A new key goes
// right after the section's last key line, ahead of blank and comment lines. A missing section
// goes at the end, after the last line is given its line end. CR LF files stay CR LF and raw bytes
// survive. A value is put in double quotes only when otherwise its outer blanks or an enclosing
// quote pair would be lost on reading.
TEST_F(ProfileServiceTest, ChangesOnlyTheLineOfTheKeyAndKeepsEveryOtherByte) {
    const WriteCase cases[] = {
        {"new file", "", "setup", "key", "v", "[setup]\nkey=v\n"},
        {"replace keeps the spelling and blanks before =", "[Setup]\n  Key = old\nother=1\n",
         "setup", "KEY", "new", "[Setup]\n  Key =new\nother=1\n"},
        {"replace the first of two", "[setup]\nkey=1\nkey=2\n", "setup", "key", "x",
         "[setup]\nkey=x\nkey=2\n"},
        {"append after the section's last key line", "[setup]\na=1\n\n; note\n[other]\nb=2\n",
         "setup", "c", "3", "[setup]\na=1\nc=3\n\n; note\n[other]\nb=2\n"},
        {"append to a section without keys", "[setup]\n[other]\n", "setup", "c", "3",
         "[setup]\nc=3\n[other]\n"},
        {"append to the first of two sections", "[setup]\na=1\n[Setup]\nc=old\n", "setup", "c", "3",
         "[setup]\na=1\nc=3\n[Setup]\nc=old\n"},
        {"new section at the end", "[other]\nb=2\n", "setup", "c", "3",
         "[other]\nb=2\n[setup]\nc=3\n"},
        {"last line without line end", "[other]\nb=2", "setup", "c", "3",
         "[other]\nb=2\n[setup]\nc=3\n"},
        {"CR LF file stays CR LF", "[setup]\r\na=1\r\n", "setup", "b", "2",
         "[setup]\r\na=1\r\nb=2\r\n"},
        {"unknown lines, comments, raw bytes",
         "stray line\n\xFF\xFE raw\n[setup]\n# comment\nkey=old\n  indented = 1 \n\n[x]\nno "
         "equals\n",
         "setup", "key", "new",
         "stray line\n\xFF\xFE raw\n[setup]\n# comment\nkey=new\n  indented = 1 \n\n[x]\nno "
         "equals\n"},
        {"empty value writes key=", "[setup]\nkey=old\n", "setup", "key", "", "[setup]\nkey=\n"},
        {"a value with blanks around is quoted", "", "setup", "key", " v\t",
         "[setup]\nkey=\" v\t\"\n"},
        {"a value in quotes is quoted again", "", "setup", "key", "'v'", "[setup]\nkey=\"'v'\"\n"},
        {"blanks and quotes inside need no quotes", "", "setup", "key", "a \"b\" c",
         "[setup]\nkey=a \"b\" c\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first means rows with empty before start with no file, which is the
        // "new file" case.
        QFile::remove(filePath());
        if (!c.before.isEmpty())
            WriteBytes(filePath(), c.before);
        EXPECT_TRUE(profile.writeString(FileName, QString::fromUtf8(c.section),
                                        QString::fromUtf8(c.key), QString::fromUtf8(c.value)));
        EXPECT_EQ(ReadBytes(filePath()), std::optional(c.after));
    }
}

// A leading U+FEFF in a section or key name belongs to the name and is not stripped as a byte
// order mark. The second write finds and replaces the first one's line, the names without the mark
// are not found, and the file holds the mark's UTF-8 bytes inside the header and the key.
TEST_F(ProfileServiceTest, FindsNamesThatBeginWithUFeffAgain) {
    const QString section = QStringLiteral("\uFEFFsection");
    const QString key = QStringLiteral("\uFEFFkey");
    ASSERT_TRUE(profile.writeString(FileName, section, key, "1"));
    ASSERT_TRUE(profile.writeString(FileName, section, key, "2"));
    EXPECT_EQ(profile.readString(FileName, section, key, Fallback, 10), QStringLiteral("2"));
    EXPECT_EQ(profile.readString(FileName, "section", "key", Fallback, 10), Fallback);
    EXPECT_EQ(ReadBytes(filePath()), std::optional<QByteArray>("[\xEF\xBB\xBFsection]\n"
                                                               "\xEF\xBB\xBFkey=2\n"));
}

// A file whose last line ends in a lone CR, as one cut off after CR LF: the CR ends the line
// as CR LF would, so a value reads the same before and after another key is added.
TEST_F(ProfileServiceTest, ACrAtTheVeryEndEndsTheLastLine) {
    const struct {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"[setup]\na=1\r", "[setup]\na=1\r\nb=2\n"},
        {"[setup]\r\na=1\r", "[setup]\r\na=1\r\nb=2\r\n"},
        {"[setup]\r", "[setup]\r\nb=2\n"},
    };
    // In rows one and three the line with the lone CR gets CR LF while the new line ends in LF. In
    // row two every line is CR LF, and so is the new one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        WriteBytes(filePath(), c.before);
        // The value is read before the write, so the later check compares with whatever the lone
        // CR gave, not with a fixed string.
        const QString before = profile.readString(FileName, "setup", "a", Fallback, 100);
        EXPECT_TRUE(profile.writeString(FileName, "setup", "b", "2"));
        EXPECT_EQ(ReadBytes(filePath()), std::optional(c.after));
        EXPECT_EQ(profile.readString(FileName, "setup", "a", Fallback, 100), before);
        EXPECT_EQ(profile.readString(FileName, "setup", "b", Fallback, 100), QStringLiteral("2"));
    }
    // Outside the loop, a plain read shows the CR is not part of the value: "a=1\r" gives "1".
    WriteBytes(filePath(), "[setup]\na=1\r");
    EXPECT_EQ(profile.readString(FileName, "setup", "a", Fallback, 100), QStringLiteral("1"));
}

// Every value must come back unchanged, so writeString's quoting has to undo exactly what
// readString trims and unquotes. For example, " leading" keeps its blank, "'single'" keeps its
// quotes, and a lone "\"" stays one quote.
TEST_F(ProfileServiceTest, ReadsBackEveryWrittenValueExactly) {
    const QString values[] = {
        "",
        " leading",
        "trailing ",
        "  both  ",
        "\tTab\t",
        "a=b",
        "x ; y",
        "#hash",
        ";semi",
        "[bracket]",
        "\"quoted\"",
        "'single'",
        "\"",
        "\"\"",
        "' x '",
        "\" mixed'",
        " \"",
        QString::fromUtf8("perch\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\x82"),
        QString(1500, u'z'),
        QStringLiteral("\uFEFFstarts with U+FEFF, not a byte order mark here"),
    };
    for (int index = 0; index < std::ssize(values); ++index) {
        // Keys k0, k1 and so on give each value its own line in the one section.
        const QString key = QStringLiteral("k%1").arg(index);
        ASSERT_TRUE(profile.writeString(FileName, "setup", key, values[index]));
    }
    // Read only after all writes, so each later write must have kept the earlier values.
    for (int index = 0; index < std::ssize(values); ++index) {
        SCOPED_TRACE(values[index].left(20).toStdString());
        const QString key = QStringLiteral("k%1").arg(index);
        // 4096 is more than the longest value, 1500 characters, so nothing is cut.
        EXPECT_EQ(profile.readString(FileName, "setup", key, Fallback, 4096), values[index]);
    }
}

// The first write creates both missing levels a and b. After two writes only the settings file is
// in the folder, so nothing the write used along the way is left behind.
TEST_F(ProfileServiceTest, CreatesMissingFoldersAndLeavesNoTemporaryFile) {
    fakes::SettingsFolder nested(temp.path() + QStringLiteral("/a/b"));
    const ProfileService nestedProfile(nested);
    ASSERT_TRUE(nestedProfile.writeString(FileName, "setup", "key", "one"));
    ASSERT_TRUE(nestedProfile.writeString(FileName, "setup", "key", "two"));
    EXPECT_EQ(ReadBytes(nested.path() + QStringLiteral("/Quelbin.Ini")),
              std::optional(QByteArray("[setup]\nkey=two\n")));
    EXPECT_EQ(EntriesOf(nested.path()), QStringList{FileName});
}

// readString takes the file as it is on disk at each call, and a later write starts from those
// bytes. The other program's key=theirs is kept, and other=x goes after it.
TEST_F(ProfileServiceTest, ReadsWhatAnotherProgramWroteSinceTheLastWrite) {
    ASSERT_TRUE(profile.writeString(FileName, "setup", "key", "mine"));
    WriteBytes(filePath(), "[setup]\nkey=theirs\n");
    EXPECT_EQ(profile.readString(FileName, "setup", "key", Fallback, 1023), "theirs");
    ASSERT_TRUE(profile.writeString(FileName, "setup", "other", "x"));
    EXPECT_EQ(ReadBytes(filePath()), std::optional(QByteArray("[setup]\nkey=theirs\nother=x\n")));
}

// Texts that would split a line, close a header early, or read back as another key, a comment or a
// header are refused with false. The existing file keeps every byte, and the profile whose folder
// is missing does not create it.
TEST_F(ProfileServiceTest, RefusesTextsThatWouldNotReadBackAndWritesNothing) {
    struct RefusedCase {
        const char* what;
        QString section;
        QString key;
        QString value;
    };
    const RefusedCase cases[] = {
        {"LF in value", "setup", "key", "a\nb"},
        {"CR in value", "setup", "key", "a\rb"},
        {"CR LF in value", "setup", "key", "a\r\n[evil]"},
        {"LF in key", "setup", "a\nb", "v"},
        {"LF in section", "a\nb", "key", "v"},
        {"] in section", "a]b", "key", "v"},
        {"empty key", "setup", "", "v"},
        {"blank key", "setup", "  ", "v"},
        {"= in key", "setup", "a=b", "v"},
        {"key like a comment", "setup", ";key", "v"},
        {"key like a header", "setup", "[key", "v"},
    };
    // The comment line on top shows that a refusal keeps the whole file, not just the key's line.
    const QByteArray before = "; keep me\n[setup]\nkey=old\n";
    WriteBytes(filePath(), before);
    // This folder does not exist yet, so any folder made before the refusal would show up in the
    // check below.
    fakes::SettingsFolder absent(temp.path() + QStringLiteral("/absent"));
    const ProfileService absentProfile(absent);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(profile.writeString(FileName, c.section, c.key, c.value));
        EXPECT_EQ(ReadBytes(filePath()), std::optional(before));
        EXPECT_FALSE(absentProfile.writeString(FileName, c.section, c.key, c.value));
        EXPECT_FALSE(QFileInfo::exists(absent.path()));
    }
}

// At each place writeString returns false without creating the file, and the plain file used as a
// would-be parent keeps its bytes.
TEST_F(ProfileServiceTest, FailsWhereNoFileCanBeCreated) {
    // Tests run as root, so permissions stop nothing: use places no one can create files in.
    const QString regularFile = temp.path() + QStringLiteral("/plain");
    WriteBytes(regularFile, "not a folder");
    const QString places[] = {
        regularFile + QStringLiteral("/quelbin"), // a folder whose parent is a file
        QStringLiteral("/proc/self"),             // a folder that takes no new files
    };
    for (const QString& place : places) {
        SCOPED_TRACE(place.toStdString());
        fakes::SettingsFolder unusable(place);
        const ProfileService unusableProfile(unusable);
        EXPECT_FALSE(unusableProfile.writeString(FileName, "setup", "key", "v"));
        EXPECT_FALSE(QFileInfo::exists(place + u'/' + FileName));
    }
    EXPECT_EQ(ReadBytes(regularFile), std::optional(QByteArray("not a folder")));
}

TEST_F(ProfileServiceTest, FailsWithoutTouchingAFileItCannotRead) {
    // A folder named like the settings file, with an entry inside, cannot be read as a file. The
    // write must fail and leave the folder and its entry as they were.
    ASSERT_TRUE(QDir(temp.path()).mkpath(FileName + QStringLiteral("/inside")));
    EXPECT_FALSE(profile.writeString(FileName, "setup", "key", "v"));
    EXPECT_TRUE(QFileInfo(filePath()).isDir());
    EXPECT_EQ(EntriesOf(filePath()), QStringList{"inside"});
}

// ---- Files the write must not get past ------------------------------------------------------

// A rewrite in place would be refused: so must the atomic replace be, though the folder would
// let it put a new file in the old one's place.
TEST_F(ProfileServiceTest, AWriteProtectedFileRefusesTheWriteAndStaysAsItWas) {
    const QByteArray before = "[setup]\nkey=old\n";
    struct ProtectionCase {
        const char* what;
        // mode holds the permission bits set with chmod before the write.
        mode_t mode;
        // otherOwner marks the row where the file is also handed to another user id.
        bool otherOwner;
    };
    const ProtectionCase cases[] = {
        {"read-only for everyone", 0444, false},
        {"another user's, writable for its owner alone", 0644, true},
    };
    for (const ProtectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(filePath());
        WriteBytes(filePath(), before);
        const QByteArray native = QFile::encodeName(filePath());
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        // If chown fails, the row cannot be set up: Tell reports why and the row is skipped rather
        // than failed.
        if (c.otherOwner && ::chown(native.constData(), 65534, 65534) != 0) {
            faults::Tell(QStringLiteral("%1: not made here: chown: %2")
                             .arg(c.what, faults::ErrnoText(errno)));
            continue;
        }
        bool written = true;
        {
            // The guard lives in its own block around writeString only, so it has ended before the
            // checks read the file back.
            const faults::RootObeysPermissionBits asAnyUser;
            written = profile.writeString(FileName, "setup", "key", "new");
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadBytes(filePath()), std::optional(before));
        // No second entry is left beside the file, so nothing was created next to it and then left
        // in place.
        EXPECT_EQ(EntriesOf(temp.path()), QStringList{FileName});
    }
}

// When the settings file is a symbolic link, absolute or relative, the write goes to its target.
// The link stays a link to the same place, the target stays a regular file with mode 0640, only
// key's line changes, and neither folder gains an entry.
TEST_F(ProfileServiceTest, ASettingsFileThatIsALinkStaysALinkAndItsTargetIsWritten) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/shared.ini");
    // The relative link goes up from temp into the shared temporary parent and down into
    // elsewhere; both QTemporaryDir objects are made in the same default location.
    const struct {
        const char* what;
        QString linkText;
    } cases[] = {
        {"absolute", target},
        {"relative", "../" + QDir(elsewhere.path()).dirName() + "/shared.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(filePath());
        WriteBytes(target, "; mine\n[setup]\nkey=old\n");
        // A mode other than the default shows whether the target's permissions survive the write.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(c.linkText).constData(),
                            QFile::encodeName(filePath()).constData()),
                  0);
        ASSERT_TRUE(profile.writeString(FileName, "setup", "key", "new"));

        EXPECT_EQ(QFileInfo(filePath()).symLinkTarget(), target);
        // lstat reports the link itself rather than its target, so S_ISLNK shows the link was not
        // replaced by a file.
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(filePath()).constData(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // 07777 keeps the permission and special bits and drops the file type bits.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(ReadBytes(target), std::optional(QByteArray("; mine\n[setup]\nkey=new\n")));
        EXPECT_EQ(profile.readString(FileName, "setup", "key", Fallback, 1023), "new");
        EXPECT_EQ(EntriesOf(temp.path()), QStringList{FileName});
        EXPECT_EQ(EntriesOf(elsewhere.path()), QStringList{"shared.ini"});
    }
}

// ---- XdgSettingsFolder -----------------------------------------------------------------

TEST(XdgSettingsFolderTest, FollowsXdgConfigHomeOrFallsBackToDotConfig) {
    // Restored when the test ends, since the rows change the process environment.
    const SavedEnvironmentVariable saved("XDG_CONFIG_HOME");
    const QString dotConfig = QDir::homePath() + QStringLiteral("/.config/quelbin");
    struct FolderCase {
        const char* what;
        std::optional<QByteArray> variable;
        QString expected;
    };
    // A trailing slash is dropped before quelbin is appended. Unset, empty and relative values all
    // fall back to .config/quelbin in the home folder.
    const FolderCase cases[] = {
        {"set", QByteArray("/srv/cfg"), "/srv/cfg/quelbin"},
        {"set with trailing slash", QByteArray("/srv/cfg/"), "/srv/cfg/quelbin"},
        {"unset", std::nullopt, dotConfig},
        {"empty", QByteArray(""), dotConfig},
        {"relative, which would follow the working directory", QByteArray("cfg"), dotConfig},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.variable)
            qputenv("XDG_CONFIG_HOME", *c.variable);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(XdgSettingsFolder().path(), c.expected);
    }
}

// Building the folder and reading through it create nothing. Only the first successful write makes
// the quelbin folder and the file inside it.
TEST(XdgSettingsFolderTest, IsCreatedByTheFirstWriteOnly) {
    const SavedEnvironmentVariable saved("XDG_CONFIG_HOME");
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    qputenv("XDG_CONFIG_HOME", temp.path().toUtf8());
    const XdgSettingsFolder folder;
    const ProfileService profile(folder);

    EXPECT_EQ(profile.readString(FileName, "setup", "key", Fallback, 1023), Fallback);
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/quelbin")));

    ASSERT_TRUE(profile.writeString(FileName, "setup", "key", "v"));
    EXPECT_EQ(ReadBytes(temp.path() + QStringLiteral("/quelbin/Quelbin.Ini")),
              std::optional(QByteArray("[setup]\nkey=v\n")));
}

} // namespace
