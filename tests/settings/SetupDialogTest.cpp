/*
 * Tests the setup dialog reached through the program fixture: its controls and window, what OK
 * stores in the settings file and shared state, how a failing step of OK leaves earlier steps done
 * and later ones undone, what Cancel does, how opening from the menu refills it, the sorted box,
 * and the modal showing at start-up. The SetupDialog fixture gives each test a temporary data
 * folder and helpers that read keys back from the profile, write or read the event file there
 * without disturbing the list or DataDir, and collect the texts the desktop recorded. Most tests
 * open the dialog through the clock window's Setup1 action, change controls, click OK or Cancel,
 * then check stored keys, state, the event file and whether the clock timer runs.
 */
#include "settings/SetupDialog.h"

#include "clock/ClockWindow.h"
#include "clock/SecondTimer.h"
#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/SettingsStore.h"
#include "core/TextColumns.h"
#include "events/EventsWindow.h"
#include "settings/DirectoryLists.h"
#include "settings/SpinEdit.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Used as the default of readString, so a key never written reads as this marker and not as an
// empty string, which is itself a stored value: lastDay is stored as "" when StartCheckBox is
// ticked.
const QString Absent = QStringLiteral("<absent>");

// Every key OK writes, in the order it writes them.
const QStringList KeysInOrder = {"path",    "messages", "startMurphy", "minimize", "sorted",
                                 "lastDay", "checkDay", "dayBefore",   "Autore",   "Programma"};

// Autore and Programma belong to the Informazioni section; every other key of KeysInOrder belongs
// to setup, and stored() must ask the right one.
QString SectionOf(const QString& key) {
    return key == "Autore" || key == "Programma" ? QStringLiteral("Informazioni")
                                                 : QStringLiteral("setup");
}

// The events of the fixture's day, 16 December 2026: one two days ahead, one nine days ahead.
const QString Anna = MakeEventLine("Anna", "18/12/26", "Compleanno");
// Nine days ahead, Bruno is past the lead of 4 the dialog shows for a DaysBefore of 0, so only
// Anna is reminded unless the lead is raised to 9.
const QString Bruno = MakeEventLine("Bruno", "25/12/26", "Onomastico");
// The events of another data directory's file: one tomorrow, one far off.
const QString Carla = MakeEventLine("Carla", "17/12/26", "Onomastico");
// Of the two, only Carla, one day ahead, is reminded when this file replaces the list.
const QString Dario = MakeEventLine("Dario", "30/06/26", "Anniversario");

// The fixture is named like the dialog class; the dialog itself is a TSetup reached through the
// program, and dataDir is the folder chosen as data directory in most tests.
class SetupDialog : public ProgramFixture {
public:
    // The program holds one dialog, so every call gets the same object and its controls keep what
    // earlier steps of a test set.
    TSetup& setup() { return *program.Setup(); }
    EventList& events() { return program.Eventi()->events(); }
    // Absolute and without a trailing slash, so folder() + "/" is the form DataDir and the stored
    // path take.
    QString folder() const { return QDir(dataDir.path()).absolutePath(); }
    QString eventFile() const { return folder() + "/Quelbin.Ric"; }

    // A key as the settings file holds it; Absent when it was never written.
    QString stored(const QString& key) const {
        // Reads through the profile from the section SectionOf picks, returning Absent for a
        // missing key.
        return profile.readString("Quelbin.Ini", SectionOf(key), key, Absent, 1023);
    }

    // Opens the dialog from the menu with the data directory chosen in its list.
    void openOnDataDirectory() {
        // Opening from the menu sets the list to DataDir when that folder exists, so the data
        // folder is chosen only after the dialog is shown.
        program.QelTimer()->Setup1->trigger();
        ASSERT_TRUE(setup().isVisible());
        // setDirectory reports false for a path it cannot show, which would leave the list
        // elsewhere and make later checks of the path meaningless.
        ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(folder()));
    }

    // Puts an event file with the lines into folder(), leaving the list and DataDir alone.
    void writeEventFile(const QStringList& lines) {
        // SaveEventList writes the current list to the folder named by DataDir, so both are
        // swapped in for the save and put back after it; the test then starts OK from its own list
        // and DataDir.
        const QStringList kept = events().lines();
        const QString keptDir = state().DataDir;
        events().replaceAll(lines);
        // DataDir keeps a trailing slash, matching what OK stores as path.
        state().DataDir = folder() + "/";
        SaveEventList(state());
        events().replaceAll(kept);
        state().DataDir = keptDir;
    }

    // The lines of the event file in folder(), read back through the events list.
    QStringList eventFileLines() {
        // LoadEventList fills the event list itself, so the list and DataDir are kept aside and
        // restored, and only the lines read are returned; the file must also pass
        // ValidateEventFile.
        const QStringList kept = events().lines();
        const QString keptDir = state().DataDir;
        state().DataDir = folder() + "/";
        EXPECT_TRUE(ValidateEventFile(eventFile()));
        LoadEventList(state());
        const QStringList lines = events().lines();
        events().replaceAll(kept);
        state().DataDir = keptDir;
        return lines;
    }

    // Texts the desktop recorded for one kind of box, in the order shown, with trailing whitespace
    // trimmed so tests compare plain sentences.
    QStringList shown(const QString& what) const {
        QStringList texts = desktop.textsOf(what);
        for (QString& text : texts)
            text = TrimTrailing(text);
        return texts;
    }
    QStringList reminders() const { return shown("dialog"); }
    QStringList errorBoxes() const { return shown("error"); }

    // The clock counts as running when Timer1 is enabled; a successful OK and every way of
    // cancelling enable it, a failed OK leaves it off.
    bool clockRuns() { return program.QelTimer()->Timer1->isEnabled(); }

    // A folder where the settings file should be makes every settings write fail.
    void refuseSettingsWrites() { ASSERT_TRUE(QDir(settingsDir.path()).mkdir("Quelbin.Ini")); }

    // A fresh temporary folder per fixture, removed with it, so no test sees another's event file.
    QTemporaryDir dataDir;
};

// ---- The form ---------------------------------------------------------------------------

TEST_F(SetupDialog, ControlsCarryTheirNamesCaptionsAndHintsAndStartUnticked) {
    struct Control {
        const char* name;
        QString caption;
        QString hint;
    };
    // Each check box must carry its name, caption, hint, an italic font and start unticked;
    // cbSorted has no hint.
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
    // Before any opening the directory list shows the cleaned current directory, and the volume
    // list the volume holding it.
    EXPECT_EQ(setup().DirectoryListBox1->directory(), QDir::cleanPath(QDir::currentPath()));
    EXPECT_EQ(setup().DriveComboBox1->rootPathAt(setup().DriveComboBox1->currentIndex()),
              QStorageInfo(QDir::currentPath()).rootPath());

    // The range 4 to 9 does not bound typed text: OK stores "12" as typed and sets DaysBefore to
    // 12 (see SetupChoices).
    SpinEdit& spin = *setup().dayBeforeSpinEdit;
    EXPECT_EQ(spin.objectName(), "dayBeforeSpinEdit");
    EXPECT_EQ(spin.text(), "4");
    EXPECT_EQ(spin.minimum(), 4);
    EXPECT_EQ(spin.maximum(), 9);
    EXPECT_EQ(spin.toolTip(), "Giorni di anticipo con cui avvertire");
    EXPECT_EQ(spin.accessibleName(), "Giorni di anticipo con cui avvertire");
    EXPECT_EQ(setup().DirectoryListBox1->accessibleName(), "DirectoryListBox1");
}

TEST_F(SetupDialog, IsAFixedHiddenWindowWithoutTitleBarButtons) {
    EXPECT_EQ(setup().objectName(), "Setup");
    EXPECT_EQ(setup().windowTitle(), "Setup");
    // Equal minimum and maximum sizes make the window fixed at 376 by 276.
    EXPECT_EQ(setup().size(), QSize(376, 276));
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
    // winId() creates the native windows, so windowHandle() exists and its transient parent can be
    // compared.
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
    // Walks the focus chain from CheckBox1 keeping only the dialog's widgets that take Tab focus;
    // it stops on coming back round, or once the chain is longer than expected, so a chain that
    // never returns cannot loop forever.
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
    // days is the spin text as typed; daysBefore is the value the shared state must then hold.
    const char* days;
    quint8 daysBefore;
};

// Lets gtest print a parameter by its label instead of its raw bytes.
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
    ASSERT_FALSE(clockRuns());

    // One click runs every step: store the keys, read the lead, check the events, save the event
    // file, start the clock.
    setup().OkButton->click();

    EXPECT_EQ(errorBoxes(), QStringList());
    // In the order of KeysInOrder; lastDay is empty when StartCheckBox is ticked and the fixture's
    // day 16/12/2026 otherwise, while checkDay holds the box itself.
    const QStringList expected = {folder() + "/",     BoolText(c.messages),
                                  BoolText(c.murphy), BoolText(c.minimize),
                                  BoolText(c.sorted), c.start ? "" : "16/12/2026",
                                  BoolText(c.start),  c.days,
                                  "Quelbin Team",     "Quelbin 2.37.0"};
    for (qsizetype i = 0; i < KeysInOrder.size(); ++i)
        EXPECT_EQ(stored(KeysInOrder[i]), expected[i]) << KeysInOrder[i].toStdString();
    // What start-up reads back is what the dialog set.
    EXPECT_EQ(ReadSetting(profile, "Quelbin.Ini", "path", "setup"), state().DataDir);

    EXPECT_EQ(state().DataDir, folder() + "/");
    EXPECT_EQ(state().ShowMessages, c.messages);
    EXPECT_EQ(state().DaysBefore, c.daysBefore);
    EXPECT_TRUE(clockRuns());
    EXPECT_FALSE(setup().isVisible());
    // A successful OK leaves Cancel explicitly hidden; opening from the menu shows it again.
    EXPECT_TRUE(setup().CancelButton->isHidden());
    EXPECT_TRUE(QFile::exists(eventFile()));
}

// gtest test names allow only letters, digits and underscores, so "low 8 bits" becomes low_8_bits.
std::string ChoicesName(const ::testing::TestParamInfo<Choices>& choices) {
    std::string name = choices.param.label;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// "260" leaves 4 in DaysBefore, 260 − 256 = 4, keeping the low 8 bits, while dayBefore is stored
// as typed; "+5" reads as 5.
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
    // With nullopt and empty foreignContent the folder has no event file; with foreignContent the
    // file holds those bytes and is not a valid event file.
    std::optional<QStringList> fileEvents; // nullopt: no file at all
    QByteArray foreignContent;             // instead of an event file, when not empty
    QStringList listAfter;
    QStringList remindersShown;
};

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
        // Every case starts with no event file, so only this case's arrangement decides what OK
        // finds.
        QFile::remove(eventFile());
        if (c.fileEvents)
            writeEventFile(*c.fileEvents);
        if (!c.foreignContent.isEmpty()) {
            QFile file(eventFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.foreignContent);
        }
        // The list is set after writing the file so that OK always starts from Anna and Bruno, and
        // the recorded calls are cleared so reminders() holds only this case's boxes.
        events().replaceAll({Anna, Bruno});
        desktop.calls.clear();

        openOnDataDirectory();
        setup().OkButton->click();

        EXPECT_EQ(errorBoxes(), QStringList());
        EXPECT_EQ(events().lines(), c.listAfter);
        EXPECT_EQ(reminders(), c.remindersShown);
        // Reading the file back must give the list OK ended with, proving OK writes the list after
        // loading or keeping it.
        EXPECT_EQ(eventFileLines(), c.listAfter);
    }
}

TEST_F(SetupDialog, OkChecksTheEventsWithTheNewLead) {
    // With DaysBefore 4 the dialog opens on a lead of 4; typing 9 before OK must make the check
    // use 9, so Bruno, nine days ahead, is reminded too.
    events().replaceAll({Anna, Bruno});
    state().DaysBefore = 4;
    openOnDataDirectory();
    setup().dayBeforeSpinEdit->setText("9");
    setup().OkButton->click();
    EXPECT_EQ(reminders(), QStringList({"Dopodomani ricordati il Compleanno di Anna",
                                        "Fra 9 giorni ricordati l'Onomastico di Bruno"}));
}

TEST_F(SetupDialog, EnterPressesOk) {
    openOnDataDirectory();
    setup().CheckBox1->setFocus();
    // Return on a check box presses OK, since OK is the default button.
    QTest::keyClick(setup().CheckBox1, Qt::Key_Return);
    EXPECT_FALSE(setup().isVisible());
    EXPECT_EQ(stored("path"), folder() + "/");
    EXPECT_TRUE(clockRuns());
}

TEST_F(SetupDialog, ARootFolderGetsASecondSlash) {
    events().replaceAll({});
    program.QelTimer()->Setup1->trigger();
    // The entry whose data is "/" is the root volume; emitting activated acts as a user picking
    // it.
    const int root = setup().DriveComboBox1->findData("/");
    ASSERT_GE(root, 0) << "no volume mounted at /";
    emit setup().DriveComboBox1->activated(root);
    EXPECT_EQ(setup().DirectoryListBox1->directory(), "/");

    // Stopped at the lead, before anything is written into the root folder itself.
    setup().dayBeforeSpinEdit->setText("");
    setup().OkButton->click();
    EXPECT_EQ(errorBoxes().size(), 1);
    // The root folder already ends in a slash and OK adds another: "/" + "/" gives "//".
    EXPECT_EQ(stored("path"), "//");
    EXPECT_EQ(state().DataDir, "//");
}

TEST_F(SetupDialog, TheVolumeListFollowsTheDirectoryList) {
    // Setting the directory list alone must move the volume list to the volume holding that
    // folder.
    ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(folder()));
    DriveComboBox& drives = *setup().DriveComboBox1;
    EXPECT_EQ(drives.rootPathAt(drives.currentIndex()), QStorageInfo(folder()).rootPath());
}

// ---- A failing step ---------------------------------------------------------------------

struct FailureCase {
    const char* label;
    // Changes the fixture after the dialog is opened and before OK, to make exactly one step fail.
    void (*arrange)(SetupDialog&);
    // How many keys of KeysInOrder are written before the failure.
    int keysWritten;
    std::optional<QString> error; // nullopt: whatever the failing operation says
    bool dataDirSet;
    bool daysBeforeSet;
};

void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.label;
}

class SetupDialogFailure : public SetupDialog, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SetupDialogFailure, LeavesTheEarlierStepsDoneTheLaterOnesUndoneAndTheDialogOpen) {
    const FailureCase& c = GetParam();
    // DaysBefore 6 against a typed lead of 8, and CheckBox1 ticked against a false ShowMessages,
    // let the state show which steps ran: ShowMessages and DataDir change together.
    state().DaysBefore = 6;
    events().replaceAll({Anna});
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
        // The first keysWritten keys must be stored and the rest absent; for empty_spin_text, 7
        // means path through checkDay, with dayBefore not written.
        EXPECT_EQ(stored(KeysInOrder[i]) != Absent, i < c.keysWritten);
    }
    EXPECT_EQ(state().DataDir, c.dataDirSet ? folder() + "/" : "");
    EXPECT_EQ(state().ShowMessages, c.dataDirSet);
    EXPECT_EQ(state().DaysBefore, c.daysBeforeSet ? 8 : 6);
    // No failing case reaches a finished save, so the folder never holds an event file.
    EXPECT_FALSE(QFile::exists(eventFile()));
    EXPECT_FALSE(clockRuns());
    EXPECT_TRUE(setup().isVisible());
    EXPECT_FALSE(setup().CancelButton->isHidden());
}

std::string FailureName(const ::testing::TestParamInfo<FailureCase>& failure) {
    return failure.param.label;
}

// The cases follow the steps in order: the first settings write (0 keys), reading the lead (7
// keys), checking the events (8 keys, DaysBefore already set) and saving the file (all 10 keys).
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
                        // An event dated 99/99/99 is stored in the list, so the event check fails
                        // after the lead is stored and set.
                        dialog.events().add(MakeEventLine("Zeta", "99/99/99", "Compleanno"));
                    },
                    8, "'99/99/99' is not a valid date.", true, true},
        FailureCase{
            "folder_gone_before_the_save",
            [](SetupDialog& dialog) { ASSERT_TRUE(QDir(dialog.folder()).removeRecursively()); }, 10,
            std::nullopt, true, true}),
    FailureName);

// A second OK runs every step again, so keys absent after the first failure get written.
TEST_F(SetupDialog, AfterAFailureOkRunsAllStepsAgain) {
    openOnDataDirectory();
    setup().dayBeforeSpinEdit->setText("");
    setup().OkButton->click();
    ASSERT_EQ(errorBoxes(), QStringList({"'' is not a valid integer value."}));
    ASSERT_EQ(stored("dayBefore"), Absent);

    setup().StartCheckBox->setChecked(true);
    setup().dayBeforeSpinEdit->setText("5");
    setup().OkButton->click();
    // The box from the first OK is still recorded; the second OK adds none.
    EXPECT_EQ(errorBoxes().size(), 1);
    // With StartCheckBox ticked, checkDay becomes True and lastDay is stored empty.
    EXPECT_EQ(stored("checkDay"), "True");
    EXPECT_EQ(stored("lastDay"), "");
    EXPECT_EQ(stored("dayBefore"), "5");
    EXPECT_EQ(state().DaysBefore, 5);
    EXPECT_FALSE(setup().isVisible());
}

// ---- Cancel -----------------------------------------------------------------------------

TEST_F(SetupDialog, CancelStartsTheClockAndStoresNothing) {
    const std::pair<const char*, std::function<void(TSetup&)>> ways[] = {
        {"button", [](TSetup& dialog) { dialog.CancelButton->click(); }},
        {"Esc", [](TSetup& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"closing", [](TSetup& dialog) { dialog.close(); }},
    };
    for (const auto& [label, cancel] : ways) {
        SCOPED_TRACE(label);
        // The timer is turned off before each way, so clockRuns() afterwards shows that this
        // cancel started it.
        program.QelTimer()->Timer1->setEnabled(false);
        openOnDataDirectory();
        setup().MurphyCheckBox->setChecked(true);
        setup().dayBeforeSpinEdit->setText("7");

        cancel(setup());

        EXPECT_TRUE(clockRuns());
        EXPECT_FALSE(setup().isVisible());
        // Nothing is written: no settings file, no event file, and DataDir and DaysBefore keep the
        // fixture's empty and zero values.
        EXPECT_FALSE(QFile::exists(profile.resolve("Quelbin.Ini")));
        EXPECT_FALSE(QFile::exists(eventFile()));
        EXPECT_EQ(state().DataDir, "");
        EXPECT_EQ(state().DaysBefore, 0);
        // Cancel undoes no control change; the ticked box stays as the user left it.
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
    // DaysBefore 0 shows as "4", while 12 and 255, above the spin range, show as they are.
    const Case cases[] = {{0, true, "4"}, {7, false, "7"}, {12, true, "12"}, {255, false, "255"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Cancel is hidden first, so the check below proves opening from the menu shows it again.
        setup().CancelButton->hide();
        state().DaysBefore = c.daysBefore;
        state().ShowMessages = c.showMessages;
        state().DataDir = folder() + "/";
        // Unconfirmed changes from an earlier showing.
        setup().CheckBox1->setChecked(!c.showMessages);
        setup().DirectoryListBox1->setDirectory("/");
        setup().dayBeforeSpinEdit->setText("8");
        // Murphy, Start and Minimize keep their earlier state: opening refills only CheckBox1, the
        // directory and the lead.
        setup().MurphyCheckBox->setChecked(c.showMessages);
        setup().StartCheckBox->setChecked(!c.showMessages);
        setup().MinimizeCheckBox->setChecked(c.showMessages);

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
    // A folder that no longer exists and an empty DataDir must both leave the list on the folder
    // it showed, with no error box.
    for (const QString& stale : {folder() + "/gone/", QString()}) {
        SCOPED_TRACE(stale.toStdString());
        ASSERT_TRUE(setup().DirectoryListBox1->setDirectory(folder()));
        state().DataDir = stale;
        program.QelTimer()->Setup1->trigger();
        EXPECT_TRUE(setup().isVisible());
        EXPECT_EQ(setup().DirectoryListBox1->directory(), folder());
        // The list still cannot show the stale path, so staying put is not a coincidence of the
        // two being equal.
        EXPECT_FALSE(setup().DirectoryListBox1->setDirectory(stale));
    }
    EXPECT_EQ(errorBoxes(), QStringList());
}

// ---- Sorting ----------------------------------------------------------------------------

TEST_F(SetupDialog, TheSortedBoxSortsTheEventListAtOnceAndCancelKeepsIt) {
    // Plain names, not event lines, since only the order matters here.
    events().replaceAll({"Carla", "Anna", "Bruno"});
    openOnDataDirectory();

    // Ticking sorts the list at once, before OK.
    setup().cbSorted->setChecked(true);
    EXPECT_TRUE(events().isSorted());
    EXPECT_EQ(events().lines(), QStringList({"Anna", "Bruno", "Carla"}));

    // Setting the state it already has runs nothing: a line put out of order stays there.
    events().insert(0, "Zeno");
    setup().cbSorted->setChecked(true);
    EXPECT_EQ(events().lines(), QStringList({"Zeno", "Anna", "Bruno", "Carla"}));

    // Cancel leaves the box ticked and the list sorted, and stores no sorted key.
    setup().CancelButton->click();
    EXPECT_TRUE(setup().cbSorted->isChecked());
    EXPECT_TRUE(events().isSorted());
    EXPECT_EQ(stored("sorted"), Absent);

    // Clicking unticks it, so the list is no longer sorted and a new line is appended at the end.
    setup().cbSorted->click();
    EXPECT_FALSE(events().isSorted());
    events().add("Aldo");
    EXPECT_EQ(events().lines(), QStringList({"Zeno", "Anna", "Bruno", "Carla", "Aldo"}));
}

// ---- The modal showing at start-up ------------------------------------------------------

class SetupAtStartup : public SetupDialog {
protected:
    // Runs the modal showing; `during` acts inside it. A dialog still open after five seconds
    // is ended with -1.
    int showModally(std::function<void()> during) {
        // Posted with zero delay, `during` runs once the modal loop has started; both timers use
        // the dialog as context, so they do not fire after it is destroyed.
        QTimer::singleShot(0, &setup(), std::move(during));
        // The five-second timer ends a dialog still open with -1, so a test whose action fails to
        // close it cannot hang.
        QTimer::singleShot(5000, &setup(), [this] {
            if (setup().isVisible())
                setup().done(-1);
        });
        // Blocks until the showing ends and returns its result.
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
        // At start-up Esc and closing must leave the dialog open; only OK ends the showing.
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
    // whileModal runs while an error box is up, and records that the dialog is still open behind
    // it.
    desktop.whileModal = [&] { openDuringErrorBox = setup().isVisible(); };
    const int result = showModally([&] {
        setup().DirectoryListBox1->setDirectory(folder());
        setup().dayBeforeSpinEdit->setText("");
        setup().OkButton->click();
    });

    // Even the failed OK ends the showing as Accepted, but the lead is not stored and the clock
    // stays off.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(errorBoxes(), QStringList({"'' is not a valid integer value."}));
    EXPECT_TRUE(openDuringErrorBox);
    EXPECT_FALSE(setup().isVisible());
    // StartCheckBox was left unticked, so checkDay is False; the failure came at the lead, after
    // checkDay was written.
    EXPECT_EQ(stored("checkDay"), "False");
    EXPECT_EQ(stored("dayBefore"), Absent);
    EXPECT_FALSE(clockRuns());
}

TEST_F(SetupAtStartup, TheMenuShowsCancelAgainAfterwards) {
    showModally([&] {
        setup().DirectoryListBox1->setDirectory(folder());
        setup().OkButton->click();
    });
    // After the start-up showing, opening from the menu brings Cancel back, and Esc then closes
    // the dialog.
    program.QelTimer()->Setup1->trigger();
    EXPECT_FALSE(setup().CancelButton->isHidden());
    QTest::keyClick(&setup(), Qt::Key_Escape);
    EXPECT_FALSE(setup().isVisible());
}

} // namespace
