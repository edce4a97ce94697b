/*
 * Tests for the binary event file: loading, validating and saving it through the shared state's
 * event list in a temporary data folder. The file content is built by hand, independently of the
 * program's own layouts: little-endian doubles for dates and length-prefixed, zero-padded fields.
 * This gives a 52-byte header (maker, version, stamp) and 52-byte records (date, 30-column name,
 * 12-column type). The cases check exact bytes, Windows-1252 texts, header validation, size
 * limits, partial loads, backups of unread files, saves that fail without touching the old file,
 * symbolic links, and dates keeping their years through a load and a save.
 */
#include "core/EventFile.h"

#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/TextColumns.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "support/DiskFaults.h"
#include "support/EventLines.h"
#include "support/FileBytes.h"
#include "support/StateFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::EncodeDate;

namespace {

using faults::FileSizeLimit;

// ---- Building file content by hand, independently of the program's own layouts ----------

QByteArray LittleEndianDouble(double value) {
    // bit_cast takes the double's IEEE-754 bit pattern unchanged, so the bytes below are the
    // value's exact encoding.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    QByteArray bytes;
    // The least significant byte comes first whatever the host's byte order, so the result is
    // little-endian on any machine.
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// A length byte, the text, and zeros up to the end of a field of `width` characters.
QByteArray LengthPrefixed(const QByteArray& text, int width, int lengthByte = -1) {
    // A lengthByte of zero or more overrides the text's length, so a field can claim more
    // characters than it holds.
    QByteArray field(1, static_cast<char>(lengthByte < 0 ? text.size() : lengthByte));
    field += text;
    // Pads with zeros up to the field width. For example, "Anna" in a 30-character field gives 1 +
    // 4 + 26 = 31 bytes.
    field += QByteArray(width - text.size(), '\0');
    return field;
}

QByteArray Header(const QByteArray& maker = "Quelbin Team",
                  const QByteArray& version = "Quelbin 2.37.0",
                  double stamp = EncodeDate(1999, 5, 17)) {
    // 21 + 23 + 8 bytes make a 52-byte header, the same size as a record.
    return LengthPrefixed(maker, 20) + LengthPrefixed(version, 22) + LittleEndianDouble(stamp);
}

QByteArray Record(double date, const QByteArray& name, const QByteArray& type) {
    // 8 + 31 + 13 bytes make a 52-byte record. Names and types are written as given, not padded
    // with blanks as a save pads them.
    return LittleEndianDouble(date) + LengthPrefixed(name, 30) + LengthPrefixed(type, 12);
}

// The header every saved file starts with, written out in full.
const QByteArray SavedHeader =
    QByteArray::fromHex("0c5175656c62696e205465616d0000000000000000" // 12, "Quelbin Team", 8 zeros
                        "0e5175656c62696e20322e33372e30"             // 14, "Quelbin 2.37.0"
                        "0000000000000000"                           // 8 zeros
                        "0000000020b9e140");                         // 36297.0: 17 May 1999

// The 24/12/26 shown by the date column, as a serial date.
const double ChristmasEve = EncodeDate(2026, 12, 24);

class EventFileTest : public StateFixture {
protected:
    // The trailing slash matters because the event file path is built by appending its file name
    // to DataDir.
    EventFileTest() { state().inForce.DataDir = dataDir.path() + "/"; }

    QString eventFilePath() const { return dataDir.path() + "/Quelbin.Ric"; }
    EventList& events() { return state().events.list(); }

    // Writes the event file directly, without going through the event list.
    void writeEventFile(const QByteArray& content) { WriteFile(eventFilePath(), content); }
    QByteArray readEventFile() const { return ReadFile(eventFilePath()); }

    static void WriteFile(const QString& path, const QByteArray& content) {
        WriteBytes(path, content);
    }
    static QByteArray ReadFile(const QString& path) {
        const std::optional<QByteArray> content = ReadBytes(path);
        // A missing or unreadable file fails the test but still returns empty bytes, so the
        // comparisons after it can run and report.
        EXPECT_TRUE(content) << path.toStdString();
        return content.value_or(QByteArray());
    }

    // The message of the InOutError that action throws; nullopt when it throws none.
    template <typename Action> static std::optional<QString> InOutErrorOf(Action action) {
        try {
            action();
        } catch (const platform::InOutError& error) {
            // Only InOutError is caught, so any other exception, such as ConvertError, still fails
            // the test.
            return error.message();
        }
        return std::nullopt;
    }

    // Hidden entries are listed too, so a temporary or backup file left behind by a save would
    // show in the comparisons.
    QStringList dataDirEntries() const {
        return QDir(dataDir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Removed with everything in it when the fixture ends, so each test starts with an empty data
    // folder.
    QTemporaryDir dataDir;
};

// ---- Maker and header -------------------------------------------------------------------

TEST_F(EventFileTest, MakerTextIsTheTeamName) {
    EXPECT_EQ(MakerText(), "Quelbin Team");
    // The header's stamp is the fixed date 17 May 1999.
    EXPECT_EQ(Stamp, EncodeDate(1999, 5, 17));
}

TEST_F(EventFileTest, SaveWritesTheHeaderAndOneRecordPerLineByteForByte) {
    // Names are padded with blanks to 30 columns and types to 12 when saved. The date column
    // "01/06/90" is read in the clock's century, so it is saved as 2090.
    events().add(MakeEvent("Anna Bianchi", "24/12/26", "Compleanno"));
    events().add(MakeEvent("Nozze", "01/06/90", "Anniversario"));
    state().events.save(EventFilePath(state().inForce.DataDir));

    const QByteArray expected =
        SavedHeader + Record(ChristmasEve, "Anna Bianchi" + QByteArray(18, ' '), "Compleanno  ") +
        Record(EncodeDate(2090, 6, 1), "Nozze" + QByteArray(25, ' '), "Anniversario");
    // Compared as hex so that a failure shows the differing bytes.
    EXPECT_EQ(readEventFile().toHex(), expected.toHex());
}

TEST_F(EventFileTest, AnEmptyListSavesTheHeaderAloneAndLoadsBackEmpty) {
    events().add(MakeEvent("gone", "01/01/26", "Ricordarsi"));
    // The list is left empty after having held a row, so the save below writes a file with no
    // records.
    events().clear();
    state().events.save(EventFilePath(state().inForce.DataDir));
    // An empty list still writes the 52-byte header, and that header alone passes validation.
    EXPECT_EQ(readEventFile().toHex(), SavedHeader.toHex());
    EXPECT_TRUE(ValidateEventFile(eventFilePath()));

    // This row must be gone after the load, which shows that a load replaces the list instead of
    // adding to it.
    events().add(MakeEvent("stale", "01/01/26", "Ricordarsi"));
    state().events.load(EventFilePath(state().inForce.DataDir));
    EXPECT_EQ(events().count(), 0);
}

TEST_F(EventFileTest, ANameWrittenWithoutBlanksLoadsPaddedAndSavesBackAsTheFullColumn) {
    // A fraction of a day (18:00) shows as the day alone.
    writeEventFile(Header() + Record(ChristmasEve + 0.75, "Anna Bianchi", "Compleanno"));
    state().events.load(EventFilePath(state().inForce.DataDir));
    ASSERT_EQ(events().count(), 1);
    // The loaded name is padded to its 30 columns and the type to its 12, around the date column.
    EXPECT_EQ(LineAt(events(), 0), "Anna Bianchi" + QString(18, ' ') + " 24/12/26 Compleanno  ");

    // The save writes the padded name and type and the date without its fraction, not the bytes
    // the file was loaded from.
    state().events.save(EventFilePath(state().inForce.DataDir));
    EXPECT_EQ(
        readEventFile().toHex(),
        (SavedHeader + Record(ChristmasEve, "Anna Bianchi" + QByteArray(18, ' '), "Compleanno  "))
            .toHex());
}

TEST_F(EventFileTest, LoadsWindows1252TextsAndCutsAnOverlongLengthByteAtTheField) {
    // This field's length byte claims 200 characters, but only the 30 the field can hold are read,
    // and the type after it is still found at its place.
    const QByteArray overlongName = LittleEndianDouble(ChristmasEve) +
                                    LengthPrefixed(QByteArray(30, 'n'), 30, 200) +
                                    LengthPrefixed("\x80uro", 12);
    // 0xF2, 0x9C and 0x80 are Windows-1252 for ò, œ and €, which the expected lines below show
    // decoded.
    writeEventFile(Header() + Record(ChristmasEve, "Niccol\xF2", "\x9Cuvre") + overlongName);
    state().events.load(EventFilePath(state().inForce.DataDir));
    EXPECT_EQ(LinesOf(events()),
              QStringList({MakeEventLine(QStringLiteral("Niccolò"), "24/12/26", "œuvre"),
                           MakeEventLine(QString(30, 'n'), "24/12/26", QStringLiteral("€uro"))}));
}

TEST_F(EventFileTest, Windows1252NamesRoundTripThroughTheFile) {
    const QStringList lines = {
        MakeEventLine(QStringLiteral("Niccolò"), "24/12/26", "Onomastico"),
        MakeEventLine(QStringLiteral("€ 5"), "01/01/27", "Ricordarsi"),
        MakeEventLine(QStringLiteral("œuvre"), "02/02/20", QStringLiteral("Perché")),
    };
    // ReplaceLines fills the list from display lines, so dates come from their column text.
    ReplaceLines(events(), lines);
    state().events.save(EventFilePath(state().inForce.DataDir));
    const QByteArray content = readEventFile();
    // Record i starts at 52 × (i + 1). The date takes 8 bytes and the length byte 1, so a name's
    // text starts at offset 61 for the first record, 113 for the second and 165 for the third.
    EXPECT_EQ(content.mid(52 + 9, 7), QByteArray("Niccol\xF2"));
    EXPECT_EQ(content.mid(104 + 9, 3), QByteArray("\x80 5"));
    EXPECT_EQ(content.mid(156 + 9, 5), QByteArray("\x9Cuvre"));

    events().clear();
    state().events.load(EventFilePath(state().inForce.DataDir));
    // Reading the file back gives the same display lines, characters outside ASCII included.
    EXPECT_EQ(LinesOf(events()), lines);
}

// ---- Validation -------------------------------------------------------------------------

struct ValidationCase {
    const char* label;
    QByteArray content;
    bool valid;
};

TEST_F(EventFileTest, ValidationChecksMakerStampAndMajorVersion) {
    const double stamp = EncodeDate(1999, 5, 17);
    // The maker must match exactly, letter case and blanks included. The stamp must be exactly the
    // fixed date, so even a half day fails. Only the first ten characters of the version count:
    // "Quelbin 2." passes, "Quelbin 2" is too short, and a new major number fails. Anything
    // shorter than the 52-byte header fails, and bytes after the header are not looked at.
    const ValidationCase cases[] = {
        {"header alone", Header(), true},
        {"records after the header are not examined", Header() + "not a record", true},
        {"same major release", Header("Quelbin Team", "Quelbin 2.99.1"), true},
        {"version of exactly ten characters", Header("Quelbin Team", "Quelbin 2."), true},
        {"next major release", Header("Quelbin Team", "Quelbin 3.0.0"), false},
        {"version shorter than ten", Header("Quelbin Team", "Quelbin 2"), false},
        {"version in other case", Header("Quelbin Team", "quelbin 2.37.0"), false},
        {"maker in other letter case", Header("Quelbin team"), false},
        {"maker with a trailing blank", Header("Quelbin Team "), false},
        {"empty maker", Header(""), false},
        {"stamp a day later", Header("Quelbin Team", "Quelbin 2.37.0", stamp + 1), false},
        {"stamp at noon", Header("Quelbin Team", "Quelbin 2.37.0", stamp + 0.5), false},
        {"a 30-byte file", Header().left(30), false},
        {"51 bytes", Header().left(51), false},
        {"an empty file", QByteArray(), false},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.label);
        writeEventFile(c.content);
        // Every case can be opened, so validation is decided by the content alone.
        EXPECT_TRUE(FileCanOpen(eventFilePath()));
        EXPECT_EQ(ValidateEventFile(eventFilePath()), c.valid);
    }
}

TEST_F(EventFileTest, PathsThatCannotBeOpenedFailValidation) {
    const QString folder = dataDir.path() + "/folder";
    ASSERT_TRUE(QDir().mkdir(folder));
    // An empty path, a missing file and a folder: none can be opened as a file.
    const QString paths[] = {"", dataDir.path() + "/missing.Ric", folder};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(FileCanOpen(path));
        EXPECT_FALSE(ValidateEventFile(path));
    }
}

// A file whose size claims more records than any calendar holds is not ours: refused before
// anything is allocated or read for its records. Sparse files, so that the sizes cost no disk.
TEST_F(EventFileTest, AFileLargerThanTheMostRecordsIsRefusedBeforeItIsRead) {
    // The header is the size of one record, so one more than MostEventRecords records gives the
    // largest allowed size.
    const qint64 largest = qint64(MostEventRecords + 1) * qint64(EventRecordSize);
    struct Case {
        const char* what;
        qint64 size;
        bool valid;
    };
    const Case cases[] = {
        {"the most records", largest, true},
        {"one record more", largest + qint64(EventRecordSize), false},
        {"a size of 5 GB", qint64(5) << 30, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        writeEventFile(Header());
        // truncate extends the file with zeros, as a sparse file, which is why the sizes cost no
        // disk space.
        ASSERT_EQ(::truncate(QFile::encodeName(eventFilePath()).constData(), row.size), 0);
        EXPECT_EQ(ValidateEventFile(eventFilePath()), row.valid);
        if (row.valid)
            continue;
        // Reading is also refused on size alone: nothing is read and no room is reserved, which
        // the capacity check below shows.
        const EventFileRead read =
            ReadEventFile(eventFilePath(), state().services.formats.current());
        EXPECT_FALSE(read.whole());
        EXPECT_TRUE(read.events.empty());
        EXPECT_EQ(read.events.capacity(), 0U);
    }
}

// ---- Failed loads -----------------------------------------------------------------------

struct LoadFailureCase {
    const char* label;
    std::optional<QByteArray> content; // nullopt: no file at all
    QString message;
    QStringList linesKept;
};

TEST_F(EventFileTest, AFailedLoadKeepsTheCompleteRecordsReadBeforeIt) {
    const QByteArray anna = Record(ChristmasEve, "Anna", "Compleanno");
    const QString annaLine = MakeEventLine("Anna", "24/12/26", "Compleanno");
    const LoadFailureCase cases[] = {
        {"no file", std::nullopt, "File not found", {}},
        {"a 30-byte file", Header().left(30), "Read beyond end of file", {}},
        {"an empty file", QByteArray(), "Read beyond end of file", {}},
        {"header and a half", Header() + anna.left(26), "Read beyond end of file", {}},
        {"one and a half records",
         Header() + anna + anna.left(26),
         "Read beyond end of file",
         {annaLine}},
        {"one byte short", Header() + anna + anna.left(51), "Read beyond end of file", {annaLine}},
    };
    for (const LoadFailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Removed first, so the "no file" case finds no file left over from the case before.
        QFile::remove(eventFilePath());
        if (c.content)
            writeEventFile(*c.content);
        // A line from before the load: it must be gone even when the load fails, leaving only the
        // complete records that were read.
        ReplaceLines(events(), {"a line from before"});
        EXPECT_EQ(
            InOutErrorOf([&] { state().events.load(EventFilePath(state().inForce.DataDir)); }),
            c.message);
        EXPECT_EQ(LinesOf(events()), c.linesKept);
    }
}

TEST_F(EventFileTest, ASaveAfterAFailedLoadKeepsTheUnreadFileAsABackup) {
    const QByteArray anna = Record(ChristmasEve, "Anna", "Compleanno");
    // One whole record and half of another, 52 + 52 + 26 bytes, so the load fails after keeping
    // Anna.
    const QByteArray damaged = Header() + anna + anna.left(26);
    writeEventFile(damaged);
    EXPECT_EQ(InOutErrorOf([&] { state().events.load(EventFilePath(state().inForce.DataDir)); }),
              "Read beyond end of file");
    events().add(MakeEvent("Bruno", "24/12/26", "Compleanno"));
    state().events.save(EventFilePath(state().inForce.DataDir));
    // The bytes the failed load could not read are kept, unchanged, beside the new file as a .bak.
    EXPECT_EQ(ReadFile(eventFilePath() + ".bak"), damaged);
    // No temporary file is left beside the new file and its backup.
    EXPECT_EQ(dataDirEntries(), QStringList({"Quelbin.Ric", "Quelbin.Ric.bak"}));

    // A whole load, or a save that followed the backup, leaves the backup as it is.
    const QByteArray saved = readEventFile();
    // A whole load makes the list hold the file again, so the saves after it replace the file
    // without touching the backup.
    state().events.load(EventFilePath(state().inForce.DataDir));
    state().events.save(EventFilePath(state().inForce.DataDir));
    state().events.save(EventFilePath(state().inForce.DataDir));
    EXPECT_EQ(ReadFile(eventFilePath() + ".bak"), damaged);
    EXPECT_EQ(readEventFile(), saved);
}

TEST_F(EventFileTest, AnEventFileThatIsAFolderCannotBeAccessed) {
    // A folder in the event file's place fails with an access error, not a "not found" error.
    ASSERT_TRUE(QDir().mkdir(eventFilePath()));
    EXPECT_EQ(InOutErrorOf([&] { state().events.load(EventFilePath(state().inForce.DataDir)); }),
              "File access denied");
}

TEST_F(EventFileTest, ARecordWithADateOutsideTheCalendarStopsTheLoadAfterTheRecordsBefore) {
    // 1e12 days lies beyond any date the calendar holds, so converting the second record throws
    // ConvertError after the first has been kept.
    writeEventFile(Header() + Record(ChristmasEve, "Anna", "Compleanno") +
                   Record(1e12, "Bruno", "Compleanno"));
    EXPECT_THROW(state().events.load(EventFilePath(state().inForce.DataDir)),
                 platform::ConvertError);
    EXPECT_EQ(LinesOf(events()), QStringList({MakeEventLine("Anna", "24/12/26", "Compleanno")}));
}

// ---- Sorting ----------------------------------------------------------------------------

TEST_F(EventFileTest, WithSortingOnAnUnorderedFileLoadsSortedAndSavesBackSorted) {
    writeEventFile(Header() + Record(ChristmasEve, "carla", "Compleanno") +
                   Record(ChristmasEve, "Bruno", "Onomastico") +
                   Record(ChristmasEve, "anna", "Ricordarsi") +
                   Record(ChristmasEve, "Alberto", "Compleanno"));
    // Set before the load, so the records are ordered as they are read in.
    events().setSorted(true);
    state().events.load(EventFilePath(state().inForce.DataDir));
    QStringList names;
    for (const Event& event : events().events())
        names << TrimText(event.name);
    // The order ignores letter case: "anna" comes before "Bruno" and "Alberto" before both.
    EXPECT_EQ(names, QStringList({"Alberto", "anna", "Bruno", "carla"}));

    state().events.save(EventFilePath(state().inForce.DataDir));
    const QByteArray content = readEventFile();
    // Five blocks of 52 bytes: the header and the four records.
    ASSERT_EQ(content.size(), 5 * 52);
    const char* const savedOrder[] = {"Alberto", "anna", "Bruno", "carla"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(savedOrder[i]);
        const QByteArray name = QByteArray(savedOrder[i]).leftJustified(30, ' ');
        // The name's length byte sits at record offset 8. 0x1E is 30, the name width, because the
        // save pads every name to its full column.
        EXPECT_EQ(content.mid(52 * (i + 1) + 8, 31), '\x1E' + name);
    }
}

// ---- Failed saves -----------------------------------------------------------------------

TEST_F(EventFileTest, ALineWithABadDateLeavesTheOldFileAsItWas) {
    const QByteArray old = Header() + Record(ChristmasEve, "Anna", "Compleanno");
    writeEventFile(old);
    events().add(MakeEvent("Bruno", "24/12/26", "Compleanno"));
    // 31 April does not exist, so converting this row throws while the save is still being
    // prepared.
    events().add(MakeEvent("Carla", "31/04/26", "Compleanno"));
    try {
        state().events.save(EventFilePath(state().inForce.DataDir));
        FAIL() << "no error";
    } catch (const platform::ConvertError& error) {
        EXPECT_EQ(error.message(), "'31/04/26' is not a valid date");
    }
    // The old file keeps its bytes and no partial or temporary file is left in the folder.
    EXPECT_EQ(readEventFile(), old);
    EXPECT_EQ(dataDirEntries(), QStringList({"Quelbin.Ric"}));
}

TEST_F(EventFileTest, AFullDiskLeavesTheOldFileAsItWasAndNoTemporaryFile) {
    const QByteArray old = Header() + Record(ChristmasEve, "Anna", "Compleanno");
    writeEventFile(old);
    // Loaded first, so that the list holds the file and no backup of it is kept.
    state().events.load(EventFilePath(state().inForce.DataDir));
    for (const char* name : {"Bruno", "Carla", "Dario", "Elena"})
        events().add(MakeEvent(name, "24/12/26", "Compleanno"));
    std::optional<QString> message;
    {
        // Writes beyond 100 bytes fail while this limit is held. The save needs 5 × 52 = 260
        // bytes, so it fails partway through writing.
        const FileSizeLimit limit(100);
        message =
            InOutErrorOf([&] { state().events.save(EventFilePath(state().inForce.DataDir)); });
    }
    // The size failure is reported as "Disk full", and the file from before stays whole.
    EXPECT_EQ(message, "Disk full");
    EXPECT_EQ(readEventFile(), old);
    EXPECT_EQ(dataDirEntries(), QStringList({"Quelbin.Ric"}));
}

TEST_F(EventFileTest, AMissingDataFolderFailsTheSaveWithoutCreatingAnything) {
    const QByteArray old = Header() + Record(ChristmasEve, "Anna", "Compleanno");
    writeEventFile(old);
    // Points the save at a folder that does not exist. The file in the real folder must not
    // change.
    state().inForce.DataDir = dataDir.path() + "/missing/";
    events().add(MakeEvent("Bruno", "24/12/26", "Compleanno"));
    EXPECT_EQ(InOutErrorOf([&] { state().events.save(EventFilePath(state().inForce.DataDir)); }),
              "File not found");
    // The missing folder is not created, and nothing is written in the real folder.
    EXPECT_EQ(dataDirEntries(), QStringList({"Quelbin.Ric"}));
    EXPECT_EQ(readEventFile(), old);
}

TEST_F(EventFileTest, SavingKeepsThePermissionBitsOfTheOldFile) {
    writeEventFile(Header());
    // A mode unlike the usual default, so keeping it cannot pass by chance.
    ASSERT_EQ(::chmod(QFile::encodeName(eventFilePath()).constData(), 0640), 0);
    events().add(MakeEvent("Anna", "24/12/26", "Compleanno"));
    state().events.save(EventFilePath(state().inForce.DataDir));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(eventFilePath()).constData(), &status), 0);
    // The new file has the old file's permission bits, though the save writes a new file in its
    // place.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readEventFile().size(), 2 * 52);
}

// ---- Save then load ---------------------------------------------------------------------

// Texts of characters the file can hold, blanks inside and around them included.
QString RandomText(QRandomGenerator& random, int maxLength) {
    // Characters that Windows-1252 can store, blanks included, so names and types survive the
    // file's one-byte encoding.
    static const QString alphabet = QStringLiteral("abcXYZ 019'-.àèéìòùÀÈ€œŒšŸ‰“”\t");
    // bounded is exclusive, so lengths run from 0 to maxLength, empty texts included.
    const int length = random.bounded(maxLength + 1);
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet[random.bounded(static_cast<int>(alphabet.size()))];
    return text;
}

TEST_F(EventFileTest, SavingAndLoadingGivesTheSameLines) {
    // A fixed seed, so every run makes the same rounds and a failure can be repeated.
    QRandomGenerator random(20261216);
    const platform::FormatSettings& settings = state().services.formats.current();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QStringList lines;
        // From 0 to 7 rows, so an empty list is saved and loaded too.
        const int count = random.bounded(8);
        for (int i = 0; i < count; ++i) {
            // Two-digit years read back in the century of the clock's year, 2026.
            const double date = EncodeDate(2000, 1, 1) + random.bounded(36524);
            lines << MakeEventLine(RandomText(random, 34), EventDateText(date, settings),
                                   RandomText(random, 14));
        }
        ReplaceLines(events(), lines);
        state().events.save(EventFilePath(state().inForce.DataDir));
        // The header plus one 52-byte record per row.
        ASSERT_EQ(readEventFile().size(), 52 * (count + 1));
        events().clear();
        state().events.load(EventFilePath(state().inForce.DataDir));
        // Every line comes back exactly, which shows that trimming and padding of names and types
        // give the same display lines after a save and a load.
        EXPECT_EQ(LinesOf(events()), lines);
    }
}

// ---- Files the save must not get past --------------------------------------------------------

struct StatusOf {
    explicit StatusOf(const QString& path, bool followLinks = true) {
        // lstat describes a link itself; stat describes what it points to. When the call fails,
        // exists stays false and status stays zeroed.
        const QByteArray native = QFile::encodeName(path);
        exists = (followLinks ? ::stat(native.constData(), &status)
                              : ::lstat(native.constData(), &status)) == 0;
    }
    bool exists = false;
    struct stat status {};
};

// A rewrite of the file in place would be refused: the atomic replace must be refused too,
// although the folder would let it put a new file in the old one's place.
TEST_F(EventFileTest, AWriteProtectedEventFileFailsTheSaveAndStaysAsItWas) {
    const QByteArray old = Header() + Record(ChristmasEve, "Anna", "Compleanno") +
                           Record(EncodeDate(1990, 5, 17), "Bruno", "Onomastico") +
                           Record(ChristmasEve, "Carla", "Anniversario");
    ASSERT_EQ(old.size(), 208);
    struct ProtectionCase {
        const char* label;
        mode_t mode;
        bool otherOwner; // owned by a user who is not us
    };
    // 0466 leaves the owner without write permission although others have it, so the owner's bits
    // decide.
    const ProtectionCase cases[] = {
        {"read-only for everyone", 0444, false},
        {"read-only for its owner", 0466, false},
        {"another user's, writable for its owner alone", 0644, true},
    };
    for (const ProtectionCase& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(eventFilePath());
        writeEventFile(old);
        const QByteArray native = QFile::encodeName(eventFilePath());
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        // Changing the owner to another user works only with privileges. Where it fails, the case
        // is reported and skipped instead of failing.
        if (c.otherOwner && ::chown(native.constData(), 65534, 65534) != 0) {
            faults::Tell(QStringLiteral("%1: not made here: chown: %2")
                             .arg(c.label, faults::ErrnoText(errno)));
            continue;
        }
        ReplaceLines(events(), {MakeEventLine("Dario", "24/12/26", "Compleanno")});
        std::optional<QString> message;
        {
            // Held only around the save, so the setup before it and the checks after it are not
            // affected.
            const faults::RootObeysPermissionBits asAnyUser;
            message =
                InOutErrorOf([&] { state().events.save(EventFilePath(state().inForce.DataDir)); });
        }
        // The save is refused with an access error, the old bytes and mode stay, and no temporary
        // file is left.
        EXPECT_EQ(message, "File access denied");
        EXPECT_EQ(readEventFile(), old);
        EXPECT_EQ(StatusOf(eventFilePath()).status.st_mode & 07777, c.mode);
        EXPECT_EQ(dataDirEntries(), QStringList({"Quelbin.Ric"}));
    }
}

// ---- An event file that is a symbolic link ---------------------------------------------------

// The text a symbolic link holds, as it was written.
QString LinkText(const QString& path) {
    // readlink does not add a terminator, so the text is built from the returned length alone.
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(text, length));
}

struct LinkCase {
    const char* label;
    QString target;       // the file the chain of links ends at, relative to the test folder
    QStringList links;    // Quelbin.Ric's link text first, then that of each further link
    bool targetExists;    // the target file is there before the save
    bool otherFileSystem; // the target lies on another file system than the link
};

TEST_F(EventFileTest, AnEventFileThatIsALinkStaysALinkAndItsTargetGetsTheEvents) {
    QTemporaryDir elsewhere;
    // A tmpfs, where the machine has one apart from the test folder's file system.
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/quelbin-link-XXXXXX"));
    // Different st_dev values show that the two folders really lie on different file systems;
    // otherwise the cross-file-system case is skipped.
    const bool hasOtherFileSystem =
        otherFileSystem.isValid() &&
        StatusOf(otherFileSystem.path()).status.st_dev != StatusOf(dataDir.path()).status.st_dev;
    const QString far = elsewhere.path();
    const QString shm = otherFileSystem.path();
    // The link text may be absolute, relative to the link's folder, or the first link of a chain
    // of two. The target may not exist yet, or may lie on another file system.
    const LinkCase cases[] = {
        {"absolute link to another folder", far + "/real.Ric", {far + "/real.Ric"}, true, false},
        {"relative link",
         far + "/real.Ric",
         {"../" + QDir(far).dirName() + "/real.Ric"},
         true,
         false},
        {"link to a link", far + "/real.Ric", {far + "/second.Ric", "real.Ric"}, true, false},
        {"link to a file not there yet", far + "/new.Ric", {far + "/new.Ric"}, false, false},
        {"link to another file system", shm + "/real.Ric", {shm + "/real.Ric"}, true, true},
    };
    const QByteArray old = Header() + Record(ChristmasEve, "Anna", "Compleanno");
    const QStringList lines = {MakeEventLine("Bruno", "24/12/26", "Onomastico"),
                               MakeEventLine("Carla", "01/06/27", "Anniversario")};
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.otherFileSystem && !hasOtherFileSystem) {
            faults::Tell(QStringLiteral("%1: not made here: /dev/shm is no file system of its "
                                        "own here")
                             .arg(c.label));
            continue;
        }
        // Each folder is emptied of the files from the case before, so each case starts from
        // nothing.
        QStringList folders = {dataDir.path(), far};
        if (hasOtherFileSystem)
            folders << shm;
        for (const QString& folder : folders) {
            for (const QString& name :
                 QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden))
                QFile::remove(folder + "/" + name);
        }
        if (c.targetExists) {
            // An existing target gets mode 0640, to check below that the save keeps the target's
            // mode.
            WriteFile(c.target, old);
            ASSERT_EQ(::chmod(QFile::encodeName(c.target).constData(), 0640), 0);
        }
        QString linkPath = eventFilePath();
        // The names in the target's folder afterwards: the target's and those of the links
        // after the first.
        QStringList inTargetFolder = {QFileInfo(c.target).fileName()};
        // Each link is made at linkPath and then followed to where the next link must go.
        for (const QString& text : c.links) {
            // Every link after the first lies in the target's folder, so its name is expected
            // there.
            if (linkPath != eventFilePath())
                inTargetFolder << QFileInfo(linkPath).fileName();
            ASSERT_EQ(::symlink(QFile::encodeName(text).constData(),
                                QFile::encodeName(linkPath).constData()),
                      0);
            // A further link in the chain lies where the link before it points.
            linkPath = QDir::isAbsolutePath(text) ? text : QFileInfo(linkPath).dir().filePath(text);
        }
        ReplaceLines(events(), lines);
        // The save must write through the link chain to the target instead of replacing the link
        // with a regular file.
        state().events.save(EventFilePath(state().inForce.DataDir));

        // lstat is used so that the link itself is examined, not its target.
        const StatusOf link(eventFilePath(), false);
        EXPECT_TRUE(S_ISLNK(link.status.st_mode));
        EXPECT_EQ(LinkText(eventFilePath()), c.links.front());
        const StatusOf target(c.target, false);
        EXPECT_TRUE(S_ISREG(target.status.st_mode));
        if (c.targetExists) {
            EXPECT_EQ(target.status.st_mode & 07777, 0640u);
        }
        // The header plus the two events: the target received the list's contents.
        EXPECT_EQ(ReadFile(c.target).size(), 3 * 52);
        events().clear();
        state().events.load(EventFilePath(state().inForce.DataDir));
        EXPECT_EQ(LinesOf(events()), lines);
        // Nothing left behind in either folder; a file the list did not hold is kept beside
        // the link, where the user looks for it.
        QStringList expected = {"Quelbin.Ric"};
        if (c.targetExists)
            expected << "Quelbin.Ric.bak";
        EXPECT_EQ(dataDirEntries(), expected);
        if (c.targetExists) {
            // The old target content, which the list did not hold, is the backup beside the link.
            EXPECT_EQ(ReadFile(eventFilePath() + ".bak"), old);
        }
        // Sorted so that it can be compared with the folder listing below.
        inTargetFolder.sort();
        EXPECT_EQ(
            QDir(QFileInfo(c.target).path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            inTargetFolder);
    }
}

// ---- Keeping what the list does not hold -----------------------------------------------------

TEST_F(EventFileTest, ASaveIntoAnotherFolderKeepsTheFileFoundThere) {
    writeEventFile(Header() + Record(ChristmasEve, "Anna", "Compleanno"));
    state().events.load(EventFilePath(state().inForce.DataDir));
    QTemporaryDir other;
    const QByteArray theirs = Header() + Record(ChristmasEve, "Zeno", "Compleanno");
    // A different event file in the other folder, which the list never loaded.
    WriteFile(other.path() + "/Quelbin.Ric", theirs);
    state().inForce.DataDir = other.path() + "/";
    state().events.save(EventFilePath(state().inForce.DataDir));
    // The file found in the other folder, not loaded by the list, is kept as its backup.
    EXPECT_EQ(ReadBytes(other.path() + "/Quelbin.Ric.bak"), std::optional(theirs));
    // The original folder is left alone, with no backup of its own.
    EXPECT_EQ(dataDirEntries(), QStringList({"Quelbin.Ric"}));
}

struct BackupCase {
    const char* label;
    // The errno with which making a hard link fails; 0 means hard links work.
    int linkError; // 0: the file system makes hard links
};

// Where the file system has no hard links (FAT, exFAT, some network shares), the backup is a
// copy of the file's bytes and permission bits.
TEST_F(EventFileTest, TheBackupIsALinkOrACopyAsTheFileSystemAllows) {
    const BackupCase cases[] = {
        {"hard links", 0},
        {"no hard links", EPERM},
    };
    const QByteArray old = Header() + Record(ChristmasEve, "Anna", "Compleanno");
    for (const BackupCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Reset, so the list no longer holds what is in the file and the save must keep a backup.
        state().events.reset();
        writeEventFile(old);
        ASSERT_EQ(::chmod(QFile::encodeName(eventFilePath()).constData(), 0640), 0);
        // An older backup, which the new backup must replace.
        WriteFile(eventFilePath() + ".bak", "an older backup");
        ReplaceLines(events(), {MakeEventLine("Bruno", "24/12/26", "Compleanno")});
        {
            // Held only for the save, so hard links fail with the case's errno and the backup must
            // be a copy.
            std::optional<platform::HardLinksRefused> refused;
            if (c.linkError != 0)
                refused.emplace(c.linkError);
            state().events.save(EventFilePath(state().inForce.DataDir));
        }
        EXPECT_EQ(ReadFile(eventFilePath() + ".bak"), old);
        // A hard link or a copy, the backup has the old file's bytes and permission bits.
        EXPECT_EQ(StatusOf(eventFilePath() + ".bak").status.st_mode & 07777, 0640u);
        EXPECT_EQ(readEventFile().size(), 2 * 52);
        EXPECT_EQ(dataDirEntries(), QStringList({"Quelbin.Ric", "Quelbin.Ric.bak"}));
    }
}

// ---- Dates as the file gave them -------------------------------------------------------------

struct YearsCase {
    const char* label;
    bool sortedBeforeLoad;
    bool sortedAfterLoad;
};

// A record as the program writes it: name and type filling their columns.
QByteArray SavedRecord(double date, const QByteArray& name, const QByteArray& type) {
    // Pads name and type with blanks to 30 and 12 columns, as a save does, so records the list
    // leaves untouched can be compared byte for byte.
    return Record(date, name.leftJustified(30, ' '), type.leftJustified(12, ' '));
}

// The date column shows two-digit years; a loaded row that nobody changed must be saved with
// the day, month and year the file gave it, not with the column read in today's century.
TEST_F(EventFileTest, LoadedDatesKeepTheirYearsThroughLoadingAndSaving) {
    // Years from four centuries, a leap day in 1600, and dates on both sides of the 1899-12-30
    // day. The date column alone would read all of them in today's century.
    const QByteArray records[] = {
        SavedRecord(EncodeDate(1931, 5, 17), "Dario", "Compleanno"),
        SavedRecord(EncodeDate(1600, 2, 29), "Anna", "Anniversario"),
        SavedRecord(EncodeDate(2099, 12, 31), "Carla", "Ricordarsi"),
        SavedRecord(EncodeDate(1899, 12, 30), "Bruno", "Onomastico"),
        SavedRecord(EncodeDate(1990, 5, 17), "Elena", "Compleanno"),
        // A time of day, after and before the epoch, is dropped: the file keeps the day.
        SavedRecord(EncodeDate(1931, 5, 17) + 0.75, "Fabio", "Compleanno"),
        SavedRecord(-1.25, "Gina", "Compleanno"),
    };
    const QByteArray dayOnly[] = {
        SavedRecord(EncodeDate(1931, 5, 17), "Fabio", "Compleanno"),
        SavedRecord(EncodeDate(1899, 12, 29), "Gina", "Compleanno"),
    };
    QByteArray file = SavedHeader;
    for (const QByteArray& record : records)
        file += record;
    // The header and the first five records are written back unchanged (6 × 52 bytes), followed by
    // Fabio and Gina with their days only.
    const QByteArray savedInFileOrder = file.left(6 * 52) + dayOnly[0] + dayOnly[1];
    // Ordered by name: Anna, Bruno, Carla, Dario, Elena, Fabio, Gina.
    QByteArray savedByName = SavedHeader;
    // Indices 1, 3, 2, 0, 4 are Anna, Bruno, Carla, Dario and Elena.
    for (const int index : {1, 3, 2, 0, 4})
        savedByName += records[index];
    savedByName += dayOnly[0] + dayOnly[1];

    const YearsCase cases[] = {
        {"unsorted", false, false},
        {"sorted while loading", true, true},
        {"sorted after loading", false, true},
    };
    for (const YearsCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Turned off before the file is written, so each case starts unsorted whatever the case
        // before it left.
        events().setSorted(false);
        writeEventFile(file);
        events().setSorted(c.sortedBeforeLoad);
        state().events.load(EventFilePath(state().inForce.DataDir));
        // Sorting after the load must move rows, not rebuild their dates from the column text.
        events().setSorted(c.sortedAfterLoad);
        const QByteArray expected = c.sortedAfterLoad ? savedByName : savedInFileOrder;
        state().events.save(EventFilePath(state().inForce.DataDir));
        EXPECT_EQ(readEventFile().toHex(), expected.toHex());
        // A second save gives the same bytes, so the first save did not lose the years.
        state().events.save(EventFilePath(state().inForce.DataDir));
        EXPECT_EQ(readEventFile().toHex(), expected.toHex());
    }
}

TEST_F(EventFileTest, RowsAddedTakeTheirDateFromTheTextInTodaysCentury) {
    writeEventFile(Header() + Record(EncodeDate(1931, 5, 17), "Dario", "Compleanno"));
    state().events.load(EventFilePath(state().inForce.DataDir));
    // "17/05/31" is read in the clock's century as 2031, while the loaded Dario keeps 1931 from
    // the file.
    events().add(MakeEvent("Anna", "17/05/31", "Compleanno"));
    events().add(MakeEvent("Bruno", "17/05/31", "Compleanno"));
    state().events.save(EventFilePath(state().inForce.DataDir));
    EXPECT_EQ(readEventFile().toHex(),
              (SavedHeader +
               Record(EncodeDate(1931, 5, 17), "Dario" + QByteArray(25, ' '), "Compleanno  ") +
               Record(EncodeDate(2031, 5, 17), "Anna" + QByteArray(26, ' '), "Compleanno  ") +
               Record(EncodeDate(2031, 5, 17), "Bruno" + QByteArray(25, ' '), "Compleanno  "))
                  .toHex());
}

// ---- What the list holds that the file lacks ------------------------------------------------

TEST_F(EventFileTest, ALoadOrASaveLeavesNothingUnwrittenAFailedSaveLeavesTheChanges) {
    const QString anna = MakeEventLine("Anna", "24/12/26", "Compleanno");
    const QString bruno = MakeEventLine("Bruno", "24/12/26", "Compleanno");
    struct Case {
        const char* label;
        std::function<void()> prepare; // the file and the folder before the call
        std::function<void()> call;
        bool unwrittenAfter;
    };
    // Saving clears the unwritten flag and a save that fails keeps it. Every load clears it, even
    // one that fails, because the list then holds only what came from the file.
    const std::vector<Case> cases = {
        {"save", [] {}, [this] { state().events.save(EventFilePath(state().inForce.DataDir)); },
         false},
        {"save into a missing folder",
         [this] { state().inForce.DataDir = dataDir.path() + "/missing/"; },
         [this] { state().events.save(EventFilePath(state().inForce.DataDir)); }, true},
        {"load", [this] { writeEventFile(Header() + Record(ChristmasEve, "Anna", "Compleanno")); },
         [this] { state().events.load(EventFilePath(state().inForce.DataDir)); }, false},
        // Whatever the list held before is gone, and what it holds now came from the file.
        {"load of a missing file", [] {},
         [this] { state().events.load(EventFilePath(state().inForce.DataDir)); }, false},
        {"load of a damaged file",
         [this] {
             const QByteArray record = Record(ChristmasEve, "Anna", "Compleanno");
             writeEventFile(Header() + record + record.left(26));
         },
         [this] { state().events.load(EventFilePath(state().inForce.DataDir)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(eventFilePath());
        state().inForce.DataDir = dataDir.path() + "/";
        ReplaceLines(events(), {anna});
        // Anna counts as written and Bruno does not, so every case starts with an unwritten
        // change.
        events().markWritten();
        events().add(EventFromLine(bruno));
        c.prepare();
        // Checked after prepare, so no case's preparation has cleared the flag.
        ASSERT_TRUE(events().hasUnwrittenChanges());
        try {
            c.call();
        } catch (const platform::InOutError&) {
        }
        EXPECT_EQ(events().hasUnwrittenChanges(), c.unwrittenAfter);
    }
}

} // namespace
