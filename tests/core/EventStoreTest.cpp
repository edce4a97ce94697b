// When a save keeps the old event file as a backup: only when the list does not hold the file
// as it stands, so that events only the file holds are never lost to a save.

#include "core/EventStore.h"
#include "platform/Errors.h"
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

} // namespace
