#include "core/EventList.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class EventListTest : public ::testing::Test {
protected:
    EventList events;
    // What a list view showing the events keeps of them.
    QItemSelectionModel selection{&events};

    void select(int row) {
        selection.setCurrentIndex(events.index(row), QItemSelectionModel::ClearAndSelect);
    }
    int currentRow() const { return selection.currentIndex().row(); }

    void fill(const QStringList& lines) {
        for (const QString& line : lines)
            events.add(line);
    }
};

TEST_F(EventListTest, UnsortedAddAppendsInArrivalOrder) {
    fill({"Carla", "anna", "Bruno"});
    EXPECT_EQ(events.lines(), QStringList({"Carla", "anna", "Bruno"}));
    EXPECT_EQ(events.count(), 3);
    EXPECT_EQ(events.line(1), "anna");
}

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
        events.add(step.added);
        EXPECT_EQ(events.lines(), step.expected);
    }
}

TEST_F(EventListTest, LinesEqualButForLetterCaseKeepTheirArrivalOrder) {
    events.setSorted(true);
    fill({"Bruno", "ANNA", "anna", "Anna"});
    EXPECT_EQ(events.lines(), QStringList({"ANNA", "anna", "Anna", "Bruno"}));
}

TEST_F(EventListTest, InsertNeverSorts) {
    events.setSorted(true);
    fill({"Alberto", "Bruno"});
    events.insert(0, "Zeno");
    events.insert(2, "Aaron");
    EXPECT_EQ(events.lines(), QStringList({"Zeno", "Alberto", "Aaron", "Bruno"}));
}

TEST_F(EventListTest, TurningSortingOnSortsAtOnceAndKeepsTheSelectedLine) {
    fill({"Carla", "bruno", "Anna", "bruno "});
    select(0);
    events.setSorted(true);
    EXPECT_EQ(events.lines(), QStringList({"Anna", "bruno", "bruno ", "Carla"}));
    EXPECT_EQ(currentRow(), 3);
    EXPECT_TRUE(selection.isRowSelected(3));
    EXPECT_EQ(selection.selectedRows().size(), 1);
}

TEST_F(EventListTest, TurningSortingOffKeepsTheOrderAndAddsGoToTheEnd) {
    fill({"Carla", "Anna"});
    events.setSorted(true);
    events.setSorted(false);
    events.add("Bruno");
    EXPECT_EQ(events.lines(), QStringList({"Anna", "Carla", "Bruno"}));
}

TEST_F(EventListTest, ReplaceAllEmptiesAndAddsEachLine) {
    fill({"old"});
    events.replaceAll({"Carla", "anna", "Bruno"});
    EXPECT_EQ(events.lines(), QStringList({"Carla", "anna", "Bruno"}));

    events.setSorted(true);
    events.replaceAll({"Carla", "Anna", "bruno", "anna"});
    EXPECT_EQ(events.lines(), QStringList({"Anna", "anna", "bruno", "Carla"}));
}

TEST_F(EventListTest, RemoveAndClearKeepTheViewsRowsRight) {
    fill({"Anna", "Bruno", "Carla"});
    select(2);
    events.remove(1);
    EXPECT_EQ(events.lines(), QStringList({"Anna", "Carla"}));
    EXPECT_EQ(currentRow(), 1);
    select(0);
    events.clear();
    EXPECT_EQ(events.count(), 0);
    EXPECT_EQ(currentRow(), -1);
    EXPECT_FALSE(selection.hasSelection());
}

TEST_F(EventListTest, OutOfRangeRowsGiveNothingAndChangeNothing) {
    fill({"Anna"});
    events.markWritten();
    EXPECT_EQ(events.line(-1), "");
    EXPECT_EQ(events.line(1), "");
    EXPECT_EQ(events.storedDate(1), std::nullopt);
    events.remove(1);
    events.remove(-1);
    events.setStoredDate(3, 1.0);
    EXPECT_EQ(events.lines(), QStringList({"Anna"}));
    EXPECT_FALSE(events.hasUnwrittenChanges());
}

TEST_F(EventListTest, StoredDatesFollowTheirRowsThroughSortingAndShiftsAndGoWithThem) {
    events.replaceAllEvents({{"Carla", 30.0}, {"Anna", 10.0}});
    events.add("Bruno");
    events.setSorted(true);
    EXPECT_EQ(events.lines(), QStringList({"Anna", "Bruno", "Carla"}));
    EXPECT_EQ(events.storedDate(0), std::optional<platform::DateValue>(10.0));
    EXPECT_EQ(events.storedDate(1), std::nullopt);
    EXPECT_EQ(events.storedDate(2), std::optional<platform::DateValue>(30.0));
    events.insert(0, "Zeno");
    EXPECT_EQ(events.storedDate(1), std::optional<platform::DateValue>(10.0));
    events.remove(1);
    EXPECT_EQ(events.storedDate(1), std::nullopt);
    EXPECT_EQ(events.storedDate(2), std::optional<platform::DateValue>(30.0));
}

TEST_F(EventListTest, AViewSeesTheLinesAsTheRowsText) {
    fill({"Anna", "Bruno"});
    EXPECT_EQ(events.rowCount(), 2);
    EXPECT_EQ(events.data(events.index(1)).toString(), "Bruno");
    EXPECT_EQ(events.data(events.index(1), Qt::AccessibleTextRole).toString(), "Bruno");
    EXPECT_FALSE(events.data(events.index(2)).isValid());
}

// ---- Changes not yet written ---------------------------------------------------------------

TEST_F(EventListTest, EveryChangeOfTheLinesCountsAsUnwrittenUntilMarkedWritten) {
    struct Change {
        const char* label;
        std::function<void(EventList&)> make;
    };
    const std::vector<Change> changes = {
        {"add", [](EventList& e) { e.add("Dora"); }},
        {"add while sorted",
         [](EventList& e) {
             e.setSorted(true);
             e.markWritten();
             e.add("Aaron");
         }},
        {"insert", [](EventList& e) { e.insert(1, "Dora"); }},
        {"remove", [](EventList& e) { e.remove(0); }},
        {"clear", [](EventList& e) { e.clear(); }},
        {"replace all with the same lines", [](EventList& e) { e.replaceAll(e.lines()); }},
        {"sorting turned on reorders", [](EventList& e) { e.setSorted(true); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        events.setSorted(false);
        events.replaceAll({"Carla", "Anna", "Bruno"});
        events.markWritten();
        ASSERT_FALSE(events.hasUnwrittenChanges());
        change.make(events);
        EXPECT_TRUE(events.hasUnwrittenChanges());
        events.markWritten();
        EXPECT_FALSE(events.hasUnwrittenChanges());
    }
}

TEST_F(EventListTest, ChoosingRowsAndTurningSortingOffChangeNothing) {
    events.replaceAll({"Anna", "Bruno", "Carla"});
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
