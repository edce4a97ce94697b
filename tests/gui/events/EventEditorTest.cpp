#include "gui/events/EventsWindowSupport.h"
#include "gui/settings/SetupDialog.h"
#include "platform/DesktopServices.h"
#include "support/EventLines.h"
#include "support/ModalRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

#include <optional>
#include <vector>

namespace {

using platform::DialogButton;
using platform::DialogKind;

// MakeEventLine builds a line from name, date and type caption; the storing tests compare the
// editor's output against it.
const QString Anna = MakeEventLine("Anna", "18/12/26", "Compleanno");
const QString Bruno = MakeEventLine("Bruno", "25/12/26", "Onomastico");

class EventEditor : public EventsFixture {
protected:
    // Every test starts from these two lines, so an unchanged list is checked as {Anna, Bruno}.
    EventEditor() { ReplaceLines(events(), {Anna, Bruno}); }

    // The editor as Inserisci leaves it, with the fields then filled in.
    void newEvent(const QString& name, const QString& date, int type = 0) {
        // Eventi1 opens the events window and Inserisci opens the editor there for a new entry;
        // type 0 is Compleanno.
        program.QelTimer()->Eventi1->trigger();
        eventi().Inserisci->click();
        editor().inputName->setText(name);
        editor().dateInput->setText(date);
        editor().TipoEvento->setItemIndex(type);
    }
};

// ---- Look ---------------------------------------------------------------------------------

TEST_F(EventEditor, HasItsFieldsTypesAndButtonsAndNoTitleBarButton) {
    EXPECT_EQ(editor().objectName(), "InputForm");
    EXPECT_EQ(editor().windowTitle(), "InputForm");
    // The design's size, or what the layout needs where the font asks for more.
    EXPECT_EQ(editor().size(), QSize(297, 203).expandedTo(editor().layout()->totalMinimumSize()));
    EXPECT_FALSE(editor().windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(editor().windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(editor().windowFlags() & Qt::WindowMinimizeButtonHint);

    EXPECT_EQ(editor().Label1->objectName(), "Label1");
    EXPECT_EQ(editor().Label1->text(), "Nome");
    EXPECT_EQ(editor().Label1->buddy(), editor().inputName);
    EXPECT_EQ(editor().inputName->objectName(), "inputName");
    EXPECT_EQ(editor().inputName->maxLength(), 30);
    EXPECT_EQ(editor().Label2->objectName(), "Label2");
    EXPECT_EQ(editor().Label2->text(), "Data");
    EXPECT_EQ(editor().Label2->buddy(), editor().dateInput);
    EXPECT_EQ(editor().dateInput->objectName(), "dateInput");
    EXPECT_EQ(editor().dateInput->text(), "  /  /  ");

    EXPECT_EQ(editor().TipoEvento->objectName(), "TipoEvento");
    EXPECT_EQ(editor().TipoEvento->title(), "Tipo Evento");
    EXPECT_EQ(editor().TipoEvento->items(),
              (QStringList{"Compleanno", "Onomastico", "Anniversario", "Ricordarsi"}));
    EXPECT_EQ(editor().TipoEvento->itemIndex(), 0);

    EXPECT_EQ(editor().okButton->objectName(), "okButton");
    EXPECT_EQ(editor().okButton->text(), "OK");
    EXPECT_EQ(editor().cancelButton->objectName(), "cancelButton");
    EXPECT_EQ(editor().cancelButton->text(), "Cancel");
    // The stock pictures are looked up when the dialog first shows.
    editor().show();
    EXPECT_FALSE(editor().okButton->icon().isNull());
    EXPECT_FALSE(editor().cancelButton->icon().isNull());
    editor().hide();
}

// A dialog of the events window: when it closes, the window manager gives the focus back to
// the events window, not to the main window, which would cover the list; window managers that
// honour the hints give it neither a minimise nor a maximise button.
TEST_F(EventEditor, IsADialogOfTheEventsWindow) {
    EXPECT_EQ(editor().parentWidget(), program.Eventi());
    EXPECT_TRUE(editor().isWindow());
    EXPECT_EQ(editor().windowType(), Qt::Dialog);
    EXPECT_FALSE(editor().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(editor().windowFlags() & Qt::WindowMinimizeButtonHint);
    // winId on both widgets makes Qt create native windows; until then windowHandle can be null
    // and there is no transient parent to compare.
    program.Eventi()->winId();
    editor().winId();
    ASSERT_NE(editor().windowHandle(), nullptr);
    EXPECT_EQ(editor().windowHandle()->transientParent(), program.Eventi()->windowHandle());
}

TEST_F(EventEditor, TabGoesNameDateTypeOkCancel) {
    QList<QWidget*> expected = {editor().inputName, editor().dateInput};
    for (int i = 0; i < editor().TipoEvento->count(); ++i)
        expected << editor().TipoEvento->button(i);
    expected << editor().okButton << editor().cancelButton;
    // Each radio button of the type group is its own tab stop, so the chain walks name, date, four
    // types, OK, Cancel.
    EXPECT_EQ(TabChain(&editor(), editor().inputName, expected.size()), expected);
}

TEST_F(EventEditor, TheTypeGroupReadsAndSetsItsChosenItem) {
    RadioGroup& types = *editor().TipoEvento;
    for (int index : {3, 1, 0, 2}) {
        types.setItemIndex(index);
        EXPECT_EQ(types.itemIndex(), index);
        EXPECT_TRUE(types.button(index)->isChecked());
    }
    types.button(1)->click();
    EXPECT_EQ(types.itemIndex(), 1);
    // Index -1 means no button chosen and reads back as -1; setting 0 afterwards shows the group
    // recovers from it.
    types.setItemIndex(-1);
    EXPECT_EQ(types.itemIndex(), -1);
    types.setItemIndex(0);
    EXPECT_EQ(types.itemIndex(), 0);
}

// ---- The name ---------------------------------------------------------------------------

TEST_F(EventEditor, AnEmptyNameIsRefusedAndAnnouncedOnlyWhenTheSetupBoxIsTicked) {
    struct Case {
        bool boxTicked;
        bool showMessages;
        bool announced;
    };
    // Rows are box ticked, ShowMessages, announced: only the setup box decides the message,
    // ShowMessages never does.
    const std::vector<Case> cases = {
        {true, true, true}, {true, false, true}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "box " << c.boxTicked << ", ShowMessages " << c.showMessages);
        desktop.calls.clear();
        newEvent("", "01/02/27");
        program.Setup()->CheckBox1->setChecked(c.boxTicked);
        state().inForce.ShowMessages = c.showMessages;
        editor().okButton->click();
        if (c.announced) {
            ASSERT_EQ(desktop.calls.size(), 1u);
            EXPECT_EQ(desktop.calls[0].text, "Manca il nome !");
            EXPECT_EQ(desktop.calls[0].kind, DialogKind::Information);
            EXPECT_EQ(desktop.calls[0].buttons, QList<DialogButton>{DialogButton::Yes});
        } else {
            EXPECT_TRUE(desktop.calls.empty());
        }
        EXPECT_TRUE(editor().isVisible());
        // After the refusal focus is back in the name, ready for retyping.
        EXPECT_EQ(editor().focusWidget(), editor().inputName);
        EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno}));
        // All five buttons of the events window stay off while the editor is open.
        EXPECT_EQ(buttons(), (ButtonStates{false, false, false, false, false}));
        editor().hide();
    }
}

// With the setup box left untouched after start, the name check stays silent even with
// ShowMessages on.
TEST_F(EventEditor, RightAfterStartAnEmptyNameIsRefusedSilentlyWhateverTheMessagesOption) {
    state().inForce.ShowMessages = true;
    newEvent("", "01/02/27");
    editor().okButton->click();
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_TRUE(editor().isVisible());
    editor().hide();
}

TEST_F(EventEditor, TheNameIsStoredTrimmedAndPaddedToItsColumn) {
    struct Case {
        QString typed;
        QString column;
    };
    // The column is 30 wide: "  Anna Maria  " trims to 10 characters and gets 20 spaces; blanks
    // trim to nothing and become 30 spaces; a tab is trimmed like a space; 30 x's fill it exactly.
    const std::vector<Case> cases = {
        {"Anna", "Anna" + QString(26, ' ')},
        {"  Anna Maria  ", "Anna Maria" + QString(20, ' ')},
        {"   ", QString(30, ' ')}, // blanks only pass the empty-name test
        {"\tEva", "Eva" + QString(27, ' ')},
        {QString(30, 'x'), QString(30, 'x')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ReplaceLines(events(), {});
        newEvent(c.typed, "01/02/27");
        editor().okButton->click();
        ASSERT_EQ(events().count(), 1);
        EXPECT_EQ(NameColumn(events().at(0)), c.column);
    }
}

TEST_F(EventEditor, TheNameTakesAtMostThirtyCharacters) {
    newEvent("", "01/02/27");
    // Typing 35 characters keeps the first 30 because of maxLength.
    QTest::keyClicks(editor().inputName, QString(35, 'a'));
    EXPECT_EQ(editor().inputName->text(), QString(30, 'a'));
    editor().hide();
}

TEST_F(EventEditor, TheNameRefusesCharactersTheEventFileCannotHold) {
    newEvent("", "01/02/27");
    QLineEdit& name = *editor().inputName;
    // The check is per character: ë and € go in, ✓ and ł are dropped, leaving the text as it was.
    TypeText(&name, QString::fromUtf8("Zoë€"));
    EXPECT_EQ(name.text(), QString::fromUtf8("Zoë€"));
    TypeText(&name, QString::fromUtf8("✓ł"));
    EXPECT_EQ(name.text(), QString::fromUtf8("Zoë€"));

    // A paste with one such character is refused whole, not stored changed.
    name.setText("Ugo");
    // end(false) puts the cursor at the end without selecting, so insert appends rather than
    // replacing.
    name.end(false);
    name.insert(QString::fromUtf8(" Łukasz"));
    EXPECT_EQ(name.text(), "Ugo");
    name.insert(QString::fromUtf8(" Müller"));
    EXPECT_EQ(name.text(), QString::fromUtf8("Ugo Müller"));

    QApplication::clipboard()->setText(QString::fromUtf8("Ω"));
    // Confirms the test clipboard really holds Ω; otherwise the unchanged text after paste would
    // prove nothing.
    ASSERT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Ω"));
    name.paste();
    EXPECT_EQ(name.text(), QString::fromUtf8("Ugo Müller"));
    editor().hide();
}

// ---- The date ---------------------------------------------------------------------------

TEST_F(EventEditor, ADateThatDoesNotConvertIsRefusedAndAnnouncedOnlyWithMessagesOn) {
    // Each fails a different way: blank mask, 31 February, month 13, day 0, missing day, 29
    // February in a non-leap year.
    const QStringList badDates = {"  /  /  ", "31/02/26", "12/13/26",
                                  "00/01/26", "  /12/26", "29/02/27"};
    for (const QString& date : badDates) {
        for (const bool showMessages : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << date.toStdString() << ", ShowMessages " << showMessages);
            desktop.calls.clear();
            newEvent("Dora", date);
            state().inForce.ShowMessages = showMessages;
            // The box is set opposite to ShowMessages, so a message that followed the box would
            // fail one of the two runs.
            program.Setup()->CheckBox1->setChecked(!showMessages); // the box plays no part here
            editor().okButton->click();
            if (showMessages) {
                ASSERT_EQ(desktop.calls.size(), 1u);
                EXPECT_EQ(desktop.calls[0].text, "La data e' errata. Formato data [GG/MM/YY]");
                EXPECT_EQ(desktop.calls[0].kind, DialogKind::Information);
                EXPECT_EQ(desktop.calls[0].buttons, QList<DialogButton>{DialogButton::Yes});
            } else {
                EXPECT_TRUE(desktop.calls.empty());
            }
            EXPECT_TRUE(editor().isVisible());
            // A bad date sends focus to the date field, not to the name.
            EXPECT_EQ(editor().focusWidget(), editor().dateInput);
            EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno}));
            editor().hide();
        }
    }
}

TEST_F(EventEditor, TheNameIsTestedBeforeTheDate) {
    state().inForce.ShowMessages = true;
    program.Setup()->CheckBox1->setChecked(true);
    newEvent("", "  /  /  ");
    editor().okButton->click();
    // One message, the name's, shows the date is never checked once the name fails.
    EXPECT_EQ(dialogTexts(), QStringList{"Manca il nome !"});
    editor().hide();
}

TEST_F(EventEditor, TheDateIsStoredAsTypedNotAsConverted) {
    // Spaces in " 1/ 2/27" and "05/12/2 " survive storage, and 29/02/28 passes because that year
    // is leap.
    const QStringList dates = {"01/02/27", " 1/ 2/27", "29/02/28", "05/12/2 ", "31/12/99"};
    for (const QString& date : dates) {
        SCOPED_TRACE(date.toStdString());
        ReplaceLines(events(), {});
        newEvent("Dora", date);
        editor().okButton->click();
        ASSERT_EQ(events().count(), 1);
        EXPECT_EQ(DateColumn(events().at(0)), date);
    }
}

TEST_F(EventEditor, TheDateFollowsTheShortDateOrderOfTheRegionalSettings) {
    // 12/31/26 converts only when the month comes first; in day-first order month 31 would be
    // refused.
    formats.current().shortDateFormat = "mm/dd/yyyy";
    newEvent("Dora", "12/31/26");
    editor().okButton->click();
    EXPECT_EQ(LineAt(events(), 2), MakeEventLine("Dora", "12/31/26", "Compleanno"));
}

// ---- Storing ----------------------------------------------------------------------------

TEST_F(EventEditor, OkBuildsTheLineFromNameDateAndTheChosenTypeCaption) {
    const QStringList captions = {"Compleanno", "Onomastico", "Anniversario", "Ricordarsi"};
    for (int type = 0; type < captions.size(); ++type) {
        SCOPED_TRACE(captions[type].toStdString());
        ReplaceLines(events(), {});
        newEvent("Dora", "01/02/27", type);
        editor().okButton->click();
        ASSERT_EQ(events().count(), 1);
        const QString line = LineAt(events(), 0);
        // All four captions give 52 characters, so the line is fixed-width whatever the caption
        // length.
        EXPECT_EQ(line.size(), 52);
        EXPECT_EQ(line, MakeEventLine("Dora", "01/02/27", captions[type]));
    }
}

// ChangeEvent runs the editor modally and returns the edited event; it leaves storing to the
// events window, so the list keeps its two lines.
TEST_F(EventEditor, AChangesOkGivesTheChangedEventAndLeavesTheListToTheWindow) {
    std::optional<Event> changed;
    const bool closed = RunModal([&] { changed = editor().ChangeEvent(events().at(0)); },
                                 [&] {
                                     editor().inputName->setText("Zeno");
                                     editor().dateInput->setText("01/02/27");
                                     editor().okButton->click();
                                 },
                                 [&] { editor().done(QDialog::Rejected); });
    // closed reports that the modal run ended; changed holds a value only because OK accepted the
    // dialog.
    ASSERT_TRUE(closed);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(EventLine(*changed), MakeEventLine("Zeno", "01/02/27", "Compleanno"));
    EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno}));
    EXPECT_FALSE(editor().isVisible());
}

TEST_F(EventEditor, TheNextNewEventStartsAtTheTypeChosenLast) {
    // The editor is reused, so the type group keeps its last choice across both OK and Cancel.
    newEvent("Dora", "01/02/27", 2);
    editor().okButton->click();
    eventi().Inserisci->click();
    EXPECT_EQ(editor().TipoEvento->itemIndex(), 2);
    editor().TipoEvento->setItemIndex(1);
    editor().cancelButton->click();
    eventi().Inserisci->click();
    EXPECT_EQ(editor().TipoEvento->itemIndex(), 1);
    editor().hide();
}

// ---- Leaving ----------------------------------------------------------------------------

TEST_F(EventEditor, CancelAndEscCloseTheEditorWithoutStoringAndTurnTheButtonsBackOn) {
    struct Way {
        const char* label;
        std::function<void()> leave;
    };
    // Esc in the date is tried with the date untouched, so the mask text in the field does not
    // keep Esc from closing.
    const std::vector<Way> ways = {
        {"Cancel", [this] { editor().cancelButton->click(); }},
        {"Esc in the name", [this] { QTest::keyClick(editor().inputName, Qt::Key_Escape); }},
        {"Esc in the untouched date",
         [this] { QTest::keyClick(editor().dateInput, Qt::Key_Escape); }},
        {"window manager's close", [this] { editor().close(); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        newEvent("Dora", "01/02/27");
        way.leave();
        EXPECT_FALSE(editor().isVisible());
        EXPECT_EQ(LinesOf(events()), (QStringList{Anna, Bruno}));
        // After leaving, the events window's buttons return to the pattern it shows with the
        // editor closed, not the all-off pattern of editing.
        EXPECT_EQ(buttons(), (ButtonStates{true, false, false, true, true}));
    }
}

TEST_F(EventEditor, EnterInAFieldPressesNoButton) {
    newEvent("Dora", "01/02/27");
    for (QWidget* field :
         {static_cast<QWidget*>(editor().inputName), static_cast<QWidget*>(editor().dateInput)}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Return in a text field must not reach a default button; the count staying at 2 shows
        // nothing was stored.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(editor().isVisible());
        EXPECT_EQ(events().count(), 2);
    }
    editor().hide();
}

TEST_F(EventEditor, EnterOnAFocusedButtonPressesItAsSpaceDoes) {
    const QString dora = MakeEventLine("Dora", "01/02/27", "Compleanno");
    struct Case {
        const char* label;
        QPushButton* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList after;
    };
    const std::vector<Case> cases = {
        {"Return on OK", editor().okButton, Qt::Key_Return, {}, {Anna, Bruno, dora}},
        {"keypad Enter on OK",
         editor().okButton,
         Qt::Key_Enter,
         Qt::KeypadModifier,
         {Anna, Bruno, dora}},
        {"Space on OK", editor().okButton, Qt::Key_Space, {}, {Anna, Bruno, dora}},
        {"Return on Cancel", editor().cancelButton, Qt::Key_Return, {}, {Anna, Bruno}},
        {"keypad Enter on Cancel",
         editor().cancelButton,
         Qt::Key_Enter,
         Qt::KeypadModifier,
         {Anna, Bruno}},
        {"Space on Cancel", editor().cancelButton, Qt::Key_Space, {}, {Anna, Bruno}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ReplaceLines(events(), {Anna, Bruno});
        newEvent("Dora", "01/02/27");
        // TabFocusReason gives the button keyboard focus as tabbing would, so the key goes to it.
        c.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.button, c.key, c.modifiers);
        EXPECT_FALSE(editor().isVisible());
        EXPECT_EQ(LinesOf(events()), c.after);
        EXPECT_EQ(buttons(), (ButtonStates{true, false, false, true, true}));
        // Hiding an already closed editor is harmless and keeps the next case clean.
        editor().hide();
    }
}

TEST_F(EventEditor, ACancelledModalRunEndsWithTheResultCancel) {
    ReplaceLines(events(), {Anna});
    program.QelTimer()->Eventi1->trigger();
    select(0);
    std::optional<int> result;
    // Connected before the run so the finished signal from Esc is caught.
    QObject::connect(&editor(), &QDialog::finished, [&](int r) { result = r; });
    ASSERT_TRUE(runModal([this] { eventi().Modifica->click(); },
                         [this] { QTest::keyClick(editor().inputName, Qt::Key_Escape); }));
    ASSERT_TRUE(result.has_value());
    // Esc ends the modal run as Rejected, and the selected line is left as it was.
    EXPECT_EQ(*result, QDialog::Rejected);
    EXPECT_EQ(LinesOf(events()), QStringList{Anna});
}

} // namespace
