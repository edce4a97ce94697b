/*
 * Tests the reminder check, which compares each event's day and month with a fake clock's today
 * and announces those that fall within a lead of DaysBefore days. The fixture's state and
 * recording desktop let each test set today, fill the list, call CheckEvents and then read back
 * both the dialog texts and the ordered record of desktop calls. The cases cover the parts of the
 * sentence, the edges of the lead, the turn of the year, 29 February, the order of beeps and
 * dialogs, and a bad date that ends the check. FindReminders gathers the same sentences and
 * touches nothing on the desktop.
 */
#include "core/ReminderCheck.h"
#include "core/EventLayouts.h"
#include "platform/Errors.h"
#include "support/EventLines.h"
#include "support/StateFixture.h"

namespace {

class ReminderCheck : public StateFixture {
protected:
    // Puts the fake clock at 08:15 on the given day, which is the today that CheckEvents measures
    // the lead from.
    void setToday(QDate date) { clock.current = QDateTime(date, QTime(8, 15)); }

    void addEvent(const QString& name, const QString& date, const QString& type) {
        // Appends to the list in force, so the check sees events in the order they were added; the
        // beep-order test relies on that order.
        state().events.list().add(MakeEvent(name, date, type));
    }

    // The text of every recorded dialog call, in the order of the calls, with one entry per
    // announced event.
    QStringList reminders() const { return desktop.textsOf("dialog"); }

    // Each sentence ends with the name padded with blanks to 30 characters, so a four-letter name
    // is followed by 26 blanks and the expected texts must carry that padding too.
    static QString nameColumn(const QString& name) { return name.leftJustified(30); }
};

// Today is 16 December. A day phrase reads Oggi, Domani or Dopodomani for 0, 1 or 2 days ahead and
// "Fra N giorni" for 3 to 9 days, and from 10 days on the sentence starts at the article. The
// cases give il for Compleanno in either letter case and l' for Onomastico and Anniversario, even
// after a leading blank. They give no article for Ricordarsi or a blank type, which leaves two
// blanks between ricordati and di.
TEST_F(ReminderCheck, BuildsTheSentenceFromDayPhraseArticleTypeAndName) {
    struct Case {
        const char* title;
        quint8 daysBefore;
        QString date;
        QString type;
        QString expected;
    };
    setToday(QDate(2026, 12, 16));
    const Case cases[] = {
        {"birthday in two days", 4, "18/12/80", "Compleanno",
         "Dopodomani ricordati il Compleanno di " + nameColumn("Anna")},
        {"reminder today", 4, "16/12/26", "Ricordarsi", "Oggi ricordati  di " + nameColumn("Anna")},
        {"name day tomorrow", 4, "17/12/26", "Onomastico",
         "Domani ricordati l'Onomastico di " + nameColumn("Anna")},
        {"anniversary in four days", 4, "20/12/99", "Anniversario",
         "Fra 4 giorni ricordati l'Anniversario di " + nameColumn("Anna")},
        {"twelve days ahead has no day phrase", 12, "28/12/26", "Compleanno",
         "il Compleanno di " + nameColumn("Anna")},
        {"nine days ahead is the last with a day phrase", 12, "25/12/26", "Compleanno",
         "Fra 9 giorni ricordati il Compleanno di " + nameColumn("Anna")},
        {"ten days ahead has no day phrase", 12, "26/12/26", "Compleanno",
         "il Compleanno di " + nameColumn("Anna")},
        {"blank type", 4, "16/12/26", "", "Oggi ricordati  di " + nameColumn("Anna")},
        {"type in small letters", 4, "16/12/26", "compleanno",
         "Oggi ricordati il compleanno di " + nameColumn("Anna")},
        {"type after a blank", 4, "16/12/26", " Onomastico",
         "Oggi ricordati l'Onomastico di " + nameColumn("Anna")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Clears the recorded calls and the list so that each case sees only its own event and its
        // own dialog.
        desktop.calls.clear();
        state().events.list().clear();
        // A lead of 12 lets events 10 to 12 days ahead be announced, so the sentence without a day
        // phrase can be seen.
        state().inForce.DaysBefore = c.daysBefore;
        addEvent("Anna", c.date, c.type);
        CheckEvents(state());
        ASSERT_EQ(reminders().size(), 1);
        EXPECT_EQ(reminders().first(), c.expected);
        // Finds the dialog's own call record to check that it is an information box with an Ok
        // button alone.
        const auto& dialog = desktop.calls[desktop.whats().indexOf("dialog")];
        EXPECT_EQ(dialog.kind, platform::DialogKind::Information);
        EXPECT_EQ(dialog.buttons, QList{platform::DialogButton::Ok});
    }
}

// With today 16 December, a lead of 0 takes today only, and a lead of 4 reaches 20 December but
// not 21. Yesterday's date is not announced, because its next turn is almost a year away. The last
// case writes a four-digit year and is still announced, so only day and month decide.
TEST_F(ReminderCheck, AnnouncesOnlyWhatFallsWithinTheLead) {
    struct Case {
        quint8 daysBefore;
        QString date;
        bool announced;
    };
    setToday(QDate(2026, 12, 16));
    const Case cases[] = {
        {0, "16/12/26", true},   {0, "17/12/26", false},  {4, "20/12/26", true},
        {4, "21/12/26", false},  {4, "15/12/26", false},  {12, "28/12/26", true},
        {12, "29/12/26", false}, {4, "18/12/1950", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toStdString() + " lead " + std::to_string(c.daysBefore));
        desktop.calls.clear();
        state().events.list().clear();
        state().inForce.DaysBefore = c.daysBefore;
        addEvent("Bruno", c.date, "Compleanno");
        CheckEvents(state());
        EXPECT_EQ(reminders().size(), c.announced ? 1 : 0);
    }
}

// On 30 December a lead of 4 reaches 3 January. 2 January is three days ahead and is announced; 4
// January is five days ahead and is left out.
TEST_F(ReminderCheck, LooksIntoTheNextYearAcrossNewYear) {
    setToday(QDate(2026, 12, 30));
    state().inForce.DaysBefore = 4;
    addEvent("Carla", "02/01/90", "Compleanno");
    addEvent("Dario", "04/01/90", "Compleanno");
    CheckEvents(state());
    EXPECT_EQ(reminders(),
              QStringList{"Fra 3 giorni ricordati il Compleanno di " + nameColumn("Carla")});
}

// In the common year 2027 a 29 February event is treated as 28 February. In the leap year 2028 it
// keeps its own day, so on the 28th it is one day away. On 30 December it is far from both, and
// the check must neither announce it nor throw.
TEST_F(ReminderCheck, TheTwentyNinthOfFebruaryIsRememberedOnTheTwentyEighthInCommonYears) {
    struct Case {
        QDate today;
        QString expectedStart;
    };
    const Case cases[] = {
        {QDate(2027, 2, 28), "Oggi ricordati "},
        {QDate(2027, 2, 27), "Domani ricordati "},
        {QDate(2028, 2, 28), "Domani ricordati "},
        {QDate(2028, 2, 29), "Oggi ricordati "},
        {QDate(2026, 12, 30), ""}, // far away: nothing, and no error
    };
    state().inForce.DaysBefore = 4;
    addEvent("Elena", "29/02/24", "Compleanno");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        desktop.calls.clear();
        setToday(c.today);
        CheckEvents(state());
        if (c.expectedStart.isEmpty()) {
            EXPECT_TRUE(reminders().isEmpty());
        } else {
            ASSERT_EQ(reminders().size(), 1);
            EXPECT_TRUE(reminders().first().startsWith(c.expectedStart));
        }
    }
}

// Today's two events each get a beep right before their dialog, while the event two days ahead
// gets a dialog alone. The whole run is framed by busy calls, the first carrying 1 and the last 0.
TEST_F(ReminderCheck, EachEventOfTodayBeepsJustBeforeItsDialogInListOrder) {
    setToday(QDate(2026, 12, 16));
    state().inForce.DaysBefore = 4;
    addEvent("Franco", "16/12/70", "Compleanno");
    addEvent("Gina", "18/12/70", "Compleanno");
    addEvent("Ugo", "16/12/70", "Onomastico");
    CheckEvents(state());
    EXPECT_EQ(desktop.whats(),
              (QStringList{"busy", "beep", "dialog", "dialog", "beep", "dialog", "busy"}));
    ASSERT_EQ(reminders().size(), 3);
    EXPECT_TRUE(reminders()[0].endsWith(nameColumn("Franco")));
    EXPECT_TRUE(reminders()[2].endsWith(nameColumn("Ugo")));
    EXPECT_EQ(desktop.calls.front().number, 1);
    EXPECT_EQ(desktop.calls.back().number, 0);
}

// 31 April does not exist, so the check throws ConvertError on the second event. By then the first
// reminder is already shown, the third event is never reached, and the last desktop call is still
// busy with 0.
TEST_F(ReminderCheck, ABadDateStopsTheCheckThereAndTheCursorComesBack) {
    setToday(QDate(2026, 12, 16));
    state().inForce.DaysBefore = 4;
    addEvent("Ivo", "16/12/70", "Compleanno");
    addEvent("Lia", "31/04/70", "Compleanno");
    addEvent("Max", "16/12/70", "Compleanno");
    try {
        CheckEvents(state());
        FAIL() << "the bad date was accepted";
    } catch (const platform::ConvertError& error) {
        EXPECT_EQ(error.message(), "'31/04/70' is not a valid date");
    }
    EXPECT_EQ(reminders().size(), 1);
    EXPECT_EQ(desktop.calls.back().what, "busy");
    EXPECT_EQ(desktop.calls.back().number, 0);
}

// Even with no events, the check makes its opening and closing busy calls.
TEST_F(ReminderCheck, AnEmptyListShowsNothing) {
    CheckEvents(state());
    EXPECT_EQ(desktop.whats(), (QStringList{"busy", "busy"}));
}

// The terminal and other callers take the reminders without any box: finding them asks
// nothing of the desktop, and a bad date ends the list where it stands.
TEST_F(ReminderCheck, FindingTheRemindersShowsNothingAndStopsAtABadDate) {
    // FindReminders is given today, the lead and the formats as arguments, so the fake clock plays
    // no part here.
    addEvent("Ivo", "16/12/70", "Compleanno");
    addEvent("Eva", "18/12/70", "Onomastico");
    addEvent("Lia", "31/04/70", "Compleanno");
    addEvent("Max", "16/12/70", "Compleanno");
    // Each Reminder pairs a sentence with a flag, which is true for the event of today and false
    // for the event two days ahead. The bad third date ends the list after two entries, and its
    // error is kept in stoppedBy instead of being thrown.
    const Reminders found =
        FindReminders(state().events.list(), QDate(2026, 12, 16), 4, formats.current());
    EXPECT_TRUE(desktop.calls.empty());
    ASSERT_EQ(found.found.size(), 2U);
    EXPECT_EQ(found.found[0],
              (Reminder{"Oggi ricordati il Compleanno di " + nameColumn("Ivo"), true}));
    EXPECT_EQ(found.found[1],
              (Reminder{"Dopodomani ricordati l'Onomastico di " + nameColumn("Eva"), false}));
    EXPECT_TRUE(found.stoppedBy);
    EXPECT_THROW(std::rethrow_exception(found.stoppedBy), platform::ConvertError);
}

} // namespace
