#include "core/EventList.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class EventListTest : public ::testing::Test {
protected:
    QListWidget box;
    EventList events{box};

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
    events.setSelectedIndex(0);
    events.setSorted(true);
    EXPECT_EQ(events.lines(), QStringList({"Anna", "bruno", "bruno ", "Carla"}));
    EXPECT_EQ(events.selectedIndex(), 3);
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

TEST_F(EventListTest, RemoveClearAndSelection) {
    fill({"Anna", "Bruno", "Carla"});
    EXPECT_EQ(events.selectedIndex(), -1);
    events.setSelectedIndex(2);
    EXPECT_EQ(events.selectedIndex(), 2);
    events.setSelectedIndex(-1);
    EXPECT_EQ(events.selectedIndex(), -1);
    EXPECT_TRUE(box.selectedItems().isEmpty());

    events.remove(1);
    EXPECT_EQ(events.lines(), QStringList({"Anna", "Carla"}));
    events.clear();
    EXPECT_EQ(events.count(), 0);
    EXPECT_EQ(events.selectedIndex(), -1);
}

// ---- Changes not yet written ---------------------------------------------------------------

TEST_F(EventListTest, EveryChangeOfTheLinesCountsAsUnwrittenUntilMarkedWritten) {
    struct Change {
        const char* label;
        std::function<void(EventList&, QListWidget&)> make;
    };
    const std::vector<Change> changes = {
        {"add", [](EventList& e, QListWidget&) { e.add("Dora"); }},
        {"add while sorted",
         [](EventList& e, QListWidget&) {
             e.setSorted(true);
             e.markWritten();
             e.add("Aaron");
         }},
        {"insert", [](EventList& e, QListWidget&) { e.insert(1, "Dora"); }},
        {"remove", [](EventList& e, QListWidget&) { e.remove(0); }},
        {"clear", [](EventList& e, QListWidget&) { e.clear(); }},
        {"replace all with the same lines",
         [](EventList& e, QListWidget&) { e.replaceAll(e.lines()); }},
        {"sorting turned on reorders", [](EventList& e, QListWidget&) { e.setSorted(true); }},
        {"a row's text changed in the box itself",
         [](EventList&, QListWidget& b) { b.item(0)->setText("Carla Rossi"); }},
        {"a row added to the box itself", [](EventList&, QListWidget& b) { b.addItem("Ugo"); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        events.setSorted(false);
        events.replaceAll({"Carla", "Anna", "Bruno"});
        events.markWritten();
        ASSERT_FALSE(events.hasUnwrittenChanges());
        change.make(events, box);
        EXPECT_TRUE(events.hasUnwrittenChanges());
        events.markWritten();
        EXPECT_FALSE(events.hasUnwrittenChanges());
    }
}

TEST_F(EventListTest, ChoosingRowsAndTurningSortingOffChangeNothing) {
    events.replaceAll({"Anna", "Bruno", "Carla"});
    events.markWritten();
    events.setSelectedIndex(2);
    events.setSelectedIndex(-1);
    box.setCurrentRow(1);
    events.setSorted(false);
    EXPECT_FALSE(events.hasUnwrittenChanges());
}

TEST_F(EventListTest, ANewListHoldsNothingUnwritten) {
    EXPECT_FALSE(events.hasUnwrittenChanges());
}

} // namespace
