/*
 * Tests the start-up routine that the clock window's FormShow runs: it reads the settings into
 * state().inForce, loads the event file, starts the clock, and shows reminders as checkDay and
 * lastDay decide. The StartupRoutine fixture seeds the settings file and a valid event file in a
 * temporary folder. Its store, forget and stored helpers write, remove and read keys of the setup
 * section. runStartup sends any failure to the error box, so each test can read it back through
 * shown("error"). FirstStart removes both files, and answerSetupDialog queues the user's moves
 * inside the modal setup dialog that start-up opens in that case.
 */
#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/SettingsStore.h"
#include "gui/clock/ClockWindow.h"
#include "gui/clock/SecondTimer.h"
#include "gui/events/EventsWindow.h"
#include "gui/murphy/MurphyWindow.h"
#include "gui/settings/DirectoryLists.h"
#include "gui/settings/SetupDialog.h"
#include "platform/RegionalSettingsDetail.h"
#include "support/EventLines.h"
#include "support/ProgramFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Default that stored() returns for a missing key, so a test can tell a missing key from one
// stored empty.
const QString Absent = QStringLiteral("<absent>");

// The fixture's today is 16 December 2026.
const QString Anna = MakeEventLine("Anna", "18/12/26", "Compleanno");
// Already past this year, so Bruno gives no reminder and only proves the check skips lines.
const QString Bruno = MakeEventLine("Bruno", "02/03/26", "Onomastico");
// The reminder box pads the name to 30 characters, while the notification for the same reminder
// carries the bare name.
const QString AnnaReminder =
    "Dopodomani ricordati il Compleanno di " + QString("Anna").leftJustified(30);

class StartupRoutine : public ProgramFixture {
protected:
    // Seeds the stored folder with a trailing slash, checkDay False and lastDay one day before
    // today, so by default each start checks once.
    StartupRoutine() {
        for (const auto& [key, value] : std::vector<std::pair<QString, QString>>{
                 {"path", folder() + "/"}, {"checkDay", "False"}, {"lastDay", "15/12/2026"}})
            store(key, value);
        writeEventFile({Anna, Bruno});
    }

    // Absolute path without a trailing slash; settings and DataDir hold it with "/" appended.
    QString folder() const { return QDir(dataDir.path()).absolutePath(); }
    TSetup& setup() { return *program.Setup(); }
    EventList& events() { return program.Eventi()->events(); }
    // The clock counts as running once the clock window's Timer1 is enabled.
    bool clockRuns() { return program.QelTimer()->Timer1->isEnabled(); }

    void store(const QString& key, const QString& value) {
        WriteSetting(profile, "Quelbin.Ini", key, "setup", value);
    }
    // Takes the key out of the settings file, as if it had never been written.
    void forget(const QString& key) {
        // Reads the whole file, drops every line that begins with "key=" in any section, and
        // writes the rest back truncated.
        QFile file(settingsDir.filePath("Quelbin.Ini"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // The '=' in the match keeps a key that only begins with this one, such as "pathX", in the
        // file.
        lines.removeIf([&](const QByteArray& line) { return line.startsWith(key.toUtf8() + '='); });
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n'));
    }
    QString stored(const QString& key) const {
        return profile.readString("Quelbin.Ini", "setup", key, Absent, 1023);
    }

    // A valid event file holding lines, written the way the program writes it.
    void writeEventFile(const QStringList& lines) {
        // The save path comes from inForce.DataDir, so it points at the test folder for the save
        // and is then put back as it was.
        const QString dataDirBefore = state().inForce.DataDir;
        state().inForce.DataDir = folder() + "/";
        ReplaceLines(events(), lines);
        state().events.save(EventFilePath(state().inForce.DataDir));
        // Back to a list that holds nothing yet, as before any load: nothing typed into it
        // that the setup dialog's OK would save over the file.
        state().events.reset();
        state().inForce.DataDir = dataDirBefore;
    }

    // Runs the start-up routine as the program does, its errors going to the error box.
    void runStartup() {
        // Runs the start-up inside the error handler, so a thrown error becomes an "error" call on
        // the fake desktop instead of leaving the test.
        errors.run([this] { program.QelTimer()->FormShow(); });
    }

    // Texts of the fake desktop's calls of one kind, in the order they came.
    QStringList shown(const QString& what) const { return desktop.textsOf(what); }
    QStringList reminders() const { return shown("dialog"); }

    QTemporaryDir dataDir;
};

// With "TRUE" the message flag is on and the lead is 7, and the routine shows neither a message
// nor an error.
TEST_F(StartupRoutine, ReadsTheSettingsLoadsTheEventsAndStartsTheClock) {
    store("messages", "TRUE");
    store("dayBefore", "7");
    ASSERT_FALSE(clockRuns());

    runStartup();

    EXPECT_EQ(state().inForce.DataDir, folder() + "/");
    EXPECT_TRUE(state().inForce.ShowMessages);
    EXPECT_EQ(state().inForce.DaysBefore, 7);
    EXPECT_EQ(LinesOf(events()), QStringList({Anna, Bruno}));
    EXPECT_TRUE(clockRuns());
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(shown("message"), QStringList());
    EXPECT_EQ(shown("error"), QStringList());
}

// Carla's date is today's day and month in another year, so she gets the "today" reminder beside
// Anna's one two days ahead.
TEST_F(StartupRoutine, EachReminderAtStartIsAlsoANormalNotificationSentAsItsBoxOpens) {
    writeEventFile({Anna, Bruno, MakeEventLine("Carla", "16/12/80", "Anniversario")});
    std::vector<std::size_t> sentWhenABoxOpened;
    // Called each time a box runs its modal loop, recording how many notifications were already
    // sent at that moment.
    desktop.whileModal = [&] { sentWhenABoxOpened.push_back(notifications.sent.size()); };

    runStartup();

    const std::vector<platform::Notification> expected = {
        {"Promemoria", "Dopodomani ricordati il Compleanno di Anna",
         platform::NotificationUrgency::Normal},
        {"Promemoria", "Oggi ricordati l'Anniversario di Carla",
         platform::NotificationUrgency::Normal}};
    EXPECT_EQ(notifications.sent, expected);
    // One notification before the first box and two before the second show that each box's
    // notification precedes it.
    EXPECT_EQ(sentWhenABoxOpened, (std::vector<std::size_t>{1, 2}));
}

// Missing, empty or non-numeric values give 4, as does "260", which is too big for a quint8. "-1"
// gives 255, "0" is kept, and "4.5" gives 4.
TEST_F(StartupRoutine, TheLeadIsFourUnlessTheSettingIsAWholeNumber) {
    struct Case {
        std::optional<QString> stored;
        quint8 expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 4}, {"", 4},    {"abc", 4},  {"7", 7}, {"9", 9},
        {"12", 12},        {"260", 4}, {"-1", 255}, {"0", 0}, {"4.5", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("<missing>").toStdString());
        if (c.stored)
            store("dayBefore", *c.stored);
        else
            forget("dayBefore");
        // A value that no row expects, so a result cannot pass just by being left over from the
        // previous row.
        state().inForce.DaysBefore = 99;
        runStartup();
        EXPECT_EQ(state().inForce.DaysBefore, c.expected);
        EXPECT_EQ(shown("error"), QStringList());
    }
}

// Any spelling of "true" for checkDay checks at every start and leaves lastDay as stored.
// Otherwise a lastDay before today checks and writes today, while today or a later day skips the
// check. A missing, empty, unparsable or impossible lastDay checks, writes today, and also turns
// on every-start checking.
TEST_F(StartupRoutine, CheckDayAndLastDayDecideTheReminderCheck) {
    struct Case {
        const char* title;
        std::optional<QString> checkDay;
        std::optional<QString> lastDay;
        bool checks;
        bool startBoxTicked;
        QString lastDayAfter;
        QString checkDayAfter;
    };
    const std::vector<Case> cases = {
        {"check at every start", "True", "16/12/2026", true, true, "16/12/2026", "True"},
        {"in small letters", "true", "", true, true, "", "true"},
        {"last check yesterday", "False", "15/12/2026", true, false, "16/12/2026", "False"},
        {"last check long ago", std::nullopt, "01/01/1999", true, false, "16/12/2026", Absent},
        {"already checked today", "False", "16/12/2026", false, false, "16/12/2026", "False"},
        {"clock set back", "False", "20/12/2026", false, false, "20/12/2026", "False"},
        {"no last check", "False", std::nullopt, true, true, "16/12/2026", "True"},
        {"empty last check", "False", "", true, true, "16/12/2026", "True"},
        {"not a date", "False", "ieri", true, true, "16/12/2026", "True"},
        {"a day the calendar lacks", "False", "30/02/2026", true, true, "16/12/2026", "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Earlier rows' boxes are dropped, so reminders() sees only this run.
        desktop.calls.clear();
        // Unticked first, so a ticked box after the run can only come from this row's settings.
        setup().StartCheckBox->setChecked(false);
        // An empty optional removes the key instead of storing it, which is what the "missing"
        // rows need.
        c.checkDay ? store("checkDay", *c.checkDay) : forget("checkDay");
        c.lastDay ? store("lastDay", *c.lastDay) : forget("lastDay");

        runStartup();

        EXPECT_EQ(reminders(), c.checks ? QStringList({AnnaReminder}) : QStringList());
        EXPECT_EQ(setup().StartCheckBox->isChecked(), c.startBoxTicked);
        EXPECT_EQ(stored("lastDay"), c.lastDayAfter);
        EXPECT_EQ(stored("checkDay"), c.checkDayAfter);
        EXPECT_EQ(shown("error"), QStringList());
    }
}

// Once a day chosen in the setup dialog one evening; the next morning's first start checks,
// and a second start that day does not, whatever the short date of the regional settings.
TEST_F(StartupRoutine, OnceADayStaysOnceADayInEveryLocale) {
    struct Case {
        const char* locale;
        const char* annasDate; // 18 December in the locale's order of day, month and year
    };
    const Case cases[] = {
        {"it_IT", "18/12/26"}, {"en_US", "12/18/26"}, {"C", "18/12/26"},
        {"hu_HU", "26/12/18"}, {"ko_KR", "26/12/18"}, {"hr_HR", "18/12/26"},
        {"sr_RS", "18/12/26"}, {"bg_BG", "18/12/26"}, {"ar_EG", "18/12/26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Regional settings taken from a real locale, then the formats reloaded and FormCreate run
        // again, so everything afterwards uses that locale's short date.
        regional.settings = platform::detail::SettingsFromLocale(QLocale(c.locale));
        formats.reloadFromSystem();
        program.QelTimer()->FormCreate();
        // Anna's line is written in the locale's own date order, so the event parses as 18
        // December in each locale.
        const QString anna = MakeEventLine("Anna", c.annasDate, "Compleanno");
        writeEventFile({anna});
        store("checkDay", "False");
        setup().StartCheckBox->setChecked(false);

        // OK is pressed the evening before with every-start unticked; it stores the settings and
        // its own check's date.
        clock.current = QDateTime(QDate(2026, 12, 15), QTime(20, 0));
        setup().DirectoryListBox1->setDirectory(folder());
        errors.run([this] { setup().OkButtonClick(); });
        ASSERT_EQ(shown("error"), QStringList());
        // The boxes from OK are dropped, so only the two morning starts are counted.
        desktop.calls.clear();

        clock.current = QDateTime(QDate(2026, 12, 16), QTime(8, 0));
        // The first start sees an older lastDay and checks once. The second must read back the
        // date the first stored in this locale's order. If it could not, it would check again and
        // switch checkDay to True, as the "not a date" row shows.
        runStartup();
        runStartup();

        const QString reminder =
            "Dopodomani ricordati il Compleanno di " + QString("Anna").leftJustified(30);
        EXPECT_EQ(reminders(), QStringList{reminder});
        EXPECT_FALSE(setup().StartCheckBox->isChecked());
        EXPECT_EQ(stored("checkDay"), "False");
        EXPECT_EQ(shown("error"), QStringList());
    }
}

// The file holds Bruno before Anna; the stored "sorted" setting must be in force before the load
// for the sorted row to come out as Anna, Bruno.
TEST_F(StartupRoutine, SortingComesFromTheSettingBeforeTheEventsAreLoaded) {
    writeEventFile({Bruno, Anna});
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted);
        store("sorted", BoolText(sorted));
        runStartup();
        EXPECT_EQ(setup().cbSorted->isChecked(), sorted);
        EXPECT_EQ(events().isSorted(), sorted);
        EXPECT_EQ(LinesOf(events()),
                  sorted ? QStringList({Anna, Bruno}) : QStringList({Bruno, Anna}));
    }
}

// The queued shot runs inside the Murphy window's modal loop. It records that the clock already
// runs there while no events are loaded and no reminder has shown, then closes the window with a
// click on its memo.
TEST_F(StartupRoutine, MurphyShowsFirstWithTheClockAlreadyTicking) {
    store("startMurphy", "TRUE");
    QFile murphy(folder() + "/Murphy.Dat");
    ASSERT_TRUE(murphy.open(QIODevice::WriteOnly));
    // Two CRLF-ended lines for the Murphy window to show.
    murphy.write("Legge\r\nTesto\r\n");
    murphy.close();

    bool clockRanBehindMurphy = false;
    int eventsWhileMurphy = -1;
    QStringList remindersWhileMurphy;
    QTimer::singleShot(0, [&] {
        TMurphyForm& form = *program.MurphyForm();
        clockRanBehindMurphy = form.isVisible() && clockRuns();
        eventsWhileMurphy = events().count();
        remindersWhileMurphy = reminders();
        QTest::mouseClick(form.Memo1->viewport(), Qt::LeftButton);
    });
    runStartup();

    EXPECT_TRUE(clockRanBehindMurphy);
    EXPECT_EQ(eventsWhileMurphy, 0);
    EXPECT_EQ(remindersWhileMurphy, QStringList());
    EXPECT_TRUE(setup().MurphyCheckBox->isChecked());
    EXPECT_EQ(reminders(), QStringList({AnnaReminder}));
    EXPECT_FALSE(program.MurphyForm()->isVisible());
}

// The event file is removed while the Murphy window is open. The load after it then fails with
// "File not found.", but the clock keeps running, no reminder shows and lastDay stays at
// yesterday.
TEST_F(StartupRoutine, AnEventFileThatVanishesBeforeLoadingIsReportedWithTheClockRunning) {
    store("startMurphy", "TRUE");
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QFile::remove(folder() + "/Quelbin.Ric"));
        program.MurphyForm()->close();
    });
    runStartup();

    EXPECT_EQ(shown("error"), QStringList({"File not found."}));
    EXPECT_TRUE(clockRuns());
    EXPECT_EQ(reminders(), QStringList());
    EXPECT_EQ(stored("lastDay"), "15/12/2026");
}

// Neither the settings file nor the event file exists, so start-up must ask for the folder.
class FirstStart : public StartupRoutine {
protected:
    FirstStart() {
        QFile::remove(settingsDir.filePath("Quelbin.Ini"));
        QFile::remove(folder() + "/Quelbin.Ric");
    }

    // Each default is the opposite of what the tests expect, so a dialog callback that never ran
    // fails their checks.
    struct SeenInDialog {
        bool visible = false;
        bool modal = false;
        bool cancelHidden = false;
        bool messagesTicked = true;
        bool clockRan = true;
        QString directory;
    };

    // Arms what the user does in the setup dialog that start-up shows: the folder is chosen
    // and OK pressed, after act.
    void answerSetupDialog(const std::function<void()>& act = {}) {
        // Shared with the queued lambda, which runs after this call returns; seen() reads the copy
        // from the latest call.
        auto seen = std::make_shared<SeenInDialog>();
        QTimer::singleShot(0, [this, seen, act] {
            seen->visible = setup().isVisible();
            seen->modal = QApplication::activeModalWidget() == &setup();
            seen->cancelHidden = setup().CancelButton->isHidden();
            seen->messagesTicked = setup().CheckBox1->isChecked();
            seen->clockRan = clockRuns();
            seen->directory = setup().DirectoryListBox1->directory();
            if (act)
                act();
            // After act, the test folder is chosen and OK clicked. If the dialog is still open
            // afterwards, reject closes it so start-up's modal loop returns and the test cannot
            // hang.
            setup().DirectoryListBox1->setDirectory(folder());
            setup().OkButton->click();
            if (setup().isVisible())
                setup().reject();
        });
        lastSeen_ = seen;
    }
    const SeenInDialog& seen() const { return *lastSeen_; }

private:
    std::shared_ptr<SeenInDialog> lastSeen_;
};

// The dialog comes up modal without Cancel, with messages unticked and the clock not yet started.
// After OK, the chosen folder is in force and stored, a valid event file exists there, and the
// lead falls back to 4.
TEST_F(FirstStart, AsksForTheFolderThenGoesOnWithTheChosenSettings) {
    answerSetupDialog([&] { setup().MurphyCheckBox->setChecked(false); });
    runStartup();

    EXPECT_EQ(shown("message"), QStringList({"File eventi mancante o errato."}));
    EXPECT_TRUE(seen().visible);
    EXPECT_TRUE(seen().modal);
    EXPECT_TRUE(seen().cancelHidden);
    EXPECT_FALSE(seen().messagesTicked);
    EXPECT_FALSE(seen().clockRan);
    EXPECT_EQ(seen().directory, QDir::currentPath());
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(state().inForce.DataDir, folder() + "/");
    EXPECT_EQ(stored("path"), folder() + "/");
    EXPECT_TRUE(ValidateEventFile(folder() + "/Quelbin.Ric"));
    EXPECT_TRUE(clockRuns());
    EXPECT_EQ(state().inForce.DaysBefore, 4);
    EXPECT_EQ(shown("error"), QStringList());
}

// Anna is put in the list first, so OK's save writes her into the new file. OK checks once without
// a notification, and only with every-start chosen does start-up check again and notify. lastDay
// then stays stored empty.
TEST_F(FirstStart, OkChecksOnceAndStartUpAgainOnlyWhenEveryStartIsChosen) {
    for (const bool everyStart : {false, true}) {
        SCOPED_TRACE(everyStart);
        desktop.calls.clear();
        notifications.sent.clear();
        QFile::remove(settingsDir.filePath("Quelbin.Ini"));
        QFile::remove(folder() + "/Quelbin.Ric");
        ReplaceLines(events(), {Anna});
        setup().StartCheckBox->setChecked(false);
        answerSetupDialog([&] { setup().StartCheckBox->setChecked(everyStart); });
        runStartup();

        const int checks = everyStart ? 2 : 1;
        EXPECT_EQ(reminders(), QStringList(checks, AnnaReminder));
        // Only the check of the start is also a notification, not the one of the dialog's OK.
        EXPECT_EQ(notifications.sent.size(), everyStart ? 1u : 0u);
        EXPECT_EQ(stored("checkDay"), BoolText(everyStart));
        EXPECT_EQ(stored("lastDay"), everyStart ? "" : "16/12/2026");
    }
}

// Even when the setting says TRUE, the first-start dialog shows messages unticked, and OK stores
// False.
TEST_F(FirstStart, MessagesUntickedInTheDialogEvenWhenTheSettingSaysTrue) {
    store("messages", "TRUE");
    answerSetupDialog();
    runStartup();
    EXPECT_FALSE(seen().messagesTicked);
    EXPECT_EQ(stored("messages"), "False");
    EXPECT_FALSE(state().inForce.ShowMessages);
}

TEST_F(FirstStart, AStoredFolderWithoutAValidFileStartsTheListThere) {
    QTemporaryDir other;
    const QString otherFolder = QDir(other.path()).absolutePath();
    QFile bad(otherFolder + "/Quelbin.Ric");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Fifty-two bytes of 'x' do not form a valid event file, so the stored folder exists but
    // start-up still asks.
    bad.write(QByteArray(52, 'x'));
    bad.close();
    store("path", otherFolder + "/");

    answerSetupDialog();
    runStartup();

    EXPECT_EQ(shown("message"), QStringList({"File eventi mancante o errato."}));
    EXPECT_EQ(seen().directory, otherFolder);
    EXPECT_EQ(state().inForce.DataDir, folder() + "/");
}

// The stored folder no longer exists, so the folder list keeps its earlier directory and no error
// is shown.
TEST_F(FirstStart, AStoredFolderThatIsGoneLeavesTheListWhereItIs) {
    const QString listBefore = setup().DirectoryListBox1->directory();
    store("path", folder() + "/weg/");

    answerSetupDialog();
    runStartup();

    EXPECT_EQ(shown("message"), QStringList({"File eventi mancante o errato."}));
    EXPECT_EQ(seen().directory, listBefore);
    EXPECT_EQ(shown("error"), QStringList());
    EXPECT_TRUE(clockRuns());
}

// Showing the main window only queues the start-up. Right after the call the clock is stopped and
// DataDir is still empty. qWaitFor spins the event loop until the queued routine has run.
TEST_F(StartupRoutine, ShowingTheProgramQueuesItForTheEventLoop) {
    program.showMainWindow();
    EXPECT_TRUE(program.QelTimer()->isVisible());
    EXPECT_FALSE(clockRuns());
    EXPECT_TRUE(state().inForce.DataDir.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return clockRuns(); }));
    EXPECT_EQ(state().inForce.DataDir, folder() + "/");
    EXPECT_EQ(LinesOf(events()), QStringList({Anna, Bruno}));
    program.QelTimer()->hide();
}

} // namespace
