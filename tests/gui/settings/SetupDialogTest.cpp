/*
 * Exercises the setup dialog of the whole program: it is opened through the main window's Setup1
 * action or the modal start-up showing, filled through its real widgets, and confirmed with OK or
 * left with Cancel, Esc or closing. Results are read from three places: the settings file through
 * the fixture's profile, the shared state's inForce values and event list, and the desktop's
 * recorded calls, which hold every error box and dialog shown. OK writes its keys in the order
 * KeysInOrder gives, so the failure cases can check that steps before a failure stayed done and
 * steps after it were skipped. The UnsavedRows fixtures add a row typed in the events window and
 * point XDG_STATE_HOME at a temporary folder, so the save of unsaved rows, the go-on question and
 * the rescue file can be followed.
 */
#include "gui/settings/SetupDialog.h"

#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/SettingsStore.h"
#include "core/TextColumns.h"
#include "gui/clock/ClockWindow.h"
#include "gui/clock/SecondTimer.h"
#include "gui/events/EventEditor.h"
#include "gui/events/EventsWindow.h"
#include "gui/events/MaskedDateEdit.h"
#include "gui/events/RadioGroup.h"
#include "gui/settings/DirectoryLists.h"
#include "gui/settings/SpinEdit.h"
#include "support/DiskFaults.h"
#include "support/EventLines.h"
#include "support/FileBytes.h"
#include "support/ProgramFixture.h"
#include "support/SavedEnvironmentVariable.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

namespace {

// Default handed to readString, so a key never written can be told from one written empty, such as
// lastDay after an OK with the every-run check ticked.
const QString Absent = QStringLiteral("<absent>");

// Every key OK writes, in the order it writes them.
const QStringList KeysInOrder = {"path",    "messages", "startMurphy", "minimize", "sorted",
                                 "lastDay", "checkDay", "dayBefore",   "Autore",   "Programma"};

// Autore and Programma live in the Informazioni section and every other key in setup; stored()
// uses this to read each key where OK writes it.
QString SectionOf(const QString& key) {
    return key == "Autore" || key == "Programma" ? QStringLiteral("Informazioni")
                                                 : QStringLiteral("setup");
}

// The events of the fixture's day, 16 December 2026: one two days ahead, one nine days ahead.
const QString Anna = MakeEventLine("Anna", "18/12/26", "Compleanno");
const QString Bruno = MakeEventLine("Bruno", "25/12/26", "Onomastico");
// The events of another data directory's file: one tomorrow, one far off.
const QString Carla = MakeEventLine("Carla", "17/12/26", "Onomastico");
const QString Dario = MakeEventLine("Dario", "30/06/26", "Anniversario");

// Builds on ProgramFixture with shortcuts to the dialog, the shared event list and a temporary
// data folder, dataDir, which the tests choose in the directory list before OK.
class SetupDialog : public ProgramFixture {
public:
    TSetup& setup() { return *program.Setup(); }
    EventList& events() { return program.Eventi()->events(); }
    QString folder() const { return QDir(dataDir.path()).absolutePath(); }
    // The event file that OK in these tests reads, writes or receives; eventFileLines reads it
    // unless given another path.
    QString eventFile() const { return folder() + "/Quelbin.Ric"; }

    // A key as the settings file holds it; Absent when it was never written.
    QString stored(const QString& key) const {
        // Reads through the same profile the program writes with, in the key's section from
        // SectionOf, so a key never written comes back as Absent.
        return profile.readString("Quelbin.Ini", SectionOf(key), key, Absent, 1023);
    }

    // Opens the dialog from the menu with the data directory chosen in its list.
    void openOnDataDirectory() {
        // Opened through the menu action, as a user would, so whatever the action fills in from
        // the shared state runs first; the chosen folder is set only afterwards.
        program.QelTimer()->Setup1->trigger();
        ASSERT_TRUE(setup().isVisible());
        ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(folder()));
    }

    // Puts an event file with the lines into a folder, folder() unless another is given, as
    // another program would: the list and the shared state are left alone.
    void writeEventFile(const QStringList& lines, const QString& where = QString()) {
        EventList list;
        ReplaceLines(list, lines);
        // EventFilePath gets the folder with a trailing slash, the same form OK stores as DataDir;
        // the bytes are written directly, so no save of the program runs.
        WriteBytes(EventFilePath((where.isEmpty() ? folder() : where) + "/"),
                   EventFileBytes(list, formats.current(), 2026));
    }

    // The lines of the event file at path (folder()'s unless given), read as the program
    // reads it, the list and the shared state left alone.
    QStringList eventFileLines(const QString& path = QString()) {
        const QString file = path.isEmpty() ? eventFile() : path;
        // A malformed file fails the test with its path before its events are read; each event is
        // then turned back into the line form that Anna, Bruno and the other constants use.
        EXPECT_TRUE(ValidateEventFile(file)) << file.toStdString();
        QStringList lines;
        for (const Event& event : ReadEventFile(file, formats.current()).events)
            lines << EventLine(event);
        return lines;
    }

    // Lines that stand in the event file as they are: nothing typed that a reload would drop.
    void listAsLoaded(const QStringList& lines) {
        ReplaceLines(events(), lines);
        // markWritten makes the list count as saved, so OK finds no unsaved rows to write before
        // it looks at the folder's file.
        events().markWritten();
    }

    QStringList shown(const QString& what) const {
        // Trailing whitespace is trimmed from every recorded text, so comparisons do not depend on
        // padding at the end of a message.
        QStringList texts = desktop.textsOf(what);
        for (QString& text : texts)
            text = TrimTrailing(text);
        return texts;
    }
    QStringList reminders() const { return shown("dialog"); }
    QStringList errorBoxes() const { return shown("error"); }

    // The clock counts as running when Timer1 is enabled; a successful OK, Cancel, Esc and closing
    // start it, while a failed OK leaves it stopped.
    bool clockRuns() { return program.QelTimer()->Timer1->isEnabled(); }

    // A folder where the settings file should be makes every settings write fail.
    void refuseSettingsWrites() { ASSERT_TRUE(QDir(settingsDir.path()).mkdir("Quelbin.Ini")); }

    QTemporaryDir dataDir;
};

// ---- The form ---------------------------------------------------------------------------

TEST_F(SetupDialog, ControlsCarryTheirNamesCaptionsAndHintsAndStartUnticked) {
    struct Control {
        const char* name;
        QString caption;
        QString hint;
    };
    const Control controls[] = {
        {"CheckBox1", "Visualizza Messaggi Errore", "Abilita / Disabilita Messaggi Errore"},
        {"MurphyCheckBox", "Murphy alla partenza",
         "Visualizza i messagi di Murphy automaticamente"},
        {"StartCheckBox", "Check Eventi Sempre",
         "Controlla gli eventi ad ogni esecuzione o solo una volta al giorno"},
        {"MinimizeCheckBox", "Minimizza automaticamente",
         "Minimizza l'applicazione automaticamente"},
        {"cbSorted", "Ordina eventi", ""},
    };
    // Each box is found by object name, so a renamed control fails here rather than only where the
    // setup() members are used.
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        auto* box = setup().findChild<QCheckBox*>(control.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), control.caption);
        EXPECT_EQ(box->toolTip(), control.hint);
        EXPECT_TRUE(box->font().italic());
        EXPECT_FALSE(box->isChecked());
    }

    EXPECT_EQ(setup().OkButton->objectName(), "OkButton");
    EXPECT_EQ(setup().OkButton->text(), "OK");
    EXPECT_TRUE(setup().OkButton->isDefault());
    EXPECT_EQ(setup().CancelButton->objectName(), "CancelButton");
    EXPECT_EQ(setup().CancelButton->text(), "Cancel");
    EXPECT_EQ(setup().GroupBox1->objectName(), "GroupBox1");
    EXPECT_EQ(setup().GroupBox1->title(), "Directory File ausiliari");
    EXPECT_TRUE(setup().GroupBox1->isAncestorOf(setup().DriveComboBox1));
    EXPECT_TRUE(setup().GroupBox1->isAncestorOf(setup().DirectoryListBox1));
    EXPECT_EQ(setup().DriveComboBox1->objectName(), "DriveComboBox1");
    EXPECT_EQ(setup().DirectoryListBox1->objectName(), "DirectoryListBox1");
    EXPECT_EQ(setup().DirectoryListBox1->directory(), QDir::cleanPath(QDir::currentPath()));
    // The drive list starts on the volume that holds the working directory, the same place the
    // directory list starts.
    EXPECT_EQ(setup().DriveComboBox1->rootPathAt(setup().DriveComboBox1->currentIndex()),
              QStorageInfo(QDir::currentPath()).rootPath());

    SpinEdit& spin = *setup().dayBeforeSpinEdit;
    EXPECT_EQ(spin.objectName(), "dayBeforeSpinEdit");
    // Starts on the minimum, "4", like the bare field in the control tests.
    EXPECT_EQ(spin.text(), "4");
    EXPECT_EQ(spin.minimum(), 4);
    EXPECT_EQ(spin.maximum(), 9);
    EXPECT_EQ(spin.toolTip(), "Giorni di anticipo con cui avvertire");
    EXPECT_EQ(spin.accessibleName(), "Giorni di anticipo con cui avvertire");
    // The name a screen reader speaks, not the control's.
    EXPECT_EQ(setup().DirectoryListBox1->accessibleName(), "Cartelle");
}

TEST_F(SetupDialog, IsAFixedHiddenWindowWithoutTitleBarButtons) {
    EXPECT_EQ(setup().objectName(), "Setup");
    EXPECT_EQ(setup().windowTitle(), "Setup");
    // The design's size, or what the layout needs where the font asks for more.
    EXPECT_EQ(setup().size(), QSize(376, 276).expandedTo(setup().layout()->totalMinimumSize()));
    // Equal minimum and maximum sizes keep the window from being resized; with the expandedTo
    // above, which keeps the larger of each dimension, a layout needing 400 by 250 would make it
    // 400 by 276.
    EXPECT_EQ(setup().minimumSize(), setup().maximumSize());
    const Qt::WindowFlags flags = setup().windowFlags();
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(setup().isVisible());
}

// A dialog of the main window: window managers that honour the hints give it neither a
// minimise nor a maximise button.
TEST_F(SetupDialog, IsADialogOfTheMainWindow) {
    EXPECT_EQ(setup().parentWidget(), program.QelTimer());
    EXPECT_TRUE(setup().isWindow());
    EXPECT_EQ(setup().windowType(), Qt::Dialog);
    // winId() forces native windows for both widgets, so windowHandle() exists and its transient
    // parent can be compared with the main window's handle.
    program.QelTimer()->winId();
    setup().winId();
    ASSERT_NE(setup().windowHandle(), nullptr);
    EXPECT_EQ(setup().windowHandle()->transientParent(), program.QelTimer()->windowHandle());
}

TEST_F(SetupDialog, TabGoesThroughTheControlsInTheFormsOrder) {
    const QList<QWidget*> expected = {setup().CheckBox1,         setup().DriveComboBox1,
                                      setup().DirectoryListBox1, setup().OkButton,
                                      setup().CancelButton,      setup().dayBeforeSpinEdit,
                                      setup().MurphyCheckBox,    setup().StartCheckBox,
                                      setup().MinimizeCheckBox,  setup().cbSorted};
    // Walks the focus chain from CheckBox1, keeping only the dialog's own widgets that take Tab
    // focus; the walk stops after a full turn or once one widget more than expected has been kept,
    // so a chain that never returns to CheckBox1 cannot loop forever and still fails the
    // comparison.
    QList<QWidget*> chain;
    QWidget* widget = setup().CheckBox1;
    do {
        if (setup().isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != setup().CheckBox1 && chain.size() <= expected.size());
    EXPECT_EQ(chain, expected);
}

// ---- OK ---------------------------------------------------------------------------------

struct Choices {
    const char* label;
    bool messages, murphy, start, minimize, sorted;
    // days is the spin text as typed; daysBefore is the value inForce.DaysBefore must hold after
    // OK.
    const char* days;
    quint8 daysBefore;
};

// Lets gtest print a case by its label instead of its raw bytes.
void PrintTo(const Choices& choices, std::ostream* out) {
    *out << choices.label;
}

class SetupDialogOk : public SetupDialog, public ::testing::WithParamInterface<Choices> {};

TEST_P(SetupDialogOk, StoresEveryOptionAsChosenAndStartsTheClock) {
    const Choices& c = GetParam();
    openOnDataDirectory();
    setup().CheckBox1->setChecked(c.messages);
    setup().MurphyCheckBox->setChecked(c.murphy);
    setup().StartCheckBox->setChecked(c.start);
    setup().MinimizeCheckBox->setChecked(c.minimize);
    setup().cbSorted->setChecked(c.sorted);
    setup().dayBeforeSpinEdit->setText(c.days);
    // The clock is off before OK, so its running afterwards is OK's doing.
    ASSERT_FALSE(clockRuns());

    setup().OkButton->click();

    EXPECT_EQ(errorBoxes(), QStringList());
    // Same order as KeysInOrder: path gets a trailing slash, lastDay is empty when the every-run
    // check is ticked and the fixture's day otherwise, and dayBefore is stored as typed, so "12"
    // and "260" go in unchanged.
    const QStringList expected = {folder() + "/",     BoolText(c.messages),
                                  BoolText(c.murphy), BoolText(c.minimize),
                                  BoolText(c.sorted), c.start ? "" : "16/12/2026",
                                  BoolText(c.start),  c.days,
                                  "Quelbin Team",     "Quelbin 2.37.0"};
    // i indexes KeysInOrder and expected together, so both lists must keep the same length and
    // order.
    for (qsizetype i = 0; i < KeysInOrder.size(); ++i)
        EXPECT_EQ(stored(KeysInOrder[i]), expected[i]) << KeysInOrder[i].toStdString();
    // What start-up reads back is what the dialog set.
    EXPECT_EQ(ReadSetting(profile, "Quelbin.Ini", "path", "setup"), state().inForce.DataDir);

    EXPECT_EQ(state().inForce.DataDir, folder() + "/");
    EXPECT_EQ(state().inForce.ShowMessages, c.messages);
    // The expected values are those of an 8-bit number: "12" stays 12 because setText never
    // clamps, "260" wraps to 260 - 256 = 4, and "+5" reads as 5.
    EXPECT_EQ(state().inForce.DaysBefore, c.daysBefore);
    EXPECT_TRUE(clockRuns());
    EXPECT_FALSE(setup().isVisible());
    EXPECT_TRUE(setup().CancelButton->isHidden());
    EXPECT_TRUE(QFile::exists(eventFile()));
}

std::string ChoicesName(const ::testing::TestParamInfo<Choices>& choices) {
    std::string name = choices.param.label;
    // gtest parameter names take only letters, digits and underscores, so the labels' spaces
    // become underscores.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    SetupChoices, SetupDialogOk,
    ::testing::Values(Choices{"all ticked", true, true, true, true, true, "7", 7},
                      Choices{"none ticked", false, false, false, false, false, "9", 9},
                      Choices{"mixed", true, false, true, false, true, "4", 4},
                      Choices{"out of range as typed", false, true, false, true, false, "12", 12},
                      Choices{"low 8 bits", false, false, false, false, false, "260", 4},
                      Choices{"signed", false, false, false, false, false, "+5", 5}),
    ChoicesName);

struct DirectoryCase {
    const char* label;
    std::optional<QStringList> fileEvents; // nullopt: no file at all
    QByteArray foreignContent;             // instead of an event file, when not empty
    QStringList listAfter;
    QStringList remindersShown;
};

// Each case starts from a list loaded as Anna and Bruno and a folder prepared by the case: a valid
// file, even an empty one, replaces the list and the reminders come from the new events, while a
// missing file or another program's file is replaced by the list, whose reminders then show.
TEST_F(SetupDialog, OkLoadsAValidEventFileChecksTheEventsAndWritesThemBack) {
    const DirectoryCase cases[] = {
        {"a valid event file replaces the list",
         QStringList{Carla, Dario},
         {},
         {Carla, Dario},
         {"Domani ricordati l'Onomastico di Carla"}},
        {"a valid empty file empties the list", QStringList{}, {}, {}, {}},
        {"no event file receives the list",
         std::nullopt,
         {},
         {Anna, Bruno},
         {"Dopodomani ricordati il Compleanno di Anna"}},
        {"a file of another program is replaced by the list",
         std::nullopt,
         QByteArray(52, 'x'),
         {Anna, Bruno},
         {"Dopodomani ricordati il Compleanno di Anna"}},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(eventFile());
        if (c.fileEvents)
            writeEventFile(*c.fileEvents);
        if (!c.foreignContent.isEmpty()) {
            QFile file(eventFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.foreignContent);
        }
        listAsLoaded({Anna, Bruno});
        // Clearing the recorded calls leaves only this case's boxes to count.
        desktop.calls.clear();

        openOnDataDirectory();
        setup().OkButton->click();

        EXPECT_EQ(errorBoxes(), QStringList());
        EXPECT_EQ(LinesOf(events()), c.listAfter);
        EXPECT_EQ(reminders(), c.remindersShown);
        // The file must end up holding exactly the list, read back as the program reads it.
        EXPECT_EQ(eventFileLines(), c.listAfter);
    }
}

// Bruno is nine days ahead: with the old lead of 4 only Anna would be reminded, so his reminder
// shows that the check used the 9 set in the dialog.
TEST_F(SetupDialog, OkChecksTheEventsWithTheNewLead) {
    ReplaceLines(events(), {Anna, Bruno});
    state().inForce.DaysBefore = 4;
    openOnDataDirectory();
    setup().dayBeforeSpinEdit->setText("9");
    setup().OkButton->click();
    EXPECT_EQ(reminders(), QStringList({"Dopodomani ricordati il Compleanno di Anna",
                                        "Fra 9 giorni ricordati l'Onomastico di Bruno"}));
}

TEST_F(SetupDialog, EnterPressesOk) {
    openOnDataDirectory();
    setup().CheckBox1->setFocus();
    // Return on a check box triggers the dialog's default button, OK.
    QTest::keyClick(setup().CheckBox1, Qt::Key_Return);
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(stored("path"), folder() + "/");
    EXPECT_TRUE(clockRuns());
}

TEST_F(SetupDialog, ARootFolderGetsASecondSlash) {
    listAsLoaded({});
    program.QelTimer()->Setup1->trigger();
    // findData looks for the entry whose data is "/"; activating it moves the directory list to
    // the root, as the next check confirms.
    const int root = setup().DriveComboBox1->findData("/");
    ASSERT_GE(root, 0) << "no volume mounted at /";
    emit setup().DriveComboBox1->activated(root);
    EXPECT_EQ(setup().DirectoryListBox1->directory(), "/");

    // Stopped at the lead, before anything is written into the root folder itself.
    setup().dayBeforeSpinEdit->setText("");
    setup().OkButton->click();
    EXPECT_EQ(errorBoxes().size(), 1);
    // The slash is appended to "/" as to any other folder, giving "//" both in the settings file
    // and in the shared state.
    EXPECT_EQ(stored("path"), "//");
    EXPECT_EQ(state().inForce.DataDir, "//");
}

TEST_F(SetupDialog, TheVolumeListFollowsTheDirectoryList) {
    ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(folder()));
    DriveComboBox& drives = *setup().DriveComboBox1;
    // Choosing a folder in the directory list alone moves the drive list to the volume holding it.
    EXPECT_EQ(drives.rootPathAt(drives.currentIndex()), QStorageInfo(folder()).rootPath());
}

// ---- Rows not yet saved -----------------------------------------------------------------

// A row typed in the events window, far enough ahead to need no reminder.
const QString Typed = MakeEventLine("Evento non ancora salvato", "20/06/27", "Ricordarsi");
const QString GoOnQuestion =
    QStringLiteral("Gli eventi non sono stati salvati. Continuare comunque ?");
// The rescue file made at the fixture's moment, 16 December 2026 at 09.41.20.
const QString RescueName = QStringLiteral("Quelbin-2026-12-16-094120.Ric");

class UnsavedRows : public SetupDialog {
protected:
    // savedStateHome, a member, is built before this body runs, so it sees the variable unchanged;
    // the tests then expect rescue files in stateDir's quelbin folder, rescueFolder().
    UnsavedRows() { qputenv("XDG_STATE_HOME", QFile::encodeName(stateDir.path())); }

    QString otherFolder() const { return QDir(otherDir.path()).absolutePath(); }
    QString otherEventFile() const { return otherFolder() + "/Quelbin.Ric"; }
    QString rescueFolder() const { return stateDir.path() + "/quelbin"; }

    // The events of folder() loaded as at start-up, then a row typed in the events window,
    // which stays open.
    void loadThenTypeARow() {
        // As at start-up: the file is written, DataDir names folder() with its slash and the
        // shared list is loaded from it, all before the row is typed.
        writeEventFile({Anna, Bruno});
        state().inForce.DataDir = folder() + "/";
        state().events.load(EventFilePath(state().inForce.DataDir));
        typeARow();
    }
    void typeARow() {
        program.QelTimer()->Eventi1->trigger();
        // Typed through the editor rather than set with ReplaceLines, so the list counts the row
        // as unwritten, as the failure test checks.
        program.Eventi()->Inserisci->click();
        TInputForm& editor = *program.InputForm();
        editor.inputName->setText("Evento non ancora salvato");
        editor.dateInput->setText("20/06/27");
        editor.TipoEvento->setItemIndex(3);
        editor.okButton->click();
        ASSERT_EQ(LinesOf(events()), QStringList({Anna, Bruno, Typed}));
        ASSERT_TRUE(program.Eventi()->isVisible());
    }

    // Opens the dialog from the menu and confirms it with the folder chosen.
    void confirmSetupWith(const QString& chosen) {
        program.QelTimer()->Setup1->trigger();
        ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(chosen));
        // Calls are cleared after the folder is chosen, so index 0 of desktop.calls is the first
        // thing OK shows.
        desktop.calls.clear();
        setup().OkButton->click();
    }

    // A file where the state folder should be: no rescue file can be made.
    void refuseRescue() {
        // The state home becomes a path that is a plain file, so no quelbin folder can be created
        // under it.
        WriteBytes(stateDir.path() + "/blocked", "a file");
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateDir.path() + "/blocked"));
    }

    // The nth call of one kind.
    const fakes::DesktopCall& call(const QString& what, int nth = 0) const {
        // nth counts down only on calls of the asked kind, so nth 1 gives the second one; when
        // there are fewer, a failure is recorded and an empty call is returned for the caller's
        // checks to compare against.
        for (const fakes::DesktopCall& c : desktop.calls) {
            if (c.what == what && nth-- == 0)
                return c;
        }
        static const fakes::DesktopCall none;
        ADD_FAILURE() << "no call " << what.toStdString();
        return none;
    }

    SavedEnvironmentVariable savedStateHome{"XDG_STATE_HOME"};
    QTemporaryDir otherDir;
    QTemporaryDir stateDir;
};

struct ReloadCase {
    const char* label;
    bool toOtherFolder;
    std::optional<QStringList> otherFileBefore; // nullopt: no event file there
    // Written over folder()'s file by another program after the load; nullopt: left alone.
    std::optional<QStringList> oldFileRewritten;
    // What the shared list, folder()'s event file, its backup and the other folder's file must
    // each hold after OK.
    QStringList listAfter;
    QStringList oldFileAfter;
    std::optional<QStringList> oldBackupAfter; // nullopt: no backup made
    std::optional<QStringList> otherFileAfter; // nullopt: no event file there
};

void PrintTo(const ReloadCase& reload, std::ostream* out) {
    *out << reload.label;
}

class UnsavedRowsAtOk : public UnsavedRows, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(UnsavedRowsAtOk, AreSavedToTheirFolderBeforeAReloadCouldDropThem) {
    const ReloadCase& c = GetParam();
    if (c.otherFileBefore)
        writeEventFile(*c.otherFileBefore, otherFolder());
    loadThenTypeARow();
    ASSERT_FALSE(HasFatalFailure());
    // The rewrite comes after the load, so the file on disk no longer matches what the list was
    // loaded from.
    if (c.oldFileRewritten)
        writeEventFile(*c.oldFileRewritten);

    confirmSetupWith(c.toOtherFolder ? otherFolder() : folder());

    EXPECT_EQ(errorBoxes(), QStringList());
    // The save succeeded, so the go-on question is never asked.
    EXPECT_FALSE(desktop.textsOf("dialog").contains(GoOnQuestion));
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(LinesOf(events()), c.listAfter);
    EXPECT_EQ(eventFileLines(), c.oldFileAfter);
    if (c.oldBackupAfter) {
        EXPECT_EQ(eventFileLines(eventFile() + ".bak"), *c.oldBackupAfter);
    } else {
        EXPECT_FALSE(QFile::exists(eventFile() + ".bak"));
    }
    if (c.otherFileAfter) {
        EXPECT_EQ(eventFileLines(otherEventFile()), *c.otherFileAfter);
    } else {
        EXPECT_FALSE(QFile::exists(otherEventFile()));
    }
    // The new folder gets no backup and no rescue folder is made: the rows had a place to go.
    EXPECT_FALSE(QFile::exists(otherEventFile() + ".bak"));
    EXPECT_FALSE(QFileInfo::exists(rescueFolder()));
}

std::string ReloadName(const ::testing::TestParamInfo<ReloadCase>& reload) {
    return reload.param.label;
}

// In the third case Carla was written over folder()'s file after the load; the save keeps it as
// the .bak and writes Anna, Bruno and Typed, then OK loads Dario from the other folder. In the
// last, no file waits there, so the new folder receives the list with the typed row.
INSTANTIATE_TEST_SUITE_P(
    Reloads, UnsavedRowsAtOk,
    ::testing::Values(ReloadCase{"same_folder",
                                 false,
                                 std::nullopt,
                                 std::nullopt,
                                 {Anna, Bruno, Typed},
                                 {Anna, Bruno, Typed},
                                 std::nullopt,
                                 std::nullopt},
                      ReloadCase{"another_folder_with_an_event_file",
                                 true,
                                 QStringList{Carla, Dario},
                                 std::nullopt,
                                 {Carla, Dario},
                                 {Anna, Bruno, Typed},
                                 std::nullopt,
                                 QStringList{Carla, Dario}},
                      // The save keeps what the other program wrote, as every save does.
                      ReloadCase{"old_file_rewritten_since_the_load",
                                 true,
                                 QStringList{Dario},
                                 QStringList{Carla},
                                 {Dario},
                                 {Anna, Bruno, Typed},
                                 QStringList{Carla},
                                 QStringList{Dario}},
                      // Nothing replaces the list: the rows go into the new folder with it, and the
                      // old folder's file is left as it was.
                      ReloadCase{"another_folder_without_an_event_file",
                                 true,
                                 std::nullopt,
                                 std::nullopt,
                                 {Anna, Bruno, Typed},
                                 {Anna, Bruno},
                                 std::nullopt,
                                 QStringList{Anna, Bruno, Typed}}),
    ReloadName);

// After an OK that stored the new folder and then stopped, the data directory names the new
// folder while the list still holds the old folder's events: rows typed then belong there.
TEST_F(UnsavedRows, AfterAnOkThatStoppedHalfWayTheRowsGoToTheFolderTheyCameFrom) {
    writeEventFile({Anna, Bruno});
    writeEventFile({Carla, Dario}, otherFolder());
    state().inForce.DataDir = folder() + "/";
    state().events.load(EventFilePath(state().inForce.DataDir));
    program.QelTimer()->Setup1->trigger();
    ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(otherFolder()));
    // The empty lead stops this first OK after path was stored but before anything was loaded, so
    // DataDir names otherFolder() while the list still holds folder()'s events.
    setup().dayBeforeSpinEdit->setText("");
    setup().OkButton->click();
    ASSERT_EQ(errorBoxes(), QStringList({"'' is not a valid integer value."}));
    ASSERT_EQ(state().inForce.DataDir, otherFolder() + "/");
    // The row is typed now, with DataDir already naming the other folder.
    typeARow();
    ASSERT_FALSE(HasFatalFailure());

    setup().dayBeforeSpinEdit->setText("5");
    setup().OkButton->click();

    // The one box is the first OK's, since calls were not cleared: the second OK shows none.
    EXPECT_EQ(errorBoxes().size(), 1);
    EXPECT_FALSE(setup().isVisible());
    // The list comes from otherFolder()'s file, left unchanged, while the typed row went to
    // folder(), where the other rows came from.
    EXPECT_EQ(LinesOf(events()), QStringList({Carla, Dario}));
    EXPECT_EQ(eventFileLines(), QStringList({Anna, Bruno, Typed}));
    EXPECT_EQ(eventFileLines(otherEventFile()), QStringList({Carla, Dario}));
    EXPECT_FALSE(QFile::exists(otherEventFile() + ".bak"));
}

struct FailedSaveCase {
    const char* label;
    std::deque<platform::DialogButton> answers; // none: the box closed, its default taken
    bool rescueRefused;
    bool goesOn;
};

void PrintTo(const FailedSaveCase& failed, std::ostream* out) {
    *out << failed.label;
}

class UnsavedRowsThatCannotBeSaved : public UnsavedRows,
                                     public ::testing::WithParamInterface<FailedSaveCase> {};

// The old folder cannot be written; the new one holds an event file, whose load would drop
// the typed row.
TEST_P(UnsavedRowsThatCannotBeSaved, AreReportedAndTheUserChooses) {
    const FailedSaveCase& c = GetParam();
    writeEventFile({Carla, Dario}, otherFolder());
    loadThenTypeARow();
    ASSERT_FALSE(HasFatalFailure());
    // The old file's bytes are kept so the checks can show that the failed save left it untouched.
    const std::optional<QByteArray> oldFileBefore = ReadBytes(eventFile());
    if (c.rescueRefused)
        refuseRescue();
    desktop.answers = c.answers;
    // folder() is made read-only so the save of the rows fails and the question follows;
    // writability is restored right after OK, before the checks read the folder.
    faults::SetWritable(folder(), false);
    {
        const faults::RootObeysPermissionBits asAnyUser;
        confirmSetupWith(otherFolder());
    }
    faults::SetWritable(folder(), true);

    // The first two calls are the access error and then a Yes/No warning asking whether to go on.
    ASSERT_GE(desktop.calls.size(), 2u);
    EXPECT_EQ(desktop.calls[0].what, "error");
    EXPECT_EQ(desktop.calls[0].text, "File access denied.");
    EXPECT_EQ(desktop.calls[1].what, "dialog");
    EXPECT_EQ(desktop.calls[1].text, GoOnQuestion);
    EXPECT_EQ(desktop.calls[1].kind, platform::DialogKind::Warning);
    EXPECT_EQ(
        desktop.calls[1].buttons,
        (QList<platform::DialogButton>{platform::DialogButton::Yes, platform::DialogButton::No}));
    EXPECT_EQ(ReadBytes(eventFile()), oldFileBefore);
    EXPECT_FALSE(QFile::exists(eventFile() + ".bak"));
    EXPECT_EQ(eventFileLines(otherEventFile()), QStringList({Carla, Dario}));

    // Yes with a working state home: the rows go to a rescue file named after the fixture's
    // moment, an information box names it, and OK then carries on as usual, loading Carla and
    // Dario.
    if (c.goesOn) {
        const QString rescued = rescueFolder() + "/" + RescueName;
        EXPECT_EQ(EntriesOf(rescueFolder()), QStringList{RescueName});
        EXPECT_EQ(eventFileLines(rescued), QStringList({Anna, Bruno, Typed}));
        EXPECT_EQ(call("dialog", 1).text, "Gli eventi sono stati salvati in " + rescued);
        EXPECT_EQ(call("dialog", 1).kind, platform::DialogKind::Information);
        EXPECT_EQ(errorBoxes(), QStringList{"File access denied."});
        // Then OK goes on as always.
        EXPECT_EQ(stored("path"), otherFolder() + "/");
        EXPECT_EQ(state().inForce.DataDir, otherFolder() + "/");
        EXPECT_EQ(LinesOf(events()), QStringList({Carla, Dario}));
        EXPECT_FALSE(setup().isVisible());
        EXPECT_TRUE(clockRuns());
        return;
    }
    // Nothing is done: no setting written, the dialog open, the row in the list.
    EXPECT_FALSE(QFile::exists(profile.resolve("Quelbin.Ini")));
    // No, a closed box and a refused rescue all leave the settings, the data directory and the
    // list as before OK, with the row still unwritten.
    EXPECT_EQ(state().inForce.DataDir, folder() + "/");
    EXPECT_EQ(LinesOf(events()), QStringList({Anna, Bruno, Typed}));
    EXPECT_TRUE(events().hasUnwrittenChanges());
    EXPECT_TRUE(setup().isVisible());
    EXPECT_FALSE(setup().CancelButton->isHidden());
    EXPECT_FALSE(clockRuns());
    EXPECT_EQ(desktop.textsOf("dialog"), QStringList{GoOnQuestion});
    // A refused rescue adds a second error box naming the blocked path and the reason the rescue
    // failed.
    if (c.rescueRefused) {
        EXPECT_EQ(errorBoxes(),
                  QStringList({"File access denied.",
                               "Gli eventi non sono stati salvati neppure in " + stateDir.path() +
                                   "/blocked/quelbin: File not found."}));
    } else {
        EXPECT_EQ(errorBoxes(), QStringList{"File access denied."});
        EXPECT_FALSE(QFileInfo::exists(rescueFolder()));
    }
}

std::string FailedSaveName(const ::testing::TestParamInfo<FailedSaveCase>& failed) {
    return failed.param.label;
}

// With no answer queued the box is closed and its default taken, which here acts as No.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnsavedRowsThatCannotBeSaved,
    ::testing::Values(FailedSaveCase{"no", {platform::DialogButton::No}, false, false},
                      FailedSaveCase{"box_closed", {}, false, false},
                      FailedSaveCase{"yes", {platform::DialogButton::Yes}, false, true},
                      FailedSaveCase{
                          "yes_but_no_rescue_file", {platform::DialogButton::Yes}, true, false}),
    FailedSaveName);

// At start-up the dialog has no Cancel and OK ends it even when its work fails; rows kept
// rather than let go keep it open all the same, so that the user can choose again.
TEST_F(UnsavedRows, AtStartUpKeepingTheRowsKeepsTheDialogOpen) {
    writeEventFile({Carla, Dario}, otherFolder());
    loadThenTypeARow();
    ASSERT_FALSE(HasFatalFailure());
    // The answers are used in turn: No at the first OK's question keeps the dialog open, Yes at
    // the second rescues the rows and lets OK finish.
    desktop.answers = {platform::DialogButton::No, platform::DialogButton::Yes};
    bool openAfterNo = false;
    // Runs once the modal loop has started, since ShowModalForStartup returns only when the dialog
    // ends.
    QTimer::singleShot(0, &setup(), [&] {
        setup().DirectoryListBox1->setDirectory(otherFolder());
        setup().OkButton->click();
        openAfterNo = setup().isVisible();
        setup().OkButton->click();
    });
    // A guard: a dialog still open after five seconds is ended with -1, so a stuck test fails on
    // the result instead of hanging.
    QTimer::singleShot(5000, &setup(), [this] {
        if (setup().isVisible())
            setup().done(-1);
    });
    faults::SetWritable(folder(), false);
    int result = 0;
    {
        const faults::RootObeysPermissionBits asAnyUser;
        result = setup().ShowModalForStartup();
    }
    faults::SetWritable(folder(), true);

    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(setup().isVisible());
    // Only the first two dialog texts are compared; dialogs shown after them are not checked here.
    EXPECT_EQ(desktop.textsOf("dialog").mid(0, 2), QStringList({GoOnQuestion, GoOnQuestion}));
    EXPECT_EQ(eventFileLines(rescueFolder() + "/" + RescueName), QStringList({Anna, Bruno, Typed}));
    EXPECT_EQ(LinesOf(events()), QStringList({Carla, Dario}));
}

// ---- A failing step ---------------------------------------------------------------------

struct FailureCase {
    const char* label;
    // Run after the common set-up and before OK, to make one step of OK fail.
    void (*arrange)(SetupDialog&);
    // How many keys of KeysInOrder are written before the failure.
    int keysWritten;
    std::optional<QString> error; // nullopt: whatever the failing operation says
    // dataDirSet also tells whether ShowMessages turned true, since every case ticks the messages
    // box before OK.
    bool dataDirSet;
    bool daysBeforeSet;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.label;
}

class SetupDialogFailure : public SetupDialog, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SetupDialogFailure, LeavesTheEarlierStepsDoneTheLaterOnesUndoneAndTheDialogOpen) {
    const FailureCase& c = GetParam();
    // A lead of 6 in force against "8" typed shows whether the dayBefore step ran; the single Anna
    // gives the reminder check an event to work on.
    state().inForce.DaysBefore = 6;
    ReplaceLines(events(), {Anna});
    openOnDataDirectory();
    setup().dayBeforeSpinEdit->setText("8");
    setup().CheckBox1->setChecked(true);
    c.arrange(*this);

    setup().OkButton->click();

    const QStringList boxes = errorBoxes();
    ASSERT_EQ(boxes.size(), 1);
    if (c.error) {
        EXPECT_EQ(boxes.front(), *c.error);
    }
    for (int i = 0; i < KeysInOrder.size(); ++i) {
        SCOPED_TRACE(KeysInOrder[i].toStdString());
        // Exactly the first keysWritten keys exist: 7, for example, means path through checkDay
        // were written and dayBefore onwards were not.
        EXPECT_EQ(stored(KeysInOrder[i]) != Absent, i < c.keysWritten);
    }
    EXPECT_EQ(state().inForce.DataDir, c.dataDirSet ? folder() + "/" : "");
    EXPECT_EQ(state().inForce.ShowMessages, c.dataDirSet);
    EXPECT_EQ(state().inForce.DaysBefore, c.daysBeforeSet ? 8 : 6);
    // Even the cases that get past dayBefore leave no event file; in the folder-gone case the
    // folder itself is removed.
    EXPECT_FALSE(QFile::exists(eventFile()));
    EXPECT_FALSE(clockRuns());
    EXPECT_TRUE(setup().isVisible());
    EXPECT_FALSE(setup().CancelButton->isHidden());
}

std::string FailureName(const ::testing::TestParamInfo<FailureCase>& failure) {
    return failure.param.label;
}

// Refused settings write no key; a bad lead stops after the seven keys before dayBefore; a bad
// event date stops after dayBefore, the eighth; a removed folder lets all ten keys through and
// fails at the save, with whatever error that operation gives.
INSTANTIATE_TEST_SUITE_P(
    SetupSteps, SetupDialogFailure,
    ::testing::Values(
        FailureCase{"settings_refused", [](SetupDialog& dialog) { dialog.refuseSettingsWrites(); },
                    0, "Unable to write to Quelbin.Ini.", false, false},
        FailureCase{"empty_spin_text",
                    [](SetupDialog& dialog) { dialog.setup().dayBeforeSpinEdit->setText(""); }, 7,
                    "'' is not a valid integer value.", true, false},
        FailureCase{"lone_sign",
                    [](SetupDialog& dialog) { dialog.setup().dayBeforeSpinEdit->setText("-"); }, 7,
                    "'-' is not a valid integer value.", true, false},
        FailureCase{"decimal_number",
                    [](SetupDialog& dialog) { dialog.setup().dayBeforeSpinEdit->setText("4,5"); },
                    7, "'4,5' is not a valid integer value.", true, false},
        FailureCase{"reminder_check",
                    [](SetupDialog& dialog) {
                        // The list now holds an event with an impossible date, which the reminder
                        // check rejects.
                        dialog.events().add(MakeEvent("Zeta", "99/99/99", "Compleanno"));
                    },
                    8, "'99/99/99' is not a valid date.", true, true},
        FailureCase{
            "folder_gone_before_the_save",
            [](SetupDialog& dialog) { ASSERT_TRUE(QDir(dialog.folder()).removeRecursively()); }, 10,
            std::nullopt, true, true}),
    FailureName);

// A failed OK does not cut the next one short: with the lead fixed, every key is written again,
// lastDay emptied because the every-run check is now ticked.
TEST_F(SetupDialog, AfterAFailureOkRunsAllStepsAgain) {
    openOnDataDirectory();
    setup().dayBeforeSpinEdit->setText("");
    setup().OkButton->click();
    ASSERT_EQ(errorBoxes(), QStringList({"'' is not a valid integer value."}));
    ASSERT_EQ(stored("dayBefore"), Absent);

    setup().StartCheckBox->setChecked(true);
    setup().dayBeforeSpinEdit->setText("5");
    setup().OkButton->click();
    // Still one box, the first OK's; the second OK raised none.
    EXPECT_EQ(errorBoxes().size(), 1);
    EXPECT_EQ(stored("checkDay"), "True");
    EXPECT_EQ(stored("lastDay"), "");
    EXPECT_EQ(stored("dayBefore"), "5");
    EXPECT_EQ(state().inForce.DaysBefore, 5);
    EXPECT_FALSE(setup().isVisible());
}

// ---- Cancel -----------------------------------------------------------------------------

TEST_F(SetupDialog, CancelStartsTheClockAndStoresNothing) {
    // Each way is tried on the same fixture: the clock is stopped and the boxes changed first, so
    // every way must start the clock and store nothing.
    const std::pair<const char*, std::function<void(TSetup&)>> ways[] = {
        {"button", [](TSetup& dialog) { dialog.CancelButton->click(); }},
        {"Esc", [](TSetup& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"closing", [](TSetup& dialog) { dialog.close(); }},
    };
    for (const auto& [label, cancel] : ways) {
        SCOPED_TRACE(label);
        program.QelTimer()->Timer1->setEnabled(false);
        openOnDataDirectory();
        setup().MurphyCheckBox->setChecked(true);
        setup().dayBeforeSpinEdit->setText("7");

        cancel(setup());

        EXPECT_TRUE(clockRuns());
        EXPECT_FALSE(setup().isVisible());
        EXPECT_FALSE(QFile::exists(profile.resolve("Quelbin.Ini")));
        EXPECT_FALSE(QFile::exists(eventFile()));
        EXPECT_EQ(state().inForce.DataDir, "");
        EXPECT_EQ(state().inForce.DaysBefore, 0);
        // Cancel leaves the changed box as it is.
        EXPECT_TRUE(setup().MurphyCheckBox->isChecked());
    }
    EXPECT_EQ(errorBoxes(), QStringList());
}

// ---- Opening from the menu --------------------------------------------------------------

TEST_F(SetupDialog, OpeningFromTheMenuFillsFromTheSharedStateAndKeepsTheOtherBoxes) {
    struct Case {
        quint8 daysBefore;
        bool showMessages;
        const char* shown;
    };
    // 0 is shown as the minimum "4", while 12 and 255 show as stored though above the spin's
    // maximum of 9.
    const Case cases[] = {{0, true, "4"}, {7, false, "7"}, {12, true, "12"}, {255, false, "255"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Cancel is hidden first, so the check below shows that opening from the menu shows it
        // again.
        setup().CancelButton->hide();
        state().inForce.DaysBefore = c.daysBefore;
        state().inForce.ShowMessages = c.showMessages;
        state().inForce.DataDir = folder() + "/";
        // Unconfirmed changes from an earlier showing.
        setup().CheckBox1->setChecked(!c.showMessages);
        setup().DirectoryListBox1->setDirectory("/");
        setup().dayBeforeSpinEdit->setText("8");
        setup().MurphyCheckBox->setChecked(c.showMessages);
        setup().StartCheckBox->setChecked(!c.showMessages);
        setup().MinimizeCheckBox->setChecked(c.showMessages);

        // Only CheckBox1, the directory list and the spin are refilled from the shared state; the
        // Murphy, start and minimise boxes keep the earlier showing's values, which the checks
        // below compare against.
        program.QelTimer()->Setup1->trigger();

        EXPECT_TRUE(setup().isVisible());
        EXPECT_FALSE(setup().isModal());
        EXPECT_FALSE(setup().CancelButton->isHidden());
        EXPECT_EQ(setup().CheckBox1->isChecked(), c.showMessages);
        EXPECT_EQ(setup().DirectoryListBox1->directory(), folder());
        EXPECT_EQ(setup().dayBeforeSpinEdit->text(), c.shown);
        EXPECT_EQ(setup().MurphyCheckBox->isChecked(), c.showMessages);
        EXPECT_EQ(setup().StartCheckBox->isChecked(), !c.showMessages);
        EXPECT_EQ(setup().MinimizeCheckBox->isChecked(), c.showMessages);
    }
    EXPECT_FALSE(clockRuns());
}

TEST_F(SetupDialog, AStoredDirectoryThatIsGoneOrEmptyLeavesTheListWhereItIs) {
    for (const QString& stale : {folder() + "/gone/", QString()}) {
        SCOPED_TRACE(stale.toStdString());
        ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(folder()));
        state().inForce.DataDir = stale;
        program.QelTimer()->Setup1->trigger();
        EXPECT_TRUE(setup().isVisible());
        EXPECT_EQ(setup().DirectoryListBox1->directory(), folder());
        // The stale path really cannot be chosen, so the list staying on folder() shows that the
        // opening skipped it, with no error box.
        EXPECT_FALSE(setup().DirectoryListBox1->setDirectory(stale));
    }
    EXPECT_EQ(errorBoxes(), QStringList());
}

// ---- Sorting ----------------------------------------------------------------------------

TEST_F(SetupDialog, TheSortedBoxSortsTheEventListAtOnceAndCancelKeepsIt) {
    // Lines that are bare names, enough for sorting by name.
    ReplaceLines(events(), {"Carla", "Anna", "Bruno"});
    openOnDataDirectory();

    setup().cbSorted->setChecked(true);
    EXPECT_TRUE(events().isSorted());
    EXPECT_EQ(NamesOf(events()), QStringList({"Anna", "Bruno", "Carla"}));

    // Setting the state it already has runs nothing: an event put out of order stays there.
    events().replace(0, MakeEvent("Zeno", "", ""));
    // setChecked with the same state emits no change, so the sort does not run again and Zeno
    // stays first.
    setup().cbSorted->setChecked(true);
    EXPECT_EQ(NamesOf(events()), QStringList({"Zeno", "Bruno", "Carla"}));

    // Cancel leaves both the box and the sorted list as they are and writes no sorted key.
    setup().CancelButton->click();
    EXPECT_TRUE(setup().cbSorted->isChecked());
    EXPECT_TRUE(events().isSorted());
    EXPECT_EQ(stored("sorted"), Absent);

    // Unticking stops the sorting: a new event is appended at the end instead of taking its place
    // by name.
    setup().cbSorted->click();
    EXPECT_FALSE(events().isSorted());
    events().add(MakeEvent("Aldo", "", ""));
    EXPECT_EQ(NamesOf(events()), QStringList({"Zeno", "Bruno", "Carla", "Aldo"}));
}

// ---- The modal showing at start-up ------------------------------------------------------

class SetupAtStartup : public SetupDialog {
protected:
    // Runs the modal showing; `during` acts inside it. A dialog still open after five seconds
    // is ended with -1.
    int showModally(std::function<void()> during) {
        // Both timers are bound to the dialog, so they stop if it is destroyed; the first runs the
        // test's actions inside the modal loop.
        QTimer::singleShot(0, &setup(), std::move(during));
        QTimer::singleShot(5000, &setup(), [this] {
            if (setup().isVisible())
                setup().done(-1);
        });
        return setup().ShowModalForStartup();
    }
};

TEST_F(SetupAtStartup, HasNoCancelIgnoresEscAndClosingAndEndsWithOk) {
    bool cancelHidden = false;
    bool modal = false;
    bool openAfterEsc = false;
    bool openAfterClose = false;
    const int result = showModally([&] {
        cancelHidden = setup().CancelButton->isHidden();
        modal = setup().isModal();
        // Esc and close() are both ignored at start-up; the showing ends only through OK.
        QTest::keyClick(&setup(), Qt::Key_Escape);
        openAfterEsc = setup().isVisible();
        setup().close();
        openAfterClose = setup().isVisible();
        setup().DirectoryListBox1->setDirectory(folder());
        setup().OkButton->click();
    });

    EXPECT_TRUE(cancelHidden);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(stored("path"), folder() + "/");
    EXPECT_TRUE(clockRuns());
    EXPECT_EQ(errorBoxes(), QStringList());
}

TEST_F(SetupAtStartup, AFailedOkStillEndsTheShowingAfterTheErrorBox) {
    bool openDuringErrorBox = false;
    // Runs while a modal box is up, recording whether the dialog is still shown behind the error
    // box.
    desktop.whileModal = [&] { openDuringErrorBox = setup().isVisible(); };
    const int result = showModally([&] {
        setup().DirectoryListBox1->setDirectory(folder());
        setup().dayBeforeSpinEdit->setText("");
        setup().OkButton->click();
    });

    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(errorBoxes(), QStringList({"'' is not a valid integer value."}));
    EXPECT_TRUE(openDuringErrorBox);
    EXPECT_FALSE(setup().isVisible());
    // The steps before dayBefore still ran, so checkDay was written as "False", the unticked box,
    // while dayBefore was never stored and the clock stays off.
    EXPECT_EQ(stored("checkDay"), "False");
    EXPECT_EQ(stored("dayBefore"), Absent);
    EXPECT_FALSE(clockRuns());
}

TEST_F(SetupAtStartup, TheMenuShowsCancelAgainAfterwards) {
    showModally([&] {
        setup().DirectoryListBox1->setDirectory(folder());
        setup().OkButton->click();
    });
    // After the start-up showing, opening from the menu brings Cancel back, and Esc ends that
    // showing.
    program.QelTimer()->Setup1->trigger();
    EXPECT_FALSE(setup().CancelButton->isHidden());
    QTest::keyClick(&setup(), Qt::Key_Escape);
    EXPECT_FALSE(setup().isVisible());
}

} // namespace
