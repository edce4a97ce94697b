/*
 * Tests for MaskedDateEdit, a date field of the form dd/mm/yy that keeps blanks in its empty
 * places in text() and shows them as underscores. Each test builds a dialog holding a line edit,
 * the field and a button, and drives it with QTest key and mouse events. A fake desktop, reached
 * through the ErrorHandler, records beeps and error messages. The tests read those records to see
 * when leaving the field is refused. The field checks after a focus change, so the tests call
 * settle() before they look.
 */
#include "gui/events/MaskedDateEdit.h"

#include "platform/ErrorHandler.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The message expected as the second desktop call when the field refuses to be left; it must match
// character for character, the double space included.
const QString Objection = "Invalid input value.  Use escape key to abandon changes.";

// Types at a place of the field, as a click there and keys would.
void TypeAt(MaskedDateEdit* field, int place, const QString& keys) {
    // The cursor is placed first so keyClicks inserts there; typing then moves the cursor on, so
    // place is only where the keys start.
    field->setCursorPosition(place);
    QTest::keyClicks(field, keys);
}

// The field in a dialog of its own, between a line edit and a button to move the focus to.
class MaskedDate : public ::testing::Test {
protected:
    // errors is built from desktop, so desktop must stay declared before errors; members are
    // initialised in declaration order, not in the order of this list.
    MaskedDate() : errors(desktop) {
        auto* column = new QVBoxLayout(&window);
        // The widgets take the window as parent, which deletes them. Their creation order sets the
        // focus chain, so Tab from the field reaches the button, as the leaving test expects.
        before = new QLineEdit(&window);
        field = new MaskedDateEdit(desktop, errors, &window);
        button = new QPushButton("OK", &window);
        // A QPushButton in a QDialog is auto-default by default; turning that off keeps Return
        // from pressing it.
        button->setAutoDefault(false);
        for (QWidget* w : std::initializer_list<QWidget*>{before, field, button})
            column->addWidget(w);
    }

    // Shows the window, makes it active and puts the focus in the field.
    void showWithFocusInField() {
        window.show();
        window.activateWindow();
        // A failed ASSERT here returns only from this helper, not from the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
    }

    void typeAt(int place, const QString& keys) { TypeAt(field, place, keys); }

    // Lets the checks that wait for the focus change run.
    static void settle() { QCoreApplication::processEvents(); }

    // The kinds of the recorded desktop calls, compared against lists such as {"beep", "error"}.
    QStringList whats() const { return desktop.whats(); }

    fakes::Desktop desktop;
    platform::ErrorHandler errors;
    QDialog window;
    QLineEdit* before = nullptr;
    MaskedDateEdit* field = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(MaskedDate, StartsEmptyWithUnderscoresOnScreenAndBlanksInItsText) {
    // Separators sit at places 2 and 5, so 2+1+2+1+2 gives the length of 8.
    EXPECT_EQ(field->text(), "  /  /  ");
    EXPECT_EQ(field->displayText(), "__/__/__");
    EXPECT_EQ(field->maxLength(), 8);
    EXPECT_EQ(MaskedDateEdit::EmptyText, "  /  /  ");
}

TEST_F(MaskedDate, GivesBackEveryTextOfItsFormExactlyAndUntouched) {
    // Impossible dates such as 31/02/99 and 00/00/00 come back unchanged, so setText does no
    // calendar check, and setText never marks the field modified.
    const QStringList texts = {"05/12/26", " 5/ 1/26", "  /  /  ", "  /12/26", "05/12/ 6",
                               "05/12/2 ", "  /  /26", "31/02/99", "00/00/00"};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        field->setText(text);
        EXPECT_EQ(field->text(), text);
        EXPECT_FALSE(field->isModified());
    }
}

TEST_F(MaskedDate, SetTextPutsEachCharacterInItsPlace) {
    struct Case {
        QString given;
        QString text;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"5 /12/26", " 5/12/26", "5_/12/26"}, // a lone day digit stands after its blank
        {"05/1 /26", "05/ 1/26", "05/1_/26"},
        {"ab/cd/ef", "  /  /  ", "__/__/__"}, // what is not a digit leaves its place empty
        {"", "  /  /  ", "__/__/__"},
        {"05-12-26", "05/12/26", "05/12/26"},   // the separators are the field's own
        {"05/12/2026", "05/12/20", "05/12/20"}, // only the first 8 characters count
        {"05/12/ 6", "05/12/ 6", "05/12/_6"}};
    // In the last case the year's blank stays in front on screen as "_6", while a lone day digit
    // shows as "5_".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        field->setText(c.given);
        EXPECT_EQ(field->text(), c.text);
        EXPECT_EQ(field->displayText(), c.shown);
    }
}

TEST_F(MaskedDate, TypedDigitsFillThePlacesAndOtherKeysAreRefused) {
    showWithFocusInField();
    field->setText(MaskedDateEdit::EmptyText);
    // Six digits fill all six places because typing steps over the separators at 2 and 5.
    typeAt(0, "051226");
    EXPECT_EQ(field->text(), "05/12/26");
    EXPECT_TRUE(field->isModified());

    field->setText(MaskedDateEdit::EmptyText);
    // One digit in each of day and month is stored with a leading blank, as setText stores it.
    typeAt(0, "5");
    typeAt(3, "1");
    typeAt(6, "26");
    EXPECT_EQ(field->displayText(), "5_/1_/26");
    EXPECT_EQ(field->text(), " 5/ 1/26");

    field->setText(MaskedDateEdit::EmptyText);
    // Non-digits are refused, so the field stays empty.
    typeAt(0, "a-x.");
    EXPECT_EQ(field->text(), "  /  /  ");

    field->setText("05/12/26");
    field->setCursorPosition(1);
    // Backspace at place 1 blanks the '0' at place 0; the other characters do not shift left.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), " 5/12/26");
    window.hide();
}

TEST_F(MaskedDate, LeavingAnEditedFieldWithAYearPlaceEmptyBeepsObjectsAndKeepsTheFocus) {
    struct Case {
        const char* label;
        QString set;
        std::function<void(MaskedDateEdit*)> edit;
        bool objects;
    };
    // Each case gives a starting text, an edit and whether Tab out of the field should be refused.
    // Only an edited field with a blank year place objects.
    const std::vector<Case> cases = {
        {"year emptied", "05/12/26",
         [](MaskedDateEdit* f) {
             // Backspace from 8 blanks place 7, the last year digit, leaving "05/12/2 ".
             f->setCursorPosition(8);
             QTest::keyClick(f, Qt::Key_Backspace);
         },
         true},
        {"one year digit typed", "  /  /  ", [](MaskedDateEdit* f) { TypeAt(f, 0, "05126"); },
         true},
        {"untouched empty field", "  /  /  ", [](MaskedDateEdit*) {}, false},
        {"untouched field with a year place empty", "05/12/2 ", [](MaskedDateEdit*) {}, false},
        {"edited, year complete", "  /  /  ", [](MaskedDateEdit* f) { TypeAt(f, 6, "26"); }, false},
        {"edited, day and month empty", "05/12/26",
         [](MaskedDateEdit* f) {
             f->setCursorPosition(5);
             // The two Backspaces from place 5 blank places 4 and 3, the month. The year stays
             // complete, so Tab leaves freely.
             QTest::keyClick(f, Qt::Key_Backspace);
             QTest::keyClick(f, Qt::Key_Backspace);
         },
         false}};
    showWithFocusInField();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Focus is put back each round, because the previous case left it either in the field or
        // on the button.
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        field->setText(c.set);
        c.edit(field);
        // Setup calls are dropped so only what the Tab causes is checked.
        desktop.calls.clear();
        QTest::keyClick(field, Qt::Key_Tab);
        // Without this the deferred check has not run yet, and calls would still be empty.
        settle();
        if (c.objects) {
            EXPECT_EQ(whats(), (QStringList{"beep", "error"}));
            // This guards calls[1] when fewer than two calls were recorded.
            if (whats().size() == 2) {
                EXPECT_EQ(desktop.calls[1].text, Objection);
            }
            EXPECT_TRUE(field->hasFocus());
            // The cursor goes back to the first blank year place. For "05/12/2 " place 6 holds
            // '2', so the cursor lands on 7.
            EXPECT_EQ(field->cursorPosition(), field->text()[6] == ' ' ? 6 : 7);
        } else {
            EXPECT_TRUE(desktop.calls.empty());
            // The button is next in the focus chain after the field.
            EXPECT_TRUE(button->hasFocus());
        }
    }
    window.hide();
}

TEST_F(MaskedDate, APressOnAButtonWhileTheYearIsIncompleteIsNoClick) {
    showWithFocusInField();
    field->setText("05/12/26");
    field->setCursorPosition(8);
    QTest::keyClick(field, Qt::Key_Backspace);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mousePress(button, Qt::LeftButton);
    // The press moves the focus to the button; settling lets the refusal run before the release.
    // The button therefore never sees a full click and emits no clicked.
    settle();
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(whats(), (QStringList{"beep", "error"}));
    window.hide();
}

TEST_F(MaskedDate, GoingToAnotherWindowIsNoLeavingOfTheField) {
    showWithFocusInField();
    // This leaves "05/  /  ", an edited field with the year blank, which Tab would refuse.
    typeAt(0, "05");
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    settle();
    EXPECT_TRUE(desktop.calls.empty());
    window.hide();
}

TEST_F(MaskedDate, AFieldHiddenWithItsWindowDoesNotObject) {
    showWithFocusInField();
    typeAt(0, "05");
    // The focus leaves the field, and the window is hidden before the deferred check runs, so the
    // check finds the field hidden and stays quiet.
    button->setFocus(Qt::OtherFocusReason);
    window.hide();
    settle();
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(MaskedDate, EscAbandonsTheChangesAndOnlyAnUntouchedFieldPassesItOn) {
    showWithFocusInField();
    QSignalSpy rejected(&window, &QDialog::rejected);
    field->setText(" 5/12/26");
    typeAt(0, "1");
    field->setCursorPosition(7);
    // Backspace from 7 blanks place 6, so the text surely differs from what was set.
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_NE(field->text(), " 5/12/26");

    // Esc restores the text last given by setText and clears modified. It is kept from the dialog,
    // so rejected is not emitted.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), " 5/12/26");
    EXPECT_FALSE(field->isModified());
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(window.isVisible());

    // Untouched now: leaving raises no objection, and the next Esc reaches the window.
    QTest::keyClick(field, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(desktop.calls.empty());
    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, Qt::Key_Escape);
    // The second Esc is passed on, and QDialog rejects on Esc.
    EXPECT_EQ(rejected.count(), 1);
}

} // namespace
