// quelbin --calendar on|off: the calendar written from the event file and added to the
// calendar service where there is one, removed again; refused over the program's own files and
// over files that are not calendars.

#include "cli/EventCommands.h"
#include "core/CalendarService.h"
#include "core/EventStore.h"
#include "core/KeptCalendar.h"
#include "platform/RegionalSettings.h"
#include "support/EventLines.h"
#include "support/Fakes.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

// Public, for the situations of the tables to arrange.
class CalendarCommandTest : public ::testing::Test {
public:
    // Each test starts with a data folder, a settings file whose setup path points into it, and an
    // event file with two events, but with no calendar and no service entry.
    CalendarCommandTest() {
        QDir().mkpath(data());
        QDir().mkpath(settingsFolder.path());
        WriteBytes(settingsFile(), "[setup]\npath=" + QFile::encodeName(data()) + "/\n");
        // The clock and regional formats serve only to build and save the store here; the commands
        // are given just the settings folder and a fixed moment.
        fakes::Clock clock{QDateTime(QDate(2026, 12, 16), QTime(9, 41, 20))};
        fakes::RegionalSettings regional;
        platform::Formats formats(regional);
        platform::UseProgramSeparators(formats.current());
        EventStore store(formats, clock);
        store.list().add(MakeEvent("Maria", "--", "Compleanno", platform::EncodeDate(1980, 5, 3)));
        store.list().add(
            MakeEvent("Bisesto", "--", "Compleanno", platform::EncodeDate(1996, 2, 29)));
        // Saved where the settings file points; AMissingEventFileWritesNothing removes this file
        // to test the refusal.
        store.save(eventFile());
    }

    QString data() const { return home.path() + "/dati"; }
    QString eventFile() const { return data() + "/Quelbin.Ric"; }
    QString settingsFile() const { return settingsFolder.path() + "/Quelbin.Ini"; }
    // Given to both services; WithoutAServiceOnGivesTheAddressToSubscribeTo checks that this
    // folder is not created.
    QString sources() const { return home.path() + "/.config/evolution/sources"; }

    // The streams append to output and errors, which build up across calls until a test clears
    // them.
    int on(const CalendarService& service) {
        QTextStream out(&output);
        QTextStream err(&errors);
        const app::EventCommandPlace place{settings, QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
        return app::TurnCalendarOn(place, calendar, service, out, err);
    }
    // Turning off needs neither settings nor a time: only the calendar and the service.
    int off(const CalendarService& service) {
        QTextStream out(&output);
        QTextStream err(&errors);
        return app::TurnCalendarOff(calendar, service, out, err);
    }

    // Members initialize in declaration order, so home and settingsFolder must stay above
    // settings, calendar and the services that use their paths.
    QTemporaryDir home;
    QTemporaryDir settingsFolder;
    fakes::SettingsFolder settings{settingsFolder.path()};
    const KeptCalendar calendar{home.path() + "/.local/share/quelbin/Quelbin.ics"};
    // The two services differ only in the flag that says whether a calendar service is present.
    const CalendarService withService{sources(), true};
    const CalendarService withoutService{sources(), false};
    QString output;
    QString errors;
};

// Turning the calendar off twice is not an error: the second run succeeds and says the calendar is
// already off.
TEST_F(CalendarCommandTest, OnWritesTheCalendarAndAddsItToTheServiceOffRemovesBoth) {
    ASSERT_EQ(on(withService), 0) << errors.toStdString();
    EXPECT_EQ(errors, QString());
    // A missing file becomes empty bytes, so the contains checks fail instead of reading an empty
    // optional.
    const QByteArray written = ReadBytes(calendar.path()).value_or("");
    EXPECT_TRUE(written.contains("SUMMARY:Compleanno di Maria")) << written.constData();
    EXPECT_TRUE(written.contains("SUMMARY:Compleanno di Bisesto"));
    EXPECT_EQ(ReadBytes(withService.sourcePath()), CalendarSourceText(calendar.path()));
    EXPECT_TRUE(output.contains(calendar.path())) << output.toStdString();
    EXPECT_TRUE(output.contains("2 eventi"));
    EXPECT_TRUE(output.contains("\"Quelbin\""));

    // Cleared so that the exact comparison below sees only this step's line; errors are not
    // cleared, since any error fails the ASSERT and is printed.
    output.clear();
    ASSERT_EQ(off(withService), 0) << errors.toStdString();
    EXPECT_FALSE(QFile::exists(withService.sourcePath()));
    EXPECT_FALSE(QFile::exists(calendar.path()));
    EXPECT_EQ(output, "Calendario disattivato: rimosso " + calendar.path() + "\n");

    output.clear();
    ASSERT_EQ(off(withService), 0);
    EXPECT_EQ(output, "Calendario già disattivato: " + calendar.path() + " non c'è\n");
}

// With no service, on still writes the file and prints the file's URI for subscribing by hand.
TEST_F(CalendarCommandTest, WithoutAServiceOnGivesTheAddressToSubscribeTo) {
    ASSERT_EQ(on(withoutService), 0) << errors.toStdString();
    EXPECT_TRUE(QFile::exists(calendar.path()));
    EXPECT_FALSE(QFile::exists(sources())) << "no sources folder made for a missing service";
    EXPECT_TRUE(output.contains(CalendarFileUri(calendar.path()))) << output.toStdString();
}

// Status 1 with an error, and neither the calendar nor the service entry is written.
TEST_F(CalendarCommandTest, AMissingEventFileWritesNothing) {
    ASSERT_TRUE(QFile::remove(eventFile()));
    EXPECT_EQ(on(withService), 1);
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_FALSE(QFile::exists(calendar.path()));
    EXPECT_FALSE(QFile::exists(withService.sourcePath()));
}

// The label names the case in SCOPED_TRACE output.
struct Refusal {
    const char* label;
    // Puts something at the calendar's path; gives the file that must keep its bytes.
    std::function<QString(CalendarCommandTest&, const QString& path)> arrange;
};

// In every case on must exit 1 with one error line naming the calendar path, leave the kept file
// and the event file byte for byte, and add no service entry.
TEST_F(CalendarCommandTest, OnRefusesToReplaceTheProgramsFilesAndFilesThatAreNotCalendars) {
    const Refusal refusals[] = {
        {"a link to the event file",
         [](CalendarCommandTest& t, const QString& path) {
             // Writing through this link would overwrite the event file.
             EXPECT_TRUE(QFile::link(t.eventFile(), path));
             return t.eventFile();
         }},
        {"a link to the settings file",
         [](CalendarCommandTest& t, const QString& path) {
             EXPECT_TRUE(QFile::link(t.settingsFile(), path));
             return t.settingsFile();
         }},
        {"a hard link to an empty file of sayings",
         [](CalendarCommandTest& t, const QString& path) {
             // The hard link shares its data with the sayings file, so a write in place at the
             // calendar path would change that file, which must stay empty.
             const QString sayings = t.data() + "/Murphy.Dat";
             WriteBytes(sayings, QByteArray());
             EXPECT_EQ(::link(QFile::encodeName(sayings).constData(),
                              QFile::encodeName(path).constData()),
                       0);
             return sayings;
         }},
        {"a file of the user's",
         [](CalendarCommandTest&, const QString& path) {
             WriteBytes(path, "Lista della spesa\n");
             return path;
         }},
        {"a folder",
         [](CalendarCommandTest&, const QString& path) {
             // The file inside the folder is the one checked, so deleting or replacing the folder
             // shows up as changed bytes.
             EXPECT_TRUE(QDir().mkpath(path));
             WriteBytes(path + "/dentro.txt", "appunti\n");
             return path + "/dentro.txt";
         }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.label);
        // Links and files need the calendar's folder; mkpath also succeeds when it already exists.
        QDir().mkpath(QFileInfo(calendar.path()).absolutePath());
        const QString kept = refusal.arrange(*this, calendar.path());
        // Read before the command runs; a missing file gives nullopt both before and after, so the
        // comparison still holds.
        const std::optional<QByteArray> keptBytes = ReadBytes(kept);
        const std::optional<QByteArray> eventFileBytes = ReadBytes(eventFile());
        // Cleared on each pass so that the line count covers only this case.
        errors.clear();

        EXPECT_EQ(on(withService), 1);
        EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(calendar.path())) << errors.toStdString();
        EXPECT_EQ(ReadBytes(kept), keptBytes);
        EXPECT_EQ(ReadBytes(eventFile()), eventFileBytes);
        EXPECT_FALSE(QFile::exists(withService.sourcePath()));

        // The path may hold a folder, a file or a link, so both removals are tried to leave it
        // free for the next case.
        QDir(calendar.path()).removeRecursively();
        QFile::remove(calendar.path());
    }
}

} // namespace
