/*
 * Checks how an EventList orders, changes and reports its events, both as a plain list and as a
 * model seen by a view. A QItemSelectionModel attached to the list stands in for a list view, so
 * each test can check that the current and selected rows follow their events through sorting,
 * removal and clearing. Unsorted adds append in arrival order, while sorted adds and turning
 * sorting on place each event by its whole line, ignoring letter case and keeping ties in arrival
 * order. The last group checks that every change to the lines, and nothing else, counts as
 * unwritten until markWritten is called.
 */
#include "core/EventList.h"
#include "support/EventLines.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// An event of which only the name counts here: the sort compares whole lines, and with the same
// blank date and type the names decide.
Event Named(const QString& name, std::optional<platform::DateValue> fileDate = std::nullopt) {
    // Date and type texts are left empty, so lines differ only in the name field and, where given,
    // the stored file date.
    return MakeEvent(name, QString(), QString(), fileDate);
}

// Each test gets a fresh list and a selection model bound to it, so row moves the list reports are
// seen as a view would see them.
class EventListTest : public ::testing::Test {
protected:
    EventList events;
    // What a list view showing the events keeps of them.
    QItemSelectionModel selection{&events};

    void select(int row) {
        // ClearAndSelect makes the row both the current index and the only selected row.
        selection.setCurrentIndex(events.index(row), QItemSelectionModel::ClearAndSelect);
    }
    // Gives -1 when there is no current index, as after clear.
    int currentRow() const { return selection.currentIndex().row(); }

    // Adds one event at a time, so while sorted each add goes through the sorted insert;
    // replaceAllWith hands over all of them in one call.
    void fill(const QStringList& names) {
        for (const QString& name : names)
            events.add(Named(name));
    }
    void replaceAllWith(const QStringList& names) {
        std::vector<Event> all;
        for (const QString& name : names)
            all.push_back(Named(name));
        events.replaceAll(std::move(all));
    }
};

TEST_F(EventListTest, UnsortedAddAppendsInArrivalOrder) {
    fill({"Carla", "anna", "Bruno"});
    EXPECT_EQ(NamesOf(events), QStringList({"Carla", "anna", "Bruno"}));
    EXPECT_EQ(events.count(), 3);
    EXPECT_EQ(events.at(1).name, "anna");
}

// Each step checks the whole list, not just the new row: "anna" lands between "Alberto" and
// "Bruno" because case is ignored ("alberto" < "anna" < "bruno"), and "ZOE" goes last even though
// it is upper case.
TEST_F(EventListTest, SortedAddPutsEachLineAtItsPlaceIgnoringLetterCase) {
    events.setSorted(true);
    struct Step {
        const char* added;
        QStringList expected;
    };
    const Step steps[] = {
        {"Bruno", {"Bruno"}},
        {"Alberto", {"Alberto", "Bruno"}},
        {"anna", {"Alberto", "anna", "Bruno"}},
        {"carla", {"Alberto", "anna", "Bruno", "carla"}},
        {"ZOE", {"Alberto", "anna", "Bruno", "carla", "ZOE"}},
        {"Aaron", {"Aaron", "Alberto", "anna", "Bruno", "carla", "ZOE"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.added);
        events.add(Named(step.added));
        EXPECT_EQ(NamesOf(events), step.expected);
    }
}

// "ANNA", "anna" and "Anna" compare equal once case is ignored, so they keep the order they were
// added in, and all of them precede "Bruno".
TEST_F(EventListTest, LinesEqualButForLetterCaseKeepTheirArrivalOrder) {
    events.setSorted(true);
    fill({"Bruno", "ANNA", "anna", "Anna"});
    EXPECT_EQ(NamesOf(events), QStringList({"ANNA", "anna", "Anna", "Bruno"}));
}

// Lines are compared as whole text, so the date is compared as text and not as a date: "01/01/27"
// precedes "18/12/26". The padded name "Anna" precedes "Anna Maria" because the padding space
// sorts before "M".
TEST_F(EventListTest, EventsOfOneNameSortByDateTextThenType) {
    events.setSorted(true);
    events.add(MakeEvent("Anna", "18/12/26", "Onomastico"));
    events.add(MakeEvent("Anna Maria", "01/01/20", "Compleanno"));
    events.add(MakeEvent("Anna", "18/12/26", "Compleanno"));
    events.add(MakeEvent("Anna", "01/01/27", "Ricordarsi"));
    EXPECT_EQ(LinesOf(events),
              QStringList({MakeEventLine("Anna", "01/01/27", "Ricordarsi"),
                           MakeEventLine("Anna", "18/12/26", "Compleanno"),
                           MakeEventLine("Anna", "18/12/26", "Onomastico"),
                           MakeEventLine("Anna Maria", "01/01/20", "Compleanno")}));
}

// A replaced row keeps its place while sorted: "Zeno" stays first and "Aaron" last, and the
// current row does not move.
TEST_F(EventListTest, ReplaceKeepsTheRowsPlaceEvenWhileSorted) {
    events.setSorted(true);
    fill({"Alberto", "Bruno", "Carla"});
    select(1);
    events.replace(0, Named("Zeno"));
    events.replace(2, Named("Aaron"));
    EXPECT_EQ(NamesOf(events), QStringList({"Zeno", "Bruno", "Aaron"}));
    EXPECT_EQ(currentRow(), 1);
}

// "Carla" is current at row 0 before sorting and row 3 after it, still the only selected row.
TEST_F(EventListTest, TurningSortingOnSortsAtOnceAndKeepsTheSelectedLine) {
    fill({"Carla", "bruno", "Anna", "bruno "});
    select(0);
    events.setSorted(true);
    EXPECT_EQ(NamesOf(events), QStringList({"Anna", "bruno", "bruno ", "Carla"}));
    EXPECT_EQ(currentRow(), 3);
    EXPECT_TRUE(selection.isRowSelected(3));
    EXPECT_EQ(selection.selectedRows().size(), 1);
}

// Turning sorting off leaves the sorted order in place, and the next add is appended after it.
TEST_F(EventListTest, TurningSortingOffKeepsTheOrderAndAddsGoToTheEnd) {
    fill({"Carla", "Anna"});
    events.setSorted(true);
    events.setSorted(false);
    events.add(Named("Bruno"));
    EXPECT_EQ(NamesOf(events), QStringList({"Anna", "Carla", "Bruno"}));
}

// While sorted, replaceAll sorts the new events: "Anna" and "anna" tie and keep their given order.
TEST_F(EventListTest, ReplaceAllEmptiesAndAddsEachLine) {
    fill({"old"});
    replaceAllWith({"Carla", "anna", "Bruno"});
    EXPECT_EQ(NamesOf(events), QStringList({"Carla", "anna", "Bruno"}));

    events.setSorted(true);
    replaceAllWith({"Carla", "Anna", "bruno", "anna"});
    EXPECT_EQ(NamesOf(events), QStringList({"Anna", "anna", "bruno", "Carla"}));
}

// Removing row 1 shifts the current row from 2 to 1, and clear leaves no current index and no
// selection.
TEST_F(EventListTest, RemoveAndClearKeepTheViewsRowsRight) {
    fill({"Anna", "Bruno", "Carla"});
    select(2);
    events.remove(1);
    EXPECT_EQ(NamesOf(events), QStringList({"Anna", "Carla"}));
    EXPECT_EQ(currentRow(), 1);
    select(0);
    events.clear();
    EXPECT_EQ(events.count(), 0);
    EXPECT_EQ(currentRow(), -1);
    EXPECT_FALSE(selection.hasSelection());
}

// The list was just marked written, so the unwritten flag staying false shows that these calls,
// with rows 1 and -1 on a one-row list, changed nothing.
TEST_F(EventListTest, OutOfRangeRowsGiveNothingAndChangeNothing) {
    fill({"Anna"});
    events.markWritten();
    events.remove(1);
    events.remove(-1);
    events.replace(1, Named("Bruno"));
    events.replace(-1, Named("Bruno"));
    EXPECT_EQ(NamesOf(events), QStringList({"Anna"}));
    EXPECT_FALSE(events.hasUnwrittenChanges());
}

// Each fileDate moves with its event: adding "Aaron" moves Anna's 10.0 to row 1, and removing that
// row takes the date with it, leaving Bruno's empty date at row 1 and Carla's 30.0 at row 2.
TEST_F(EventListTest, StoredDatesFollowTheirRowsThroughSortingAndShiftsAndGoWithThem) {
    events.replaceAll({Named("Carla", 30.0), Named("Anna", 10.0)});
    events.add(Named("Bruno"));
    events.setSorted(true);
    EXPECT_EQ(NamesOf(events), QStringList({"Anna", "Bruno", "Carla"}));
    EXPECT_EQ(events.at(0).fileDate, std::optional<platform::DateValue>(10.0));
    EXPECT_EQ(events.at(1).fileDate, std::nullopt);
    EXPECT_EQ(events.at(2).fileDate, std::optional<platform::DateValue>(30.0));
    events.add(Named("Aaron"));
    EXPECT_EQ(events.at(1).fileDate, std::optional<platform::DateValue>(10.0));
    events.remove(1);
    EXPECT_EQ(events.at(1).fileDate, std::nullopt);
    EXPECT_EQ(events.at(2).fileDate, std::optional<platform::DateValue>(30.0));
}

// The display role and the accessible text role both give the event's line, with a fixed-width
// name field and the date text kept as given. A row past the end gives an invalid QVariant.
TEST_F(EventListTest, AViewSeesTheLinesAsTheRowsText) {
    events.add(MakeEvent("Anna", "18/12/26", "Compleanno"));
    events.add(MakeEvent("Bruno Neri", " 5/ 1/27", "Onomastico"));
    const QString bruno = "Bruno Neri                      5/ 1/27 Onomastico  ";
    EXPECT_EQ(events.rowCount(), 2);
    EXPECT_EQ(events.data(events.index(1)).toString(), bruno);
    EXPECT_EQ(events.data(events.index(1), Qt::AccessibleTextRole).toString(), bruno);
    EXPECT_FALSE(events.data(events.index(2)).isValid());
}

// ---- Changes not yet written ---------------------------------------------------------------

TEST_F(EventListTest, EveryChangeOfTheLinesCountsAsUnwrittenUntilMarkedWritten) {
    // Each case is labelled for SCOPED_TRACE and applied to the same freshly reset list.
    struct Change {
        const char* label;
        std::function<void(EventList&)> make;
    };
    const std::vector<Change> changes = {
        {"add", [](EventList& e) { e.add(Named("Dora")); }},
        {"add while sorted",
         [](EventList& e) {
             // Sorting by itself reorders and so counts as a change, so the list is marked written
             // again to test the sorted add alone.
             e.setSorted(true);
             e.markWritten();
             e.add(Named("Aaron"));
         }},
        {"replace", [](EventList& e) { e.replace(1, Named("Dora")); }},
        {"replace with the same event", [](EventList& e) { e.replace(1, e.at(1)); }},
        {"remove", [](EventList& e) { e.remove(0); }},
        {"clear", [](EventList& e) { e.clear(); }},
        {"replace all with the same events", [](EventList& e) { e.replaceAll(e.events()); }},
        {"sorting turned on reorders", [](EventList& e) { e.setSorted(true); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        // Each case starts unsorted, holding the same three names, with nothing unwritten.
        events.setSorted(false);
        replaceAllWith({"Carla", "Anna", "Bruno"});
        events.markWritten();
        ASSERT_FALSE(events.hasUnwrittenChanges());
        change.make(events);
        EXPECT_TRUE(events.hasUnwrittenChanges());
        events.markWritten();
        EXPECT_FALSE(events.hasUnwrittenChanges());
    }
}

// Sorting is already off here, so setSorted(false) reorders nothing, and selection changes do not
// touch the lines.
TEST_F(EventListTest, ChoosingRowsAndTurningSortingOffChangeNothing) {
    replaceAllWith({"Anna", "Bruno", "Carla"});
    events.markWritten();
    select(2);
    selection.clear();
    select(1);
    events.setSorted(false);
    EXPECT_FALSE(events.hasUnwrittenChanges());
}

TEST_F(EventListTest, ANewListHoldsNothingUnwritten) {
    EXPECT_FALSE(events.hasUnwrittenChanges());
}

} // namespace
