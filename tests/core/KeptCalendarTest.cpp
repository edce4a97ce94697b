// The calendar kept for calendar programs: written after every save while it exists, each
// write newer by a whole second, and only ever over a calendar.

#include "core/KeptCalendar.h"
#include "core/EventStore.h"
#include "platform/RegionalSettings.h"
#include "support/EventLines.h"
#include "support/Fakes.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the modification time to the nanosecond; if stat fails the failure is recorded and a
// zeroed time is returned.
struct timespec ModifiedTime(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mtim;
}

// Public, for the situations of the table to arrange.
class KeptCalendarTest : public ::testing::Test {
public:
    // Members are built in declaration order, so folder exists before calendar's path is built
    // from it. The "cal" folder is not created here: the calendar is registered with the store but
    // has no file until keepIt.
    KeptCalendarTest()
        : formats(regional), store(formats, clock), calendar(folder.path() + "/cal/Quelbin.ics") {
        platform::UseProgramSeparators(formats.current());
        store.keepCalendar(&calendar);
    }

    QString eventFile() const { return folder.path() + "/Quelbin.Ric"; }
    void typeEvent(const QString& name) {
        store.list().add(MakeEvent(name, "24/12/26", "Compleanno"));
    }
    // "(none)" marks a missing file so that failed expectations show its absence.
    QByteArray calendarBytes() const { return ReadBytes(calendar.path()).value_or("(none)"); }
    // An empty file at the path is enough for the store to write the calendar there.
    void keepIt() {
        QDir().mkpath(folder.path() + "/cal");
        WriteBytes(calendar.path(), QByteArray());
    }

    // Declared first so that it is built before calendar uses its path.
    QTemporaryDir folder;
    fakes::Clock clock{QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))};
    fakes::RegionalSettings regional;
    platform::Formats formats;
    EventStore store;
    KeptCalendar calendar;
};

// Without a file at the calendar path a save creates nothing there, not even the folder. Once the
// file exists, each save rewrites it from the current list. After remove returns true, saves
// create nothing, and a second remove returns false.
TEST_F(KeptCalendarTest, ASaveWritesTheCalendarOnlyWhileItIsKept) {
    typeEvent("Anna");
    store.save(eventFile());
    EXPECT_FALSE(QFile::exists(calendar.path()));
    EXPECT_FALSE(QFile::exists(folder.path() + "/cal")) << "not even its folder";

    keepIt();
    typeEvent("Bruno");
    store.save(eventFile());
    const QByteArray written = calendarBytes();
    EXPECT_TRUE(written.startsWith("BEGIN:VCALENDAR")) << written.constData();
    EXPECT_TRUE(written.contains("SUMMARY:Compleanno di Anna"));
    EXPECT_TRUE(written.contains("SUMMARY:Compleanno di Bruno"));

    store.list().remove(0);
    store.save(eventFile());
    EXPECT_FALSE(calendarBytes().contains("Anna"));
    EXPECT_TRUE(calendarBytes().contains("SUMMARY:Compleanno di Bruno"));

    ASSERT_TRUE(calendar.remove());
    typeEvent("Carla");
    store.save(eventFile());
    EXPECT_FALSE(QFile::exists(calendar.path()));
    EXPECT_FALSE(calendar.remove());
}

// The calendar service notices a changed file by its modification time in whole seconds: two
// saves within one second must still differ there.
TEST_F(KeptCalendarTest, EverySaveMovesTheCalendarsTimeByAWholeSecond) {
    // The fake clock stays fixed and the saves follow each other at once, yet each one must raise
    // the whole-second part of the time above the previous one.
    keepIt();
    struct timespec before = ModifiedTime(calendar.path());
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        typeEvent(QStringLiteral("Evento %1").arg(save));
        store.save(eventFile());
        const struct timespec after = ModifiedTime(calendar.path());
        EXPECT_GT(after.tv_sec, before.tv_sec);
        before = after;
    }
}

// link tells whether the calendar path must still be a symbolic link after the save.
struct PlaceCase {
    const char* label;
    // Puts something at the calendar's path; gives the file whose bytes must stay as they are,
    // or nothing when the calendar may be written there.
    std::function<QString(KeptCalendarTest&, const QString& path)> arrange;
    bool link = false;
};

// In every case the event file save must go through and clear the unwritten flag. Cases that
// return an empty path are the ones where the calendar may be written; the others name a file that
// must keep its bytes.
TEST_F(KeptCalendarTest, OnlyACalendarOrAnEmptyFileIsReplacedAndTheSaveStandsEither) {
    const PlaceCase cases[] = {
        {"a file of the user's",
         [](KeptCalendarTest&, const QString& path) {
             WriteBytes(path, "Lista della spesa\n");
             return path;
         }},
        {"a link to a file of the user's",
         [](KeptCalendarTest& t, const QString& path) {
             const QString theirs = t.folder.path() + "/note.txt";
             WriteBytes(theirs, "appunti\n");
             // The link stays and its target keeps its bytes: the calendar is not written through
             // a link to a file that is not a calendar.
             EXPECT_TRUE(QFile::link(theirs, path));
             return theirs;
         },
         true},
        {"a link to the event file",
         [](KeptCalendarTest& t, const QString& path) {
             // Here the file to protect is the event file itself, which the save has just
             // rewritten, so the check is that it does not now hold a calendar.
             EXPECT_TRUE(QFile::link(t.eventFile(), path));
             return t.eventFile();
         },
         true},
        {"a folder",
         [](KeptCalendarTest&, const QString& path) {
             // A folder at the path is left alone, along with the file inside it.
             EXPECT_TRUE(QDir().mkpath(path));
             WriteBytes(path + "/dentro.txt", "appunti\n");
             return path + "/dentro.txt";
         }},
        {"an earlier calendar",
         [](KeptCalendarTest&, const QString& path) {
             WriteBytes(path, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
             return QString();
         }},
        {"an empty file",
         [](KeptCalendarTest&, const QString& path) {
             WriteBytes(path, QByteArray());
             return QString();
         }},
        {"a link to a calendar elsewhere",
         [](KeptCalendarTest& t, const QString& path) {
             const QString elsewhere = t.folder.path() + "/altrove.ics";
             WriteBytes(elsewhere, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
             // A link to a calendar is written through: the target gets the new events and the
             // link stays a link.
             EXPECT_TRUE(QFile::link(elsewhere, path));
             return QString();
         },
         true},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder and calendar; reset empties the list, and the first save
        // writes an ordinary calendar there before arrange puts something else in its place.
        QTemporaryDir place;
        const KeptCalendar there(place.path() + "/Quelbin.ics");
        store.keepCalendar(&there);
        store.reset();
        typeEvent("Anna");
        store.save(eventFile());
        const QString kept = c.arrange(*this, there.path());
        // Snapshot of the file that must stay unchanged, or nothing when the calendar may be
        // written.
        const std::optional<QByteArray> keptBytes = kept.isEmpty() ? std::nullopt : ReadBytes(kept);
        const QByteArray eventFileBefore = ReadBytes(eventFile()).value_or("");

        typeEvent("Bruno");
        ASSERT_NO_THROW(store.save(eventFile()));

        // The event file bytes must differ from before the save, so that save was not given up
        // because of the calendar.
        EXPECT_NE(ReadBytes(eventFile()).value_or(""), eventFileBefore) << "the save stands";
        EXPECT_FALSE(store.hasUnwrittenChanges());
        if (kept.isEmpty()) {
            const QByteArray written = ReadBytes(there.path()).value_or("");
            EXPECT_TRUE(written.contains("SUMMARY:Compleanno di Bruno")) << written.constData();
        } else if (kept != eventFile()) {
            EXPECT_EQ(ReadBytes(kept), keptBytes);
        } else {
            EXPECT_FALSE(ReadBytes(eventFile()).value_or("").startsWith("BEGIN:VCALENDAR"));
        }
        EXPECT_EQ(QFileInfo(there.path()).isSymLink(), c.link);
        // No entry containing ".tmp" may be left in the folder after the save.
        EXPECT_EQ(EntriesOf(place.path()).filter(".tmp").size(), 0) << "no temporary file left";
    }
    // After the loop the store still points to the last case's calendar, which no longer exists,
    // so it is pointed back at the fixture's calendar.
    store.keepCalendar(&calendar);
}

// remove throws KeptCalendarError on a file that is not a calendar and leaves its bytes alone; on
// a link it removes only the link.
TEST_F(KeptCalendarTest, EndingKeepsWhatIsNotACalendarAndRemovesOnlyTheLink) {
    QDir().mkpath(folder.path() + "/cal");
    WriteBytes(calendar.path(), "Lista della spesa\n");
    EXPECT_THROW(calendar.remove(), KeptCalendarError);
    EXPECT_EQ(ReadBytes(calendar.path()), QByteArray("Lista della spesa\n"));

    ASSERT_TRUE(QFile::remove(calendar.path()));
    const QString elsewhere = folder.path() + "/altrove.ics";
    WriteBytes(elsewhere, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(QFile::link(elsewhere, calendar.path()));
    EXPECT_TRUE(calendar.remove());
    EXPECT_FALSE(QFileInfo(calendar.path()).isSymLink());
    EXPECT_TRUE(QFile::exists(elsewhere)) << "what the link led to stays";
}

// An absolute XDG_DATA_HOME is used as given; an empty or relative one falls back to the home
// folder's ".local/share", as the XDG base directory rules require. "quelbin/Quelbin.ics" is then
// appended.
TEST(KeptCalendarPath, LiesInTheDataHomeOrItsStandIn) {
    struct Row {
        const char* xdgDataHome;
        const char* expected;
    };
    const Row rows[] = {
        {"/dati/utente", "/dati/utente/quelbin/Quelbin.ics"},
        {"", "/home/anna/.local/share/quelbin/Quelbin.ics"},
        {"relativa/cartella", "/home/anna/.local/share/quelbin/Quelbin.ics"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xdgDataHome);
        EXPECT_EQ(KeptCalendar::PathFor(row.xdgDataHome, "/home/anna"), row.expected);
    }
}

} // namespace
