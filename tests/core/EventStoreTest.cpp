// When a save keeps the old event file as a backup: only when the list does not hold the file
// as it stands, so that events only the file holds are never lost to a save.

#include "core/EventStore.h"
#include "platform/Errors.h"
#include "platform/FolderLock.h"
#include "platform/RegionalSettings.h"
#include "support/EventLines.h"
#include "support/Fakes.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QByteArray LittleEndianDouble(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// A length byte, the text, and zeros up to the end of a field of `width` characters.
QByteArray LengthPrefixed(const QByteArray& text, int width) {
    return static_cast<char>(text.size()) + text + QByteArray(width - text.size(), '\0');
}

const QByteArray Header = LengthPrefixed("Quelbin Team", 20) +
                          LengthPrefixed("Quelbin 2.37.0", 22) +
                          LittleEndianDouble(platform::EncodeDate(1999, 5, 17));

QByteArray Record(const QByteArray& name) {
    return LittleEndianDouble(platform::EncodeDate(2026, 12, 24)) + LengthPrefixed(name, 30) +
           LengthPrefixed("Compleanno", 12);
}

// Sets the file's modification time, to the nanosecond.
void SetModified(const QString& path, std::int64_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Public, for the situations of the table to arrange.
class EventStoreTest : public ::testing::Test {
public:
    EventStoreTest() : formats(regional), store(formats, clock) {
        platform::UseProgramSeparators(formats.current());
    }

    QString file() const { return folder.path() + "/Quelbin.Ric"; }
    QString backup() const { return file() + ".bak"; }
    QStringList entries() const {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void typeEvent(const QString& name) {
        store.list().add(MakeEvent(name, "24/12/26", "Ricordarsi"));
    }

    fakes::Clock clock{QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))};
    fakes::RegionalSettings regional;
    platform::Formats formats;
    EventStore store;
    QTemporaryDir folder;
};

const QByteArray Anna = Header + Record("Anna");
const QByteArray Damaged = Header + Record("Anna") + Record("Anna").left(26);
const QByteArray Theirs = Header + Record("Zeno");

struct SaveSituation {
    const char* label;
    // Brings the store and the file to the situation; gives what the file holds just before
    // the save.
    std::function<QByteArray(EventStoreTest&)> arrange;
    bool keptAsBackup;
};

TEST_F(EventStoreTest, TheOldFileIsKeptAsABackupOnlyWhenTheListDoesNotHoldIt) {
    const SaveSituation situations[] = {
        {"never loaded",
         [](EventStoreTest& t) {
             WriteBytes(t.file(), Anna);
             return Anna;
         },
         true},
        {"load failed",
         [](EventStoreTest& t) {
             WriteBytes(t.file(), Damaged);
             try {
                 t.store.load(t.file());
                 ADD_FAILURE() << "the damaged file loaded";
             } catch (const platform::InOutError& error) {
                 EXPECT_EQ(error.message(), "Read beyond end of file");
             }
             return Damaged;
         },
         true},
        {"loaded and unchanged",
         [](EventStoreTest& t) {
             WriteBytes(t.file(), Anna);
             t.store.load(t.file());
             return Anna;
         },
         false},
        {"changed on disk by another program",
         [](EventStoreTest& t) {
             WriteBytes(t.file(), Anna);
             SetModified(t.file(), 1700000000, 1);
             t.store.load(t.file());
             WriteBytes(t.file(), Theirs);
             SetModified(t.file(), 1700000000, 5);
             return Theirs;
         },
         true},
    };
    for (const SaveSituation& situation : situations) {
        SCOPED_TRACE(situation.label);
        store.reset();
        QFile::remove(backup());
        const QByteArray before = situation.arrange(*this);
        typeEvent("Bruno");
        store.save(file());
        EXPECT_EQ(ReadBytes(backup()),
                  situation.keptAsBackup ? std::optional(before) : std::nullopt);
        EXPECT_FALSE(store.hasUnwrittenChanges());
        ASSERT_TRUE(store.listedFile().has_value());
        EXPECT_EQ(store.listedFile()->path, file());

        // The file now holds the list: a later save replaces it without another backup.
        QFile::remove(backup());
        typeEvent("Carla");
        store.save(file());
        EXPECT_EQ(ReadBytes(backup()), std::nullopt);
        EXPECT_EQ(ReadBytes(file()).value_or(QByteArray()).size(), (store.list().count() + 1) * 52);
        EXPECT_EQ(entries(), QStringList({"Quelbin.Ric"}));
    }
}

struct ChangeCase {
    const char* label;
    std::function<void(const QString& path, const QByteArray& loaded)> change;
    bool keptAsBackup;
};

// Another program (or another copy of this one) may write the file while the list holds what
// was loaded: every kind of change it can make is seen.
TEST_F(EventStoreTest, EveryKindOfChangeOnDiskSinceTheLoadIsSeen) {
    const ChangeCase cases[] = {
        {"unchanged", [](const QString&, const QByteArray&) {}, false},
        {"rewritten in place, same size, another time",
         [&](const QString& path, const QByteArray&) {
             WriteBytes(path, Theirs);
             SetModified(path, 1700000000, 5);
         },
         true},
        {"only the time differs by a nanosecond",
         [&](const QString& path, const QByteArray&) { SetModified(path, 1700000000, 2); }, true},
        {"grown",
         [&](const QString& path, const QByteArray& before) {
             WriteBytes(path, before + Record("Zeno"));
             SetModified(path, 1700000000, 1);
         },
         true},
        {"replaced by another file of the same size and time",
         [&](const QString& path, const QByteArray&) {
             const QString other = path + ".theirs";
             WriteBytes(other, Theirs);
             SetModified(other, 1700000000, 1);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         true},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(backup());
        WriteBytes(file(), Anna);
        SetModified(file(), 1700000000, 1);
        store.load(file());
        c.change(file(), Anna);
        const std::optional<QByteArray> before = ReadBytes(file());
        typeEvent("Bruno");
        store.save(file());
        EXPECT_EQ(ReadBytes(backup()), c.keptAsBackup ? before : std::nullopt);
        EXPECT_EQ(ReadBytes(file()).value_or(QByteArray()).size(), 3 * 52);
    }
}

TEST_F(EventStoreTest, ResetForgetsTheEventsAndTheFile) {
    WriteBytes(file(), Anna);
    store.load(file());
    typeEvent("Bruno");
    store.reset();
    EXPECT_EQ(store.list().count(), 0);
    EXPECT_FALSE(store.hasUnwrittenChanges());
    EXPECT_EQ(store.listedFile(), std::nullopt);
}

struct WriterCase {
    const char* label;
    // What other writers of the data folder hold when this store saves.
    std::function<void(EventStoreTest&, platform::FolderLock& other, EventStore& second)> arrange;
    bool refused;
};

// Two writers of one data folder (two users' copies, a window and an import) each load, change
// and save the whole file: the later save would undo the earlier one, so a save is refused,
// nothing written, while another writer is in the middle of its own.
TEST_F(EventStoreTest, ASaveIsRefusedWhileAnotherWriterHoldsTheFolder) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const WriterCase cases[] = {
        {"nobody else", [](EventStoreTest&, platform::FolderLock&, EventStore&) {}, false},
        {"another program holds the folder",
         [](EventStoreTest& t, platform::FolderLock& other, EventStore&) {
             ASSERT_EQ(other.tryLock(t.folder.path()), platform::FolderLock::Outcome::Taken);
         },
         true},
        {"another store claimed the file",
         [](EventStoreTest& t, platform::FolderLock&, EventStore& second) {
             second.claimEventFile(t.file());
         },
         true},
        {"another store claimed the file and gave it back",
         [](EventStoreTest& t, platform::FolderLock&, EventStore& second) {
             second.claimEventFile(t.file());
             second.releaseEventFile();
         },
         false},
        {"another program holds another folder",
         [&](EventStoreTest&, platform::FolderLock& other, EventStore&) {
             ASSERT_EQ(other.tryLock(elsewhere.path()), platform::FolderLock::Outcome::Taken);
         },
         false},
        {"this store claimed it first",
         [](EventStoreTest& t, platform::FolderLock& other, EventStore& second) {
             t.store.claimEventFile(t.file());
             EXPECT_EQ(other.tryLock(t.folder.path()),
                       platform::FolderLock::Outcome::HeldElsewhere);
             EXPECT_THROW(second.claimEventFile(t.file()), platform::Error);
         },
         false},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.label);
        platform::FolderLock other;
        EventStore second(formats, clock);
        store.releaseEventFile();
        WriteBytes(file(), Anna);
        store.load(file());
        typeEvent("Bruno");
        c.arrange(*this, other, second);
        if (c.refused) {
            try {
                store.save(file());
                ADD_FAILURE() << "saved over another writer";
            } catch (const platform::Error& error) {
                EXPECT_EQ(error.message(), EventFileInUseText(file()));
            }
            EXPECT_EQ(ReadBytes(file()), std::optional(Anna));
            EXPECT_TRUE(store.hasUnwrittenChanges());
        } else {
            store.save(file());
            EXPECT_EQ(ReadBytes(file()).value_or(QByteArray()).size(), 3 * 52);
            EXPECT_FALSE(store.hasUnwrittenChanges());
        }
        EXPECT_EQ(entries(), QStringList({"Quelbin.Ric"}));
    }
}

TEST_F(EventStoreTest, AClaimHoldsTheFolderAcrossSavesUntilGivenBack) {
    WriteBytes(file(), Anna);
    store.claimEventFile(file());
    store.load(file());
    for (const char* name : {"Bruno", "Carla"}) {
        typeEvent(name);
        store.save(file());
        platform::FolderLock other;
        EXPECT_EQ(other.tryLock(folder.path()), platform::FolderLock::Outcome::HeldElsewhere)
            << name;
    }
    store.releaseEventFile();
    platform::FolderLock other;
    EXPECT_EQ(other.tryLock(folder.path()), platform::FolderLock::Outcome::Taken);
}

// A folder that cannot be opened holds no lock: the save then fails on its own, as it did.
TEST_F(EventStoreTest, AMissingFolderIsClaimedWithoutALockAndItsSaveFailsAsBefore) {
    const QString missing = folder.path() + QStringLiteral("/manca/Quelbin.Ric");
    EXPECT_NO_THROW(store.claimEventFile(missing));
    typeEvent("Bruno");
    EXPECT_THROW(store.save(missing), platform::InOutError);
    EXPECT_TRUE(store.hasUnwrittenChanges());
}

struct CatchUpCase {
    const char* label;
    std::function<void(EventStoreTest&)> meanwhile;
    bool replaced;
    QStringList names;
};

// What another program stored while the list sat unchanged is loaded before the list is shown
// for changing; rows typed here, or a file that is no event file, keep the list as it is.
TEST_F(EventStoreTest, CatchingUpLoadsOnlyAFileWrittenSinceUnderAnUnchangedList) {
    const CatchUpCase cases[] = {
        {"nothing written", [](EventStoreTest&) {}, false, {"Anna"}},
        {"written by another program",
         [](EventStoreTest& t) {
             WriteBytes(t.file(), Theirs);
             SetModified(t.file(), 1700000000, 5);
         },
         true,
         {"Zeno"}},
        {"written, and a row typed here",
         [](EventStoreTest& t) {
             WriteBytes(t.file(), Theirs);
             SetModified(t.file(), 1700000000, 5);
             t.typeEvent("Bruno");
         },
         false,
         {"Anna", "Bruno"}},
        {"replaced by a file that is no event file",
         [](EventStoreTest& t) {
             WriteBytes(t.file(), QByteArray(52, 'x'));
             SetModified(t.file(), 1700000000, 5);
         },
         false,
         {"Anna"}},
        {"removed",
         [](EventStoreTest& t) { ASSERT_TRUE(QFile::remove(t.file())); },
         false,
         {"Anna"}},
    };
    for (const CatchUpCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(file(), Anna);
        SetModified(file(), 1700000000, 1);
        store.load(file());
        c.meanwhile(*this);
        EXPECT_EQ(store.catchUpWith(file()), c.replaced);
        EXPECT_EQ(NamesOf(store.list()), c.names);
    }
    // A list that holds no file, or another file, is never replaced.
    store.reset();
    WriteBytes(file(), Theirs);
    EXPECT_FALSE(store.catchUpWith(file()));
    EXPECT_EQ(store.list().count(), 0);
}

} // namespace
