// Ending the program: by Quit, by the main window's close box, or by the session (a signal).
// The program can always be ended, and the rows it holds reach a file on the way out: the
// event file, or when that cannot take them, a rescue file in the user's state folder.

#include "core/EventFile.h"
#include "core/EventStore.h"
#include "gui/events/EventsWindowSupport.h"
#include "platform/DesktopServices.h"
#include "platform/FolderLock.h"
#include "support/EventLines.h"
#include "support/FileBytes.h"
#include "support/SavedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <vector>

namespace {

using platform::DialogButton;
using platform::DialogKind;

// Dates as the file gives them back.
const QString Anna = MakeEventLine("Anna", "18/12/26", "Compleanno");
// Anna and Bruno are the stored rows. Dora is the row the tests type.
const QString Bruno = MakeEventLine("Bruno Neri", "05/01/27", "Onomastico");
const QString Dora = MakeEventLine("Dora", "01/02/27", "Ricordarsi");

// The warning shown when the rows could not be written, offering Yes and No.
const QString Question = QStringLiteral("Gli eventi non sono stati salvati. Uscire comunque ?");
// The error that every refused write of a setting reports.
const QString SettingsRefused = QStringLiteral("Unable to write to Quelbin.Ini.");

// How the user ends the program.
struct UserWay {
    // Used in SCOPED_TRACE, to show which way failed.
    const char* label;
    std::function<void(TQelTimer&)> end;
};
// Tests loop over these, so each case runs once by Quit and once by the close box.
const std::vector<UserWay> UserWays = {
    {"Quit", [](TQelTimer& w) { w.Quit1->trigger(); }},
    {"main window's close box", [](TQelTimer& w) { w.close(); }},
};

class Ending : public EventsFixture {
protected:
    // XDG_STATE_HOME points at a temporary folder, so every rescue file lands inside the test.
    // markWritten makes Anna and Bruno count as stored, so only a row added later leaves something
    // unwritten.
    Ending() {
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateDir.path()));
        ReplaceLines(events(), {Anna, Bruno});
        events().markWritten();
        main().show();
    }

    TQelTimer& main() { return *program.QelTimer(); }
    // The rescue folder is "quelbin" under the state folder, and rescue file paths below are built
    // from it.
    QString rescueFolder() const { return stateDir.path() + "/quelbin"; }
    QString rescuePath(const QString& name) const { return rescueFolder() + "/" + name; }
    // An empty list when the folder does not exist.
    QStringList rescueFiles() const { return EntriesOf(rescueFolder()); }

    // The events window open, a row typed in it.
    void openAndType() {
        // The window is opened before the row is added, so the new row is the only change.
        open();
        events().add(EventFromLine(Dora));
    }
    // A row typed in the editor after the events window was closed under it.
    void typeAfterTheWindowClosed() {
        // Inserisci opens the editor, then the events window closes under it. OK in the editor
        // still adds the row, which the assertion below requires to equal Dora.
        open();
        eventi().Inserisci->click();
        eventi().close();
        editor().inputName->setText("Dora");
        editor().dateInput->setText("01/02/27");
        editor().TipoEvento->setItemIndex(3);
        editor().okButton->click();
        ASSERT_FALSE(eventi().isVisible());
        ASSERT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Dora}));
        // Clears the calls made so far, so the tests see only those made while ending.
        desktop.calls.clear();
    }

    // A subfolder that does not exist, so writing the event file fails with "File not found."
    void refuseEvents() { state().inForce.DataDir = dataDir.path() + "/missing/"; }
    void acceptEvents() { state().inForce.DataDir = dataDir.path() + "/"; }
    // A folder where the settings file should be: every write of a setting is refused.
    void refuseSettings() { ASSERT_TRUE(QDir(settingsDir.path()).mkpath("Quelbin.Ini/inside")); }
    // A file where the state folder should be: no rescue file can be made.
    void refuseRescue() {
        // A plain file named "blocked" becomes the state folder, so making blocked/quelbin fails
        // and no rescue file can be written.
        WriteBytes(stateDir.path() + "/blocked", "a file");
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateDir.path() + "/blocked"));
    }

    // The lines of an event file anywhere, read as the program reads its own.
    QStringList linesOf(const QString& path) {
        // The order matters. The list is saved before the load, because the load replaces it. The
        // file is copied under the event file name into a temporary folder, loaded through the
        // program's own code, and then the saved list and DataDir are put back, so the test goes
        // on as it was.
        EXPECT_TRUE(ValidateEventFile(path)) << path.toStdString();
        QTemporaryDir other;
        EXPECT_TRUE(QFile::copy(path, other.filePath(EventFileName)));
        const QString dataDirKept = state().inForce.DataDir;
        const QStringList kept = LinesOf(events());
        state().inForce.DataDir = other.path() + "/";
        state().events.load(EventFilePath(state().inForce.DataDir));
        const QStringList read = LinesOf(events());
        ReplaceLines(events(), kept);
        state().inForce.DataDir = dataDirKept;
        return read;
    }
    QStringList eventFileLines() { return linesOf(eventFilePath()); }

    // The nth call of one kind.
    const fakes::DesktopCall& call(const QString& what, int nth = 0) const {
        for (const fakes::DesktopCall& c : desktop.calls) {
            // nth-- compares, then decrements. With nth 1, the first match compares 1 with 0 and
            // fails, leaving nth at 0, so the second match is returned.
            if (c.what == what && nth-- == 0)
                return c;
        }
        // A default call is returned when none matches, so the caller's reference stays valid.
        // ADD_FAILURE records the failure without stopping the test.
        static const fakes::DesktopCall none;
        ADD_FAILURE() << "no call " << what.toStdString();
        return none;
    }

    // Restores XDG_STATE_HOME after the test, since the constructor and refuseRescue change it.
    SavedEnvironmentVariable savedStateHome{"XDG_STATE_HOME"};
    QTemporaryDir stateDir;
};

// ---- The events cannot be written: the user chooses ---------------------------------------

TEST_F(Ending, EventsThatCannotBeWrittenAreReportedThenAskedAboutAndNoKeepsTheProgram) {
    struct Start {
        const char* label;
        std::function<void()> prepare;
        // Whether the events window must still be shown after No.
        bool windowOpen;
    };
    const std::vector<Start> starts = {
        {"events window open", [this] { openAndType(); }, true},
        {"row added after the window closed", [this] { typeAfterTheWindowClosed(); }, false},
    };
    for (const Start& start : starts) {
        for (const UserWay& way : UserWays) {
            SCOPED_TRACE(std::string(start.label) + ", " + way.label);
            // Each round starts from the two stored rows. The folder is accepted while the row is
            // prepared and refused only just before ending, so only the write on the way out
            // fails.
            ReplaceLines(events(), {Anna, Bruno});
            acceptEvents();
            start.prepare();
            refuseEvents();
            desktop.calls.clear();
            // One answer is queued: No to the question.
            desktop.answers = {DialogButton::No};

            way.end(main());

            // The write error is shown first, then the question. No other box follows.
            EXPECT_EQ(desktop.whats(), QStringList({"error", "dialog"}));
            EXPECT_EQ(desktop.textsOf("error"), QStringList{"File not found."});
            EXPECT_EQ(call("dialog").text, Question);
            EXPECT_EQ(call("dialog").kind, DialogKind::Warning);
            EXPECT_EQ(call("dialog").buttons,
                      (QList<DialogButton>{DialogButton::Yes, DialogButton::No}));
            // No end was asked of the desktop, so the program runs on with all three rows and no
            // rescue file.
            EXPECT_EQ(desktop.ends, 0);
            EXPECT_TRUE(main().isVisible());
            EXPECT_EQ(eventi().isVisible(), start.windowOpen);
            EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Dora}));
            EXPECT_FALSE(QFileInfo::exists(rescueFolder()));
        }
    }
}

TEST_F(Ending, TheQuestionLeftWithoutAnAnswerKeepsTheProgram) {
    // No answer is queued, so the question is never answered Yes.
    openAndType();
    refuseEvents();
    main().Quit1->trigger();
    ASSERT_EQ(desktop.textsOf("dialog"), QStringList{Question});
    EXPECT_EQ(desktop.ends, 0);
    EXPECT_TRUE(main().isVisible());
}

TEST_F(Ending, YesWritesTheRowsToARescueFileNamesItAndEnds) {
    struct Start {
        const char* label;
        std::function<void()> prepare;
    };
    const std::vector<Start> starts = {
        {"events window open", [this] { openAndType(); }},
        {"row added after the window closed", [this] { typeAfterTheWindowClosed(); }},
    };
    for (const Start& start : starts) {
        for (const UserWay& way : UserWays) {
            SCOPED_TRACE(std::string(start.label) + ", " + way.label);
            // The fixture's clock does not move, so every round names the same rescue file.
            // Emptying the folder first lets each round expect exactly one file.
            QDir(rescueFolder()).removeRecursively();
            ReplaceLines(events(), {Anna, Bruno});
            acceptEvents();
            // Shown again because the previous round's Yes ended the program and hid its window.
            main().show();
            start.prepare();
            refuseEvents();
            desktop.calls.clear();
            desktop.ends = 0;
            desktop.answers = {DialogButton::Yes};

            way.end(main());

            const QString rescued = rescuePath("Quelbin-2026-12-16-094120.Ric");
            // Error, question, the information box naming the rescue file, then the end.
            EXPECT_EQ(desktop.whats(), QStringList({"error", "dialog", "dialog", "end"}));
            EXPECT_EQ(desktop.textsOf("dialog"),
                      QStringList({Question, "Gli eventi sono stati salvati in " + rescued}));
            EXPECT_EQ(call("dialog", 1).kind, DialogKind::Information);
            EXPECT_EQ(desktop.ends, 1);
            EXPECT_FALSE(main().isVisible());
            EXPECT_EQ(rescueFiles(), QStringList{"Quelbin-2026-12-16-094120.Ric"});
            // The rescue file is a valid event file holding all three rows.
            EXPECT_EQ(linesOf(rescued), (QStringList{Anna, Bruno, Dora}));
        }
    }
}

TEST_F(Ending, WhenEvenTheRescueFailsYesSaysWhyAndTheProgramStaysWithItsRows) {
    openAndType();
    refuseEvents();
    refuseRescue();
    desktop.answers = {DialogButton::Yes};

    main().Quit1->trigger();

    // A second error reports the folder the rescue could not be made in. No box names a rescue
    // file.
    EXPECT_EQ(desktop.whats(), QStringList({"error", "dialog", "error"}));
    EXPECT_EQ(desktop.textsOf("error"),
              QStringList({"File not found.", "Gli eventi non sono stati salvati neppure in " +
                                                  stateDir.path() +
                                                  "/blocked/quelbin: File not found."}));
    EXPECT_EQ(desktop.ends, 0);
    EXPECT_TRUE(main().isVisible());
    EXPECT_TRUE(eventi().isVisible());
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Dora}));

    // Once the folder can take the events, Quit stores them there and ends as always.
    acceptEvents();
    // Only calls after the folder was accepted are counted.
    desktop.calls.clear();
    main().Quit1->trigger();
    // The write now succeeds, so the only call is the end, with no box.
    EXPECT_EQ(desktop.whats(), QStringList{"end"});
    EXPECT_EQ(eventFileLines(), (QStringList{Anna, Bruno, Dora}));
}

// ---- Keys nobody reads never keep the events from the disk ---------------------------------

TEST_F(Ending, ARefusedSettingsFileIsReportedAndTheEventsAreWrittenAllTheSame) {
    struct Way {
        const char* label;
        std::function<void()> close;
        // How many ends each way gives. Closing the events window never ends the program.
        int ends;
    };
    const std::vector<Way> ways = {
        {"Esci", [this] { eventi().Esci->click(); }, 0},
        {"events window's close box", [this] { eventi().close(); }, 0},
        {"Quit", [this] { main().Quit1->trigger(); }, 1},
        {"main window's close box", [this] { main().close(); }, 1},
    };
    // Refused once, and it stays refused for every round.
    refuseSettings();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        // The event file is removed, so its lines prove that this round wrote it.
        QFile::remove(eventFilePath());
        ReplaceLines(events(), {Anna, Bruno});
        main().show();
        openAndType();
        desktop.calls.clear();
        desktop.ends = 0;

        way.close();

        EXPECT_EQ(desktop.textsOf("error"), QStringList{SettingsRefused});
        // No question, because the events were written despite the settings.
        EXPECT_EQ(desktop.textsOf("dialog"), QStringList());
        EXPECT_FALSE(eventi().isVisible());
        EXPECT_EQ(eventFileLines(), (QStringList{Anna, Bruno, Dora}));
        EXPECT_EQ(desktop.ends, way.ends);
        // The main window stays shown exactly when the program did not end.
        EXPECT_EQ(main().isVisible(), way.ends == 0);
    }
}

// ---- Rows changed while the events window is closed -----------------------------------------

TEST_F(Ending, ARowAddedAfterTheEventsWindowClosedIsStoredOnTheWayOut) {
    struct Way {
        const char* label;
        std::function<void(Program&)> end;
    };
    const std::vector<Way> ways = {
        {"Quit", [](Program& p) { p.QelTimer()->Quit1->trigger(); }},
        {"main window's close box", [](Program& p) { p.QelTimer()->close(); }},
        {"session end", [](Program& p) { p.endForSession(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        ReplaceLines(events(), {Anna, Bruno});
        main().show();
        typeAfterTheWindowClosed();
        // The file still lacks Dora before the end, so the end is what wrote it.
        ASSERT_EQ(eventFileLines(), (QStringList{Anna, Bruno}));
        desktop.ends = 0;

        way.end(program);

        // Only the end, with no box, for every way including the session's end.
        EXPECT_EQ(desktop.whats(), QStringList{"end"});
        EXPECT_EQ(eventFileLines(), (QStringList{Anna, Bruno, Dora}));
    }
}

TEST_F(Ending, WithNothingUnwrittenAndTheWindowClosedTheFileIsLeftAlone) {
    struct Way {
        const char* label;
        std::function<void(Program&)> end;
    };
    const std::vector<Way> ways = {
        {"Quit", [](Program& p) { p.QelTimer()->Quit1->trigger(); }},
        {"main window's close box", [](Program& p) { p.QelTimer()->close(); }},
        {"session end", [](Program& p) { p.endForSession(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        // Bytes that are not an event file. Any write on the way out would change them.
        WriteBytes(eventFilePath(), "the user's own file");
        main().show();
        // Opened and closed: the list now stands in the file, and nothing changed since.
        open();
        eventi().Esci->click();
        // The user's own bytes are written again after Esci, so the check below shows whether the
        // end wrote anything.
        WriteBytes(eventFilePath(), "the user's own file");
        desktop.calls.clear();

        way.end(program);

        EXPECT_EQ(desktop.whats(), QStringList{"end"});
        EXPECT_EQ(ReadBytes(eventFilePath()), QByteArray("the user's own file"));
    }
}

// ---- The session ends the program: no box, always an end -----------------------------------

TEST_F(Ending, TheSessionsEndStoresWhatItCanTellsTheRestOnStandardErrorAndEnds) {
    const QString rescued = rescuePath("Quelbin-2026-12-16-094120.Ric");
    // The message for the refused event file, naming the path inside the missing folder.
    const QString notWritten = "Gli eventi non sono stati salvati in " + dataDir.path() +
                               "/missing/Quelbin.Ric: File not found.";
    struct Case {
        const char* label;
        std::function<void()> prepare;
        // Evaluated after the session's end. The lambdas capture rescued and notWritten by
        // reference, and those stay alive through the loop.
        std::function<QStringList()> told; // on standard error
        QStringList inEventFile;           // empty: not written
        QStringList inRescueFile;          // empty: none made
    };
    const std::vector<Case> cases = {
        {"events window open", [] {}, [] { return QStringList(); }, {Anna, Bruno, Dora}, {}},
        {"settings refused",
         [this] { refuseSettings(); },
         [] { return QStringList{SettingsRefused}; },
         {Anna, Bruno, Dora},
         {}},
        {"events refused",
         [this] { refuseEvents(); },
         [&] {
             return QStringList{notWritten, "Gli eventi sono stati salvati in " + rescued};
         },
         {},
         {Anna, Bruno, Dora}},
        {"events and rescue refused",
         [this] {
             refuseEvents();
             refuseRescue();
         },
         [&] {
             return QStringList{notWritten,
                                "Gli eventi non sono stati salvati neppure in " + stateDir.path() +
                                    "/blocked/quelbin: File not found.",
                                "Evento non salvato: " + Anna, "Evento non salvato: " + Bruno,
                                "Evento non salvato: " + Dora};
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round starts clean. The event file is removed, the settings and state folders are
        // made again empty, and XDG_STATE_HOME is pointed back at stateDir, because refuseRescue
        // redirects it.
        QFile::remove(eventFilePath());
        QDir(settingsDir.path()).removeRecursively();
        QDir().mkpath(settingsDir.path());
        QDir(stateDir.path()).removeRecursively();
        QDir().mkpath(stateDir.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateDir.path()));
        acceptEvents();
        ReplaceLines(events(), {Anna, Bruno});
        main().show();
        openAndType();
        c.prepare();
        desktop.calls.clear();
        desktop.ends = 0;

        // The session's end never waits for an answer, so no answers are queued.
        program.endForSession();

        // What could not be stored is told only on standard error. There is no box, and the end
        // comes last, exactly once.
        EXPECT_EQ(desktop.textsOf("stderr"), c.told());
        EXPECT_EQ(desktop.whats().last(), "end");
        EXPECT_EQ(desktop.ends, 1);
        EXPECT_FALSE(desktop.whats().contains("error"));
        EXPECT_FALSE(desktop.whats().contains("dialog"));
        // The folder is accepted again before the files are checked, so the next round starts from
        // it too.
        acceptEvents();
        if (c.inEventFile.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(eventFilePath()));
        } else {
            EXPECT_EQ(eventFileLines(), c.inEventFile);
        }
        if (c.inRescueFile.isEmpty()) {
            // No rescue file was made.
            EXPECT_FALSE(QFileInfo::exists(rescued));
        } else {
            EXPECT_EQ(linesOf(rescued), c.inRescueFile);
        }
    }
}

// Another user's copy (or an import) in the middle of writing the same data folder: the
// session's end does not write over it, and the rows go to a rescue file.
TEST_F(Ending, TheSessionsEndBesideAnotherCopyWritingTheFolderRescuesTheRows) {
    typeAfterTheWindowClosed();
    // A second lock on the same data folder stands for another copy writing it. The bytes are read
    // while that lock is held.
    platform::FolderLock other;
    ASSERT_EQ(other.tryLock(dataDir.path()), platform::FolderLock::Outcome::Taken);
    const std::optional<QByteArray> before = ReadBytes(eventFilePath());
    ASSERT_TRUE(before.has_value());

    program.endForSession();

    const QString rescued = rescuePath("Quelbin-2026-12-16-094120.Ric");
    // The first message gives the in-use reason from EventFileInUseText. The second names the
    // rescue file.
    EXPECT_EQ(desktop.textsOf("stderr"),
              (QStringList{"Gli eventi non sono stati salvati in " + eventFilePath() + ": " +
                               EventFileInUseText(eventFilePath()) + ".",
                           "Gli eventi sono stati salvati in " + rescued}));
    EXPECT_EQ(desktop.ends, 1);
    // The locked event file keeps its bytes.
    EXPECT_EQ(ReadBytes(eventFilePath()), before);
    EXPECT_EQ(linesOf(rescued), (QStringList{Anna, Bruno, Dora}));
}

TEST_F(Ending, TheSessionsEndWhileABoxOfQuitIsOpenEndsWithOneRescueAndNoFurtherBox) {
    const QString rescued = rescuePath("Quelbin-2026-12-16-094120.Ric");
    struct Case {
        const char* label;
        // 1 is the write error, 2 the question, 3 the box naming the rescue file.
        int atModal; // the session's end comes while this box (counted from 1) is open
        QStringList whats;
    };
    // During the error box or the question, the session's end tells two lines on standard error.
    // During the last box, it tells nothing more. Each case ends twice.
    const Case cases[] = {
        {"error box", 1, {"error", "stderr", "stderr", "end", "end"}},
        {"question", 2, {"error", "dialog", "stderr", "stderr", "end", "end"}},
        {"box naming the rescue file", 3, {"error", "dialog", "dialog", "end", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(rescueFolder()).removeRecursively();
        acceptEvents();
        ReplaceLines(events(), {Anna, Bruno});
        main().show();
        openAndType();
        refuseEvents();
        desktop.calls.clear();
        desktop.ends = 0;
        desktop.answers = {DialogButton::Yes};
        // Counts the boxes as they open. When the count reaches atModal, the session's end runs
        // from inside that box.
        int modals = 0;
        desktop.whileModal = [&] {
            if (++modals == c.atModal)
                program.endForSession();
        };

        main().Quit1->trigger();
        // Cleared before modals and c go out of scope at the end of the round.
        desktop.whileModal = nullptr;

        EXPECT_EQ(desktop.whats(), c.whats);
        // However the two ends meet, there is exactly one rescue file, and it holds all three
        // rows.
        EXPECT_EQ(rescueFiles(), QStringList{"Quelbin-2026-12-16-094120.Ric"});
        EXPECT_EQ(linesOf(rescued), (QStringList{Anna, Bruno, Dora}));
        EXPECT_FALSE(main().isVisible());
    }
}

} // namespace
