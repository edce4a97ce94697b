/*
 * Drives the events window through clicks, key presses and direct calls, and checks its look, its
 * button states and how it inserts, modifies, deletes and saves events. Each EventsWindow test
 * starts from three rows. ClosingEventsWindow swaps in a date form that survives a save and
 * reload, and adds helpers that read an ini key and read the event file back. The desktop records
 * every dialog in desktop.calls and takes its answers from desktop.answers, so a test queues an
 * answer before the action that asks. Modal editor runs go through modify, whose whileOpen lambda
 * runs inside the editor's own loop. Button states are compared against the AllOn, AllOff and
 * Opened patterns.
 */
#include "core/EventFile.h"
#include "core/EventStore.h"
#include "core/TextColumns.h"
#include "desktop/WindowLook.h"
#include "gui/events/EventsWindowSupport.h"
#include "platform/DesktopServices.h"
#include "platform/FolderLock.h"
#include "support/EventLines.h"
#include "support/FileBytes.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

using platform::DialogButton;
using platform::DialogKind;

// Rows shared by most tests. Bruno's day and month are padded with blanks, as the list shows dates
// typed that way.
const QString Anna = MakeEventLine("Anna", "18/12/26", "Compleanno");
const QString Bruno = MakeEventLine("Bruno Neri", " 5/ 1/27", "Onomastico");
const QString Carla = MakeEventLine("Carla", "30/06/90", "Anniversario");

// Copies the serializer's fixed-size record buffer into a QByteArray, so a header and several
// records can be joined into one file image. The size is cast because QByteArray counts in
// qsizetype.
QByteArray ToBytes(const RecordBytes& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The records of an event file, read with the program's record layout.
std::vector<EventRecord> RecordsOf(const QString& path) {
    // A file that cannot be read becomes an empty array and so gives no records. A caller's size
    // check then fails instead of reading past the end.
    const QByteArray content = ReadBytes(path).value_or(QByteArray());
    std::vector<EventRecord> records;
    RecordBytes bytes{};
    // Skips the first 52-byte block, the header, and reads only whole 52-byte blocks after it. A
    // trailing partial block is ignored. Example: a 208-byte file gives records at offsets 52, 104
    // and 156. At 208 the test 260 <= 208 fails and the loop ends with three records.
    for (qsizetype at = 52; at + 52 <= content.size(); at += 52) {
        // Each record's bytes are copied into one buffer that every pass reuses, then parsed with
        // the program's own layout.
        std::copy_n(content.constData() + at, 52, bytes.begin());
        records.push_back(ParseEventRecord(bytes));
    }
    return records;
}

const ButtonStates AllOn{true, true, true, true, true};
const ButtonStates AllOff{false, false, false, false, false};
// The state right after opening: Inserisci, Esci and Controlla Eventi on, Modifica and Cancella
// off because no row is chosen. Fields follow ButtonStates' top-to-bottom order.
const ButtonStates Opened{true, false, false, true, true};

class EventsWindow : public EventsFixture {
protected:
    // Every test of this fixture and of ClosingEventsWindow starts from these rows in this order.
    // The list stays unsorted unless a test turns sorting on.
    EventsWindow() { ReplaceLines(events(), {Anna, Bruno, Carla}); }
};

// ---- Look ---------------------------------------------------------------------------------

TEST_F(EventsWindow, ShowsTheListFramedBesideAColumnOfFiveButtons) {
    EXPECT_EQ(eventi().objectName(), "Eventi");
    EXPECT_EQ(eventi().windowTitle(), "Gestione Eventi");
    // The window's size is fixed by the design and compared exactly.
    EXPECT_EQ(eventi().size(), QSize(614, 336));
    EXPECT_TRUE(eventi().windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(eventi().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(eventi().GroupBox1->objectName(), "GroupBox1");
    EXPECT_EQ(eventi().GroupBox1->title(), "Eventi");
    EXPECT_EQ(eventi().ListaBoxNomi->parentWidget(), eventi().GroupBox1);
    EXPECT_EQ(eventi().ListaBoxNomi->objectName(), "ListaBoxNomi");
    // The name a screen reader speaks, not the control's.
    EXPECT_EQ(eventi().ListaBoxNomi->accessibleName(), "Eventi");
    // Only one row can be highlighted, which the Ctrl+click test below relies on.
    EXPECT_EQ(eventi().ListaBoxNomi->selectionMode(), QAbstractItemView::SingleSelection);

    struct Button {
        QPushButton* button;
        const char* name;
        const char* caption;
        QColor colour;
        bool picture;
    };
    const std::vector<Button> column = {
        {eventi().Inserisci, "Inserisci", "&Inserisci", QColor(0, 128, 128), true},
        {eventi().Modifica, "Modifica", "&Modifica", QColor(0, 0, 128), true},
        {eventi().Cancella, "Cancella", "Cancella", QColor(255, 0, 0), true},
        {eventi().Esci, "Esci", "&Esci", QColor(0, 0, 0), true},
        {eventi().chkEvents, "chkEvents", "Controlla Eventi", QColor(0, 0, 0), false}};
    eventi().show(); // lays the controls out
    int previousTop = -1;
    // Walks the buttons top to bottom. Each must sit lower than the previous one and to the right
    // of the group box. previousTop starts at -1, so the first button passes at any top of 0 or
    // more.
    for (const Button& b : column) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(b.button->objectName(), b.name);
        EXPECT_EQ(b.button->text(), b.caption);
        // The design's hue, darkened where the desktop's buttons would make it hard to read.
        const QColor caption = b.button->palette().color(QPalette::ButtonText);
        // Only the hue is compared, because lightness may be changed for contrast. The colour's
        // name is printed on failure to show what was actually used.
        EXPECT_EQ(caption.hslHue(), b.colour.hslHue()) << caption.name().toStdString();
        EXPECT_GE(platform::ContrastRatio(caption, b.button->palette().color(QPalette::Button)),
                  platform::ReadableContrast);
        EXPECT_EQ(b.button->font().family(), "Times New Roman");
        EXPECT_EQ(b.button->font().pixelSize(), 16);
        // The first four buttons carry a picture and Controlla Eventi carries none.
        EXPECT_EQ(!b.button->icon().isNull(), b.picture);
        EXPECT_GT(b.button->geometry().top(), previousTop);
        EXPECT_GT(b.button->geometry().left(), eventi().GroupBox1->geometry().right());
        previousTop = b.button->geometry().top();
    }
    EXPECT_TRUE(eventi().Inserisci->isDefault());
    eventi().hide();
}

// What lines the columns up is what the user sees, every character equally wide; the font's
// fixed-pitch flag is not (Noto Sans Mono says it is not fixed, though it is).
TEST_F(EventsWindow, ListsTheEventsInAFontWhoseCharactersAreEquallyWideSoTheColumnsLineUp) {
    // Chosen when the window first shows.
    open();
    // Hidden at once: the open only serves to make the window choose its list font.
    eventi().hide();
    const QFont font = eventi().ListaBoxNomi->font();
    EXPECT_EQ(font.pixelSize(), 13);
    const QFontMetrics metrics(font);
    const std::string family = QFontInfo(font).family().toStdString();

    // Names as typed, the digits and "/" of the dates, blanks and the type captions.
    QString characters;
    // Every printable ASCII character from blank to tilde, followed by the accented Italian
    // vowels.
    for (char16_t c = u' '; c <= u'~'; ++c)
        characters += QChar(c);
    characters += QStringLiteral("àèéìòùÀÈÉÌÒÙ");
    // The blank's advance is the reference. Each character of another width is collected, so one
    // failure message lists them all.
    const int width = metrics.horizontalAdvance(QLatin1Char(' '));
    EXPECT_GT(width, 0);
    QString otherWidths;
    for (const QChar c : characters) {
        if (metrics.horizontalAdvance(c) != width)
            otherWidths += c;
    }
    EXPECT_EQ(otherWidths, QString()) << family << ", a blank " << width << " pixels wide";

    // Two lines at the extremes of glyph width. In a proportional font the W line would come out
    // wider, so equal advances show that whole rows, padding included, line up.
    const QString narrow = MakeEventLine("iiiiiiiiiiii", " 1/ 1/11", "Ricordarsi");
    const QString wide = MakeEventLine("WWWWWWWWWWWW", "28/08/88", "Anniversario");
    EXPECT_EQ(metrics.horizontalAdvance(narrow), metrics.horizontalAdvance(wide)) << family;
    // List text is plain black, whatever colours the buttons got.
    EXPECT_EQ(eventi().ListaBoxNomi->palette().color(QPalette::Text), QColor(0, 0, 0));
}

TEST_F(EventsWindow, TabGoesFromTheListDownTheButtons) {
    const QList<QWidget*> expected = {eventi().ListaBoxNomi, eventi().Inserisci,
                                      eventi().Modifica,     eventi().Cancella,
                                      eventi().Esci,         eventi().chkEvents};
    // The walk stops once it holds one more control than expected. With six expected it stops at
    // seven, so an extra control in the chain shows up as a mismatch instead of being cut off.
    EXPECT_EQ(TabChain(&eventi(), eventi().ListaBoxNomi, expected.size()), expected);
}

// ---- Button states --------------------------------------------------------------------------

TEST_F(EventsWindow, OpeningFromTheMenuShowsItWithOnlyTheRowlessButtonsOn) {
    // Opening starts once from all buttons on and once from all off, so the Opened states cannot
    // be left over from before.
    for (const ButtonStates& before : {AllOn, AllOff}) {
        setButtons(before);
        open();
        EXPECT_TRUE(eventi().isVisible());
        // The window is modeless, so the main window stays usable while it is open.
        EXPECT_FALSE(eventi().isModal());
        EXPECT_EQ(buttons(), Opened);
    }
    eventi().hide();
}

TEST_F(EventsWindow, ChoosingARowByKeyboardOrMouseTurnsOnModificaAndCancella) {
    open();
    // Down with no current row makes the first row current and chosen.
    QTest::keyClick(eventi().ListaBoxNomi, Qt::Key_Down);
    EXPECT_EQ(eventi().selectedIndex(), 0);
    EXPECT_EQ(buttons(), AllOn);

    // A click on the row that is current already counts as well.
    setButtons(Opened);
    QListView& list = *eventi().ListaBoxNomi;
    // Row 0 is already current after Down, and setButtons has just turned the row buttons off.
    // This click must still turn them on again.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(events().index(0)).center());
    EXPECT_EQ(buttons(), AllOn);

    setButtons(Opened);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(events().index(2)).center());
    EXPECT_EQ(eventi().selectedIndex(), 2);
    EXPECT_EQ(buttons(), AllOn);
    eventi().hide();
}

TEST_F(EventsWindow, TheRowTheListMakesCurrentWhenTabbedIntoIsShownChosen) {
    open();
    // The window must really be active before Backtab can move the focus. Shift+Backtab from
    // Inserisci goes back to the list.
    eventi().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&eventi()));
    eventi().Inserisci->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(eventi().Inserisci, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(eventi().ListaBoxNomi->hasFocus());
    ASSERT_EQ(eventi().selectedIndex(), 0);
    EXPECT_TRUE(eventi().ListaBoxNomi->selectionModel()->isRowSelected(0));
    EXPECT_EQ(buttons(), AllOn);
    eventi().hide();
}

TEST_F(EventsWindow, RowsMovedOrClearedByTheProgramChooseNothing) {
    open();
    // With sorting on, the added row moves others around. Clearing the choice and replacing the
    // rows are program changes, and neither may count as the user choosing a row.
    events().setSorted(true);
    events().add(EventFromLine(Anna));
    eventi().setSelectedIndex(-1);
    ReplaceLines(events(), {Bruno});
    EXPECT_EQ(buttons(), Opened);
}

TEST_F(EventsWindow, ControllaEventiRunsTheReminderCheckAndChangesNoButton) {
    state().inForce.DaysBefore = 4; // Anna's birthday is two days ahead of 16 December
    open();
    select(1);
    // Only Anna falls within DaysBefore. The message carries her name as it appears in the name
    // column, padded to NameColumnWidth.
    eventi().chkEvents->click();
    EXPECT_EQ(dialogTexts(),
              QStringList{"Dopodomani ricordati il Compleanno di " + Anna.left(NameColumnWidth)});
    // The row chosen before the check stays chosen, so all five buttons stay on.
    EXPECT_EQ(buttons(), AllOn);
    // The check reads the events and removes none.
    EXPECT_EQ(events().count(), 3);
}

// ---- Delete ---------------------------------------------------------------------------------

TEST_F(EventsWindow, CancellaAsksAndDeletesTheChosenRowOnlyOnYes) {
    // Each case rebuilds the rows and clears the recorded calls, so the second case sees only its
    // own question.
    struct Case {
        const char* label;
        DialogButton answer;
        QStringList after;
    };
    const std::vector<Case> cases = {{"Yes", DialogButton::Yes, {Anna, Carla}},
                                     {"No", DialogButton::No, {Anna, Bruno, Carla}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReplaceLines(events(), {Anna, Bruno, Carla});
        desktop.calls.clear();
        open();
        select(1);
        // The desktop answers the next question with the queued button.
        desktop.answers.push_back(c.answer);
        eventi().Cancella->click();
        ASSERT_EQ(desktop.calls.size(), 1u);
        EXPECT_EQ(desktop.calls[0].text, "Vuoi cancellare questo evento ?");
        EXPECT_EQ(desktop.calls[0].kind, DialogKind::Warning);
        // The question offers exactly Yes and No.
        EXPECT_EQ(desktop.calls[0].buttons,
                  (QList<DialogButton>{DialogButton::Yes, DialogButton::No}));
        EXPECT_EQ(LinesOf(events()), c.after);
        // Whatever the answer, no row stays chosen and Modifica and Cancella go off.
        EXPECT_EQ(eventi().selectedIndex(), -1);
        EXPECT_EQ(buttons(), Opened);
    }
}

// Esc opens the question: an Enter pressed after it, which answers with the default button,
// must not delete the row.
TEST_F(EventsWindow, TheDeleteQuestionIsAskedWhateverTheMessagesOptionAndDefaultsToNo) {
    // Messages switched off must not suppress the delete question.
    state().inForce.ShowMessages = false;
    open();
    select(0);
    QTest::keyClick(eventi().ListaBoxNomi, Qt::Key_Escape); // the fake answers with the default
    ASSERT_EQ(dialogTexts(), QStringList{"Vuoi cancellare questo evento ?"});
    // With No as the default, an answer given by default keeps every row.
    EXPECT_EQ(desktop.calls[0].defaultButton, DialogButton::No);
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Carla}));
    EXPECT_EQ(buttons(), Opened);
    eventi().hide();
}

TEST_F(EventsWindow, CancellaWithNoRowChosenDeletesNothingYetResetsAsAfterAnyDelete) {
    open();
    select(1);
    eventi().setSelectedIndex(-1); // as when the setup dialog reloads the list
    // Cancella is still on from select(1), because the program clearing the choice leaves the
    // buttons as they were. The click must delete nothing and still leave the Opened states.
    eventi().Cancella->click();
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Carla}));
    EXPECT_EQ(buttons(), Opened);
}

// A real question box takes the focus from the list; when it closes, the window comes back
// and the list gets the focus again, without a current row.
TEST_F(EventsWindow, AfterTheDeleteQuestionTheWindowComingBackChoosesNoRow) {
    struct Case {
        const char* label;
        DialogButton answer;
        QStringList after;
    };
    const std::vector<Case> cases = {{"Yes", DialogButton::Yes, {Anna, Carla}},
                                     {"No", DialogButton::No, {Anna, Bruno, Carla}}};
    QListView& list = *eventi().ListaBoxNomi;
    QWidget questionBox;
    // While the question is up, a plain widget is shown and made active, so the list loses the
    // focus as it would to a question box.
    desktop.whileModal = [&] {
        questionBox.show();
        QApplication::setActiveWindow(&questionBox);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReplaceLines(events(), {Anna, Bruno, Carla});
        desktop.calls.clear();
        open();
        QApplication::setActiveWindow(&eventi());
        list.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list.hasFocus());
        select(1);
        ASSERT_EQ(highlightedRows(), QList<int>{1});
        desktop.answers.push_back(c.answer);

        // Esc presses Cancella, which opens the question and takes the focus from the list.
        QTest::keyClick(&list, Qt::Key_Escape);
        ASSERT_FALSE(list.hasFocus());
        questionBox.hide();
        // Making the window active again gives the focus back to the list. This is the moment when
        // the list could make a row current.
        QApplication::setActiveWindow(&eventi());
        ASSERT_TRUE(list.hasFocus());
        // Lets queued events run, so any selection the list would make later has happened before
        // the checks.
        QCoreApplication::processEvents();

        EXPECT_EQ(dialogTexts(), QStringList{"Vuoi cancellare questo evento ?"});
        EXPECT_EQ(LinesOf(events()), c.after);
        EXPECT_TRUE(highlightedRows().isEmpty());
        EXPECT_EQ(eventi().selectedIndex(), -1);
        EXPECT_EQ(buttons(), Opened);
        // A second Esc must ask nothing, since Cancella is now off. The count of questions stays
        // at one.
        QTest::keyClick(&list, Qt::Key_Escape);
        EXPECT_EQ(dialogTexts().size(), 1);
        EXPECT_EQ(LinesOf(events()), c.after);
        eventi().hide();
    }
}

// Modifica and Cancella stay off after every use of the editor until a row is chosen again.
TEST_F(EventsWindow, AfterTheEditorClosesTheWindowComingBackChoosesNoRow) {
    QListView& list = *eventi().ListaBoxNomi;
    open();
    QApplication::setActiveWindow(&eventi());
    list.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list.hasFocus());
    eventi().Inserisci->click();
    // The editor is made active, as it is on screen, so the window's list loses the focus.
    QApplication::setActiveWindow(&editor());
    editor().inputName->setText("Dora");
    editor().dateInput->setText("01/02/27");
    editor().okButton->click();
    ASSERT_FALSE(editor().isVisible());
    QApplication::setActiveWindow(&eventi());
    ASSERT_TRUE(list.hasFocus());
    // Lets queued events run before the checks, as after the focus returns on screen.
    QCoreApplication::processEvents();

    // Dora was appended as a fourth row.
    EXPECT_EQ(events().count(), 4);
    EXPECT_TRUE(highlightedRows().isEmpty());
    EXPECT_EQ(eventi().selectedIndex(), -1);
    EXPECT_EQ(buttons(), Opened);
    eventi().hide();
}

TEST_F(EventsWindow, ACtrlClickThatTakesTheHighlightOffLeavesNoRowToWorkOn) {
    open();
    QListView& list = *eventi().ListaBoxNomi;
    const QPoint bruno = list.visualRect(events().index(1)).center();
    // A plain click chooses Bruno, highlighting row 1 and turning every button on.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, bruno);
    ASSERT_EQ(highlightedRows(), QList<int>{1});
    ASSERT_EQ(buttons(), AllOn);

    // In single selection mode, Ctrl+click on the highlighted row takes the highlight off.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, bruno);
    QCoreApplication::processEvents(); // as the event loop goes on after the click
    EXPECT_TRUE(highlightedRows().isEmpty());
    EXPECT_EQ(buttons(), Opened);
    // As the button or Esc would, were Cancella still on.
    eventi().CancellaClick();
    // The question is still asked, but no answer is queued and the default is No, so no row is
    // deleted.
    EXPECT_EQ(dialogTexts(), QStringList{"Vuoi cancellare questo evento ?"});
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Carla}));
    EXPECT_EQ(buttons(), Opened);
    eventi().hide();
}

TEST_F(EventsWindow, EscPressesCancellaOnlyWhileItIsOn) {
    open();
    // With no row chosen, Cancella is off, so Esc asks nothing and does not close the window
    // either.
    QTest::keyClick(eventi().ListaBoxNomi, Qt::Key_Escape);
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_TRUE(eventi().isVisible());

    select(2);
    desktop.answers.push_back(DialogButton::Yes);
    // With Yes queued and row 2 chosen, Esc deletes Carla and the window stays open.
    QTest::keyClick(eventi().ListaBoxNomi, Qt::Key_Escape);
    EXPECT_EQ(dialogTexts(), QStringList{"Vuoi cancellare questo evento ?"});
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno}));
    EXPECT_TRUE(eventi().isVisible());
    eventi().hide();
}

TEST_F(EventsWindow, EnterPressesInserisciOnlyWhileItIsOn) {
    open();
    // While Inserisci is on, Return opens the editor, and all five buttons are off while it is
    // open.
    QTest::keyClick(eventi().ListaBoxNomi, Qt::Key_Return);
    EXPECT_TRUE(editor().isVisible());
    EXPECT_EQ(buttons(), AllOff);
    editor().cancelButton->click();

    // Inserisci is turned off directly and the editor hidden, so a Return that opened it would
    // show.
    eventi().Inserisci->setEnabled(false);
    editor().hide();
    QTest::keyClick(eventi().ListaBoxNomi, Qt::Key_Return);
    EXPECT_FALSE(editor().isVisible());
    eventi().hide();
}

// ---- Insert ---------------------------------------------------------------------------------

TEST_F(EventsWindow, InserisciOpensAnEmptyEditorModelessWithTheTypeOfItsLastUse) {
    open();
    select(1);
    // Leftovers are put into the editor before Inserisci. The name and date must be cleared, but
    // the type must be kept.
    editor().inputName->setText("old");
    editor().dateInput->setText("01/01/01");
    editor().TipoEvento->setItemIndex(2);

    eventi().Inserisci->click();
    EXPECT_TRUE(editor().isVisible());
    EXPECT_FALSE(editor().isModal());
    EXPECT_EQ(buttons(), AllOff);
    EXPECT_EQ(eventi().selectedIndex(), -1);
    EXPECT_EQ(editor().inputName->text(), "");
    // An empty date shows the mask's blanks and slashes.
    EXPECT_EQ(editor().dateInput->text(), "  /  /  ");
    EXPECT_EQ(editor().TipoEvento->itemIndex(), 2);
    // The name field gets the focus, ready for typing.
    EXPECT_EQ(editor().focusWidget(), editor().inputName);
    editor().hide();
    eventi().hide();
}

TEST_F(EventsWindow, ANewEventIsAppendedAndTheRowButtonsStayOff) {
    open();
    eventi().Inserisci->click();
    // Blanks typed around the name are dropped, so the stored row carries plain "Dora". Type item
    // 3 gives Ricordarsi.
    QTest::keyClicks(editor().inputName, "  Dora  ");
    editor().dateInput->setText(" 1/ 2/27");
    editor().TipoEvento->setItemIndex(3);
    editor().okButton->click();
    EXPECT_FALSE(editor().isVisible());
    EXPECT_EQ(LinesOf(events()),
              (QStringList{Anna, Bruno, Carla, MakeEventLine("Dora", " 1/ 2/27", "Ricordarsi")}));
    // After OK, only the buttons that need no row are on again.
    EXPECT_EQ(buttons(), Opened);
    eventi().hide();
}

TEST_F(EventsWindow, ANewEventGoesToItsSortedPlaceInASortedList) {
    // With sorting on, Bea lands between Anna and Bruno at index 1. The type is Compleanno because
    // this fixture's editor has not chosen another.
    events().setSorted(true);
    open();
    eventi().Inserisci->click();
    editor().inputName->setText("Bea");
    editor().dateInput->setText("02/03/04");
    editor().okButton->click();
    EXPECT_EQ(LineAt(events(), 1), MakeEventLine("Bea", "02/03/04", "Compleanno"));
    eventi().hide();
}

TEST_F(EventsWindow, CancelInTheEditorStoresNothing) {
    open();
    eventi().Inserisci->click();
    editor().inputName->setText("Dora");
    editor().dateInput->setText("01/02/27");
    // Esc in the editor cancels it, like its Cancel button.
    QTest::keyClick(editor().inputName, Qt::Key_Escape);
    EXPECT_FALSE(editor().isVisible());
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Carla}));
    EXPECT_EQ(buttons(), Opened);
    eventi().hide();
}

TEST_F(EventsWindow, WhileANewEventIsTypedARowCanBeChosenAndDeleted) {
    open();
    eventi().Inserisci->click();
    // While the modeless editor is open, choosing a row turns on only Modifica and Cancella.
    // Inserisci, Esci and Controlla Eventi stay off.
    select(0);
    EXPECT_EQ(buttons(), (ButtonStates{false, true, true, false, false}));
    desktop.answers.push_back(DialogButton::Yes);
    eventi().Cancella->click();
    // Anna is deleted while the editor is open. The OK that follows appends Dora to the rows that
    // remain, so the new event is not tied to a row index.
    EXPECT_EQ(LinesOf(events()), (QStringList{Bruno, Carla}));
    editor().inputName->setText("Dora");
    editor().dateInput->setText("01/02/27");
    editor().okButton->click();
    EXPECT_EQ(LinesOf(events()),
              (QStringList{Bruno, Carla, MakeEventLine("Dora", "01/02/27", "Compleanno")}));
    eventi().hide();
}

// ---- Modify ---------------------------------------------------------------------------------

TEST_F(EventsWindow, ModificaOpensTheEditorModallyWithTheRowsValues) {
    open();
    bool seen = false;
    // modify gives true only if the editor closed by itself. Otherwise it is closed after a few
    // seconds and the assertion fails.
    ASSERT_TRUE(modify(1, [&] {
        seen = true;
        EXPECT_EQ(QApplication::activeModalWidget(), &editor());
        EXPECT_EQ(buttons(), AllOff);
        EXPECT_EQ(editor().inputName->text(), "Bruno Neri");
        EXPECT_EQ(editor().dateInput->text(), " 5/ 1/27");
        // Onomastico is the second type, item 1.
        EXPECT_EQ(editor().TipoEvento->itemIndex(), 1);
        EXPECT_EQ(editor().focusWidget(), editor().inputName);
        // Cancel ends the editor's modal loop, so modify returns and seen shows that the lambda
        // ran.
        editor().cancelButton->click();
    }));
    EXPECT_TRUE(seen);
    eventi().hide();
}

TEST_F(EventsWindow, ModifyThenOkUnchangedGivesBackTheIdenticalRowAtTheSameIndex) {
    // Rows with an apostrophe, a long name, letters outside ASCII and the euro sign, a 29
    // February, and a year padded with a blank. OK without changes must give each row back exactly
    // as it was.
    const QStringList rows = {
        MakeEventLine("Anna", "18/12/26", "Compleanno"),
        MakeEventLine("Bruno de' Neri", " 5/ 1/27", "Onomastico"),
        MakeEventLine("Carla Maria Giovanna Benedetta", "30/06/90", "Anniversario"),
        MakeEventLine("Zoë € Ünal", "29/02/28", "Ricordarsi"),
        MakeEventLine("Dario", "01/02/ 3", "Compleanno")};
    for (int row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(rows[row].toStdString());
        // The rows are rebuilt and the window reopened for each row, since modify ends with the
        // window reset to no row.
        ReplaceLines(events(), rows);
        open();
        ASSERT_TRUE(modify(row, [this] { editor().okButton->click(); }));
        EXPECT_EQ(LinesOf(events()), rows);
        EXPECT_EQ(eventi().selectedIndex(), -1);
        EXPECT_EQ(buttons(), Opened);
    }
    eventi().hide();
}

TEST_F(EventsWindow, AChangedEventTakesTheOldRowsPlaceAlsoInASortedList) {
    events().setSorted(true);
    // The three rows are already in order, so sorting does not move them. Zeno would sort last,
    // yet it must replace row 0 in place.
    ASSERT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Carla}));
    open();
    ASSERT_TRUE(modify(0, [this] {
        editor().inputName->setText("Zeno");
        // Item 2 is Anniversario.
        editor().TipoEvento->setItemIndex(2);
        editor().okButton->click();
    }));
    EXPECT_EQ(LinesOf(events()),
              (QStringList{MakeEventLine("Zeno", "18/12/26", "Anniversario"), Bruno, Carla}));
    eventi().hide();
}

TEST_F(EventsWindow, ModifyThenCancelLeavesTheListAndOnlyTheRowlessButtonsOn) {
    open();
    ASSERT_TRUE(modify(2, [this] {
        editor().inputName->setText("changed");
        editor().cancelButton->click();
    }));
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno, Carla}));
    EXPECT_EQ(eventi().selectedIndex(), -1);
    EXPECT_EQ(buttons(), Opened);
    eventi().hide();
}

TEST_F(EventsWindow, AFailedOkKeepsTheModalEditorOpenUntilCorrected) {
    open();
    ASSERT_TRUE(modify(0, [this] {
        // There is no 31 February, so OK is refused. The editor stays open and modal, and every
        // button stays off until a valid date is typed.
        editor().dateInput->setText("31/02/26");
        editor().okButton->click();
        EXPECT_TRUE(editor().isVisible());
        EXPECT_EQ(buttons(), AllOff);
        editor().dateInput->setText("28/02/26");
        editor().okButton->click();
    }));
    EXPECT_EQ(LinesOf(events()),
              (QStringList{MakeEventLine("Anna", "28/02/26", "Compleanno"), Bruno, Carla}));
    eventi().hide();
}

TEST_F(EventsWindow, TheTypeColumnChoosesTheLastItemWhoseCaptionContainsIt) {
    struct Case {
        const char* type;
        int item;
    };
    // Case by case: "o" occurs in Compleanno, Onomastico and Ricordarsi, so the last, item 3, is
    // chosen. "n" occurs in the first three, so item 2. "nno" and "ma" each occur in one caption
    // only. A type found in no caption, such as "Festa", gives item 0. The blanks around "  Anni
    // " do not stop it choosing item 2.
    const std::vector<Case> cases = {{"Compleanno", 0}, {"Onomastico", 1}, {"Anniversario", 2},
                                     {"Ricordarsi", 3}, {"", 0},           {"Festa", 0},
                                     {"compleanno", 0}, {"o", 3},          {"n", 2},
                                     {"nno", 0},        {"ma", 1},         {"  Anni  ", 2}};
    const QStringList captions = {"Compleanno", "Onomastico", "Anniversario", "Ricordarsi"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QString line = MakeEventLine("Elio", "01/01/26", c.type);
        ReplaceLines(events(), {line});
        editor().TipoEvento->setItemIndex(3); // what the editor's previous use left
        open();
        int shown = -1;
        ASSERT_TRUE(modify(0, [&] {
            shown = editor().TipoEvento->itemIndex();
            editor().okButton->click();
        }));
        EXPECT_EQ(shown, c.item);
        // After OK, the stored type column is the shown item's caption, padded or cut to 12
        // characters.
        EXPECT_EQ(TypeColumn(events().at(0)), PadOrCut(captions[c.item], 12));
    }
    eventi().hide();
}

TEST_F(EventsWindow, ModificaWithNoRowChosenDoesNothing) {
    open();
    select(1);
    ReplaceLines(events(), {Anna, Bruno}); // the setup dialog reloads the list: no row chosen
    // Modifica stays on from select(1). Pressing it shows nothing modal, so runModal returns true
    // while whileOpen never runs.
    ASSERT_TRUE(eventi().Modifica->isEnabled());
    bool opened = false;
    ASSERT_TRUE(runModal([this] { eventi().Modifica->click(); }, [&] { opened = true; }));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(editor().isVisible());
    // The buttons are left as they were: all on.
    EXPECT_EQ(buttons(), AllOn);
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno}));
    eventi().hide();
}

TEST_F(EventsWindow, ModificaWhileANewEventIsOpenInTheEditorDoesNothing) {
    open();
    // While a new event is typed in the modeless editor, Modifica must neither reload the editor
    // with the row nor make it modal.
    eventi().Inserisci->click();
    editor().inputName->setText("Dora");
    select(0);
    bool opened = false;
    ASSERT_TRUE(runModal([this] { eventi().Modifica->click(); }, [&] { opened = true; }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(editor().isVisible());
    EXPECT_FALSE(editor().isModal());
    EXPECT_EQ(editor().inputName->text(), "Dora");
    EXPECT_EQ(buttons(), (ButtonStates{false, true, true, false, false}));
    // The new event still goes in as a new one.
    editor().dateInput->setText("01/02/27");
    editor().okButton->click();
    EXPECT_EQ(LinesOf(events()),
              (QStringList{Anna, Bruno, Carla, MakeEventLine("Dora", "01/02/27", "Compleanno")}));
    eventi().hide();
}

// ---- Close ----------------------------------------------------------------------------------

// Dates as the file gives them back: the file keeps the day, not the text.
const QString Bruno2 = MakeEventLine("Bruno Neri", "05/01/27", "Onomastico");
// A fourth row, added by another copy or at program end in the tests below.
const QString Dora = MakeEventLine("Dora", "01/02/03", "Ricordarsi");

class ClosingEventsWindow : public EventsWindow {
protected:
    // Rows start with Bruno2, so lines read back after a save compare equal to the list.
    ClosingEventsWindow() { ReplaceLines(events(), {Anna, Bruno2, Carla}); }

    QString stored(const QString& key) const {
        // "<absent>" shows that the key was never written to the ini file.
        return profile.readString("Quelbin.Ini", "Informazioni", key, "<absent>", 1023);
    }
    // The lines of the event file, read back into the list.
    QStringList fileLines() {
        // Loading replaces the window's own list. The current rows are kept and put back
        // afterwards, so a test's list is unchanged by the read.
        EXPECT_TRUE(ValidateEventFile(eventFilePath()));
        const QStringList kept = LinesOf(events());
        state().events.load(EventFilePath(state().inForce.DataDir));
        const QStringList read = LinesOf(events());
        ReplaceLines(events(), kept);
        return read;
    }
};

TEST_F(ClosingEventsWindow, EveryWayOfClosingWritesTheKeysAndTheFileAndHides) {
    struct Way {
        const char* label;
        std::function<void(TEventi&)> close;
    };
    // Both the Esci button and the window's close box must save and hide.
    const std::vector<Way> ways = {{"Esci", [](TEventi& w) { w.Esci->click(); }},
                                   {"close box", [](TEventi& w) { w.close(); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        // The event file and ini file are removed first, so each way of closing must write both
        // anew.
        QFile::remove(eventFilePath());
        QFile::remove(profile.resolve("Quelbin.Ini"));
        open();
        select(1);
        way.close(eventi());
        EXPECT_FALSE(eventi().isVisible());
        EXPECT_EQ(stored("Autore"), MakerText());
        EXPECT_EQ(stored("Programma"), "Quelbin 2.37.0");
        EXPECT_EQ(fileLines(), (QStringList{Anna, Bruno2, Carla}));
        // Closing also drops the chosen row.
        EXPECT_EQ(eventi().selectedIndex(), -1);
    }
}

TEST_F(ClosingEventsWindow, ClosingRewritesTheFileEvenWhenNothingChanged) {
    QFile file(eventFilePath());
    // A file holding no events is written first; closing must replace it with a valid one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an event file");
    file.close();
    open();
    eventi().Esci->click();
    EXPECT_EQ(fileLines(), (QStringList{Anna, Bruno2, Carla}));
    // One 52-byte header followed by three 52-byte records, the layout RecordsOf reads.
    EXPECT_EQ(QFileInfo(eventFilePath()).size(), 4 * 52);
}

TEST_F(ClosingEventsWindow, ClosingLeavesTheButtonsAndTheNextOpeningResetsThem) {
    open();
    select(0);
    eventi().Esci->click();
    // Closing leaves the buttons as they were: with a row chosen, all stay on until the next
    // opening resets them.
    EXPECT_EQ(buttons(), AllOn);
    open();
    EXPECT_EQ(buttons(), Opened);
    eventi().hide();
}

TEST_F(ClosingEventsWindow, EscNeverClosesTheWindow) {
    open();
    QTest::keyClick(eventi().ListaBoxNomi, Qt::Key_Escape);
    EXPECT_TRUE(eventi().isVisible());
    // Esc neither closes nor saves, so neither the event file nor the Autore key exists.
    EXPECT_FALSE(QFile::exists(eventFilePath()));
    EXPECT_EQ(stored("Autore"), "<absent>");
    eventi().hide();
}

TEST_F(ClosingEventsWindow, AFileThatCannotBeWrittenLeavesTheWindowOpenWithItsEvents) {
    // The folder does not exist, so saving fails. The window stays open after one error, and its
    // rows are kept.
    state().inForce.DataDir = dataDir.path() + "/missing/";
    open();
    eventi().Esci->click();
    EXPECT_TRUE(eventi().isVisible());
    ASSERT_EQ(desktop.whats(), QStringList{"error"});
    EXPECT_EQ(desktop.calls[0].text, "File not found.");
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno2, Carla}));
    eventi().hide();
}

TEST_F(ClosingEventsWindow, ADateColumnThatDoesNotParseIsReportedAndTheOldFileKept) {
    open();
    eventi().Esci->click();
    // The first close writes a valid file. The row with date 99/99/99 then makes the second save
    // fail, and the file must still read as the first save left it.
    const QStringList saved = fileLines();
    events().add(MakeEvent("Ugo", "99/99/99", "Compleanno"));
    open();
    eventi().Esci->click();
    EXPECT_TRUE(eventi().isVisible());
    EXPECT_EQ(desktop.whats(), QStringList{"error"});
    EXPECT_EQ(fileLines(), saved);
    eventi().hide();
}

// ---- Another copy writing the same data folder ---------------------------------------------

// Another user's copy sharing the data folder, or an import from the terminal, is kept out of
// the folder from the window's opening to the save of its closing; while it works there, the
// window does not open, so nothing is typed that could not be saved.
TEST_F(ClosingEventsWindow, TheWindowHoldsTheDataFolderFromItsOpeningToItsClosing) {
    using Outcome = platform::FolderLock::Outcome;
    // Another lock holder takes the folder first. Opening must then show the in-use error and
    // leave the window hidden.
    platform::FolderLock other;
    ASSERT_EQ(other.tryLock(dataDir.path()), Outcome::Taken);
    open();
    EXPECT_FALSE(eventi().isVisible());
    ASSERT_EQ(desktop.whats(), QStringList{"error"});
    EXPECT_EQ(desktop.calls[0].text, EventFileInUseText(eventFilePath()) + ".");
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno2, Carla}));

    other.unlock();
    open();
    ASSERT_TRUE(eventi().isVisible());
    // While the window is open, the folder is held, so another lock gets HeldElsewhere. After Esci
    // it is released and can be Taken.
    EXPECT_EQ(other.tryLock(dataDir.path()), Outcome::HeldElsewhere);
    eventi().Esci->click();
    EXPECT_FALSE(eventi().isVisible());
    EXPECT_EQ(fileLines(), (QStringList{Anna, Bruno2, Carla}));
    EXPECT_EQ(other.tryLock(dataDir.path()), Outcome::Taken);
}

// What another copy stored while the window was closed is shown when it opens again, unless
// rows of this copy wait to be saved: those are kept, and the other copy's file with them as
// the backup that every save over a file changed since keeps.
TEST_F(ClosingEventsWindow, OpeningShowsWhatAnotherCopyStoredUnlessRowsWaitToBeSaved) {
    const QString Ugo = MakeEventLine("Ugo", "12/03/27", "Compleanno");
    struct Case {
        const char* label;
        bool rowWaiting;
        QStringList shown;
    };
    const Case cases[] = {
        {"nothing waiting", false, {Anna, Bruno2, Carla, Dora}},
        {"a row waiting", true, {Anna, Bruno2, Carla, Ugo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The backup is removed, so its existence is checked against this case alone.
        QFile::remove(eventFilePath() + ".bak");
        ReplaceLines(events(), {Anna, Bruno2, Carla});
        open();
        eventi().Esci->click();
        ASSERT_FALSE(eventi().isVisible());
        // A second store sharing the program's services reads the file, appends Dora and saves, as
        // another copy would while the window is closed.
        EventStore otherCopy(state().services.formats, state().services.clock);
        otherCopy.load(eventFilePath());
        otherCopy.list().add(EventFromLine(Dora));
        otherCopy.save(eventFilePath());
        // Ugo is added straight to the window's list while it is closed, leaving a row that waits
        // to be saved.
        if (c.rowWaiting)
            events().add(EventFromLine(Ugo));

        open();

        EXPECT_TRUE(desktop.whats().isEmpty()) << desktop.whats().join(' ').toStdString();
        // With nothing waiting, reopening shows the other copy's file, Dora included. With Ugo
        // waiting, the window's own rows are shown, and the other file is kept as the .bak checked
        // below.
        EXPECT_EQ(LinesOf(events()), c.shown);
        eventi().Esci->click();
        EXPECT_EQ(fileLines(), c.shown);
        EXPECT_EQ(QFile::exists(eventFilePath() + ".bak"), c.rowWaiting);
    }
}

// ---- Ending the program with the window open ----------------------------------------------

TEST_F(ClosingEventsWindow, EndingTheProgramClosesTheWindowFirstSoNothingIsLost) {
    struct Way {
        const char* label;
        std::function<void(TQelTimer&)> end;
    };
    // Both the Quit command and the main window's close box must end the program.
    const std::vector<Way> ways = {{"Quit", [](TQelTimer& w) { w.Quit1->trigger(); }},
                                   {"main window's close box", [](TQelTimer& w) { w.close(); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        QFile::remove(eventFilePath());
        ReplaceLines(events(), {Anna, Bruno2, Carla});
        TQelTimer& main = *program.QelTimer();
        main.show();
        open();
        // Dora is added without a save, so the file can hold her only if ending saves the open
        // window first.
        events().add(EventFromLine(Dora));
        way.end(main);
        EXPECT_FALSE(main.isVisible());
        EXPECT_FALSE(eventi().isVisible());
        EXPECT_EQ(fileLines(), (QStringList{Anna, Bruno2, Carla, Dora}));
        EXPECT_EQ(stored("Programma"), "Quelbin 2.37.0");
        // The last recorded desktop call is the program's end.
        EXPECT_EQ(desktop.whats().last(), "end");
    }
}

TEST_F(ClosingEventsWindow, WhenTheEventsCannotBeWrittenAndTheUserWillNotEndAnywayTheProgramStays) {
    state().inForce.DataDir = dataDir.path() + "/missing/";
    TQelTimer& main = *program.QelTimer();
    main.show();
    open();
    // The user answers No to quitting anyway.
    desktop.answers = {DialogButton::No};
    main.Quit1->trigger();
    // First the save error, then the question whether to quit anyway.
    EXPECT_EQ(desktop.whats(), QStringList({"error", "dialog"}));
    EXPECT_EQ(desktop.calls[1].text, "Gli eventi non sono stati salvati. Uscire comunque ?");
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(eventi().isVisible());
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno2, Carla}));
    // ends stays at zero, so the program did not end.
    EXPECT_EQ(desktop.ends, 0);

    // With a folder that exists again, the next Quit saves the rows and ends the program exactly
    // once.
    state().inForce.DataDir = dataDir.path() + "/";
    main.Quit1->trigger();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(fileLines(), (QStringList{Anna, Bruno2, Carla}));
    EXPECT_EQ(desktop.ends, 1);
}

// ---- Years the date column does not show ----------------------------------------------------

struct YearEditCase {
    const char* label;
    // Whether the list is kept sorted during the case.
    bool sorted;
    std::function<void(TInputForm&)> edit; // ends with OK or Cancel
    QString name;                          // of the first row afterwards
    platform::DateValue date;              // of the first row in the file afterwards
};

// The list shows two-digit years. A row loaded from the file keeps the file's year until its
// date is typed anew in the editor; then it takes the typed text in today's century.
TEST_F(ClosingEventsWindow, ModifyKeepsTheLoadedYearUnlessAnotherDateIsTyped) {
    // Years whose two-digit form alone could not rebuild them. Bruno's 1931 is never edited and
    // must survive every save.
    const platform::DateValue born = platform::EncodeDate(1990, 5, 17);
    const platform::DateValue married = platform::EncodeDate(1931, 6, 1);
    const YearEditCase cases[] = {
        {"OK without changes", false, [](TInputForm& e) { e.okButton->click(); }, "Anna", born},
        {"the name changed", false,
         [](TInputForm& e) {
             e.inputName->setText("Anna Maria");
             e.okButton->click();
         },
         "Anna Maria", born},
        {"the name changed in a sorted list", true,
         [](TInputForm& e) {
             e.inputName->setText("Anna Maria");
             e.okButton->click();
         },
         "Anna Maria", born},
        {"the type changed", false,
         [](TInputForm& e) {
             e.TipoEvento->setItemIndex(2);
             e.okButton->click();
         },
         "Anna", born},
        {"cancelled", false,
         [](TInputForm& e) {
             // The typed date is thrown away with Cancel, so 1990 stays.
             e.dateInput->setText("18/05/90");
             e.cancelButton->click();
         },
         "Anna", born},
        {"another date typed", false,
         [](TInputForm& e) {
             // "18/05/90" is read in the current century, so the stored year becomes 2090, not
             // 1990.
             e.dateInput->setText("18/05/90");
             e.okButton->click();
         },
         "Anna", platform::EncodeDate(2090, 5, 18)},
    };
    // A header plus two records, written anew in each case, so every case starts from the file's
    // full years and not from the previous case's save.
    QByteArray file = ToBytes(SerializeEventFileHeader({MakerText(), "Quelbin 2.37.0", Stamp}));
    file += ToBytes(SerializeEventRecord({born, "Anna", "Compleanno"}));
    file += ToBytes(SerializeEventRecord({married, "Bruno", "Anniversario"}));
    for (const YearEditCase& c : cases) {
        SCOPED_TRACE(c.label);
        events().setSorted(c.sorted);
        WriteBytes(eventFilePath(), file);
        // Loading from the file gives the rows their full years, which the list alone would not
        // carry.
        state().events.load(EventFilePath(state().inForce.DataDir));
        open();
        // Shown again, the window gives the list the focus, which makes its first row current
        // unchosen; the choice of the row below must be a change of row.
        eventi().setSelectedIndex(-1);
        bool opened = false;
        ASSERT_TRUE(modify(0, [&] {
            opened = true;
            c.edit(editor());
        }));
        ASSERT_TRUE(opened);
        eventi().Esci->click();
        ASSERT_FALSE(eventi().isVisible());
        // Raw records are read, because the lines show only two-digit years.
        const std::vector<EventRecord> records = RecordsOf(eventFilePath());
        ASSERT_EQ(records.size(), 2u);
        // The stored name is trimmed before it is compared.
        EXPECT_EQ(TrimText(records[0].Name), c.name);
        EXPECT_EQ(records[0].Date, c.date);
        EXPECT_EQ(records[1].Date, married);
    }
    // Turns sorting off again after the loop, whichever case ran last.
    events().setSorted(false);
}

} // namespace
