/*
 * Tests two setup controls through their public behaviour: a SpinEdit with range 4 to 9 and a
 * comma decimal separator, and a DirectoryListBox over a temporary folder. The spin tests set text
 * directly, then send focus-out events, key clicks or button clicks and compare the text that
 * results, so the tests show when the field checks its text and when it leaves it alone. The
 * directory tests build a fixed set of folders and a file, move the list and read its entries,
 * each of which holds its path under Qt::UserRole in column 0. Every test gets a fresh fixture, so
 * neither the folder nor the controls carry state from one test to the next.
 */
#include "gui/settings/DirectoryLists.h"
#include "gui/settings/SpinEdit.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// ---- The spin edit ----------------------------------------------------------------------

class SetupSpinEdit : public ::testing::Test {
protected:
    // Range 4 to 9 with a comma as decimal separator; every case table below is worked out against
    // these bounds, and the field starts showing the minimum.
    SpinEdit spin{4, 9, QStringLiteral(",")};

    // Sends a synthetic FocusOut straight to the field, so no window has to be shown or focused;
    // the reason matters because the field reacts only to some reasons, Tab by default.
    void leave(Qt::FocusReason reason = Qt::TabFocusReason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(&spin, &out);
    }
};

TEST_F(SetupSpinEdit, StartsAtTheMinimumAndTakesAnyTextSetDirectly) {
    EXPECT_EQ(spin.text(), "4");
    // setText takes any text as it is, even empty, a lone sign or a number out of range; checking
    // happens only on leaving or stepping.
    for (const char* text : {"12", "", "-", "0"}) {
        spin.setText(text);
        EXPECT_EQ(spin.text(), text);
    }
}

TEST_F(SetupSpinEdit, LeavingTheFieldBringsANumberIntoTheRangeAndLeavesOtherTextsAlone) {
    struct Case {
        const char* text;
        const char* afterLeaving;
    };
    // For example "12" becomes the maximum 9 and "-3" the minimum 4; a leading sign or space still
    // counts as a number, so "+12" and " 12" become "9", but a trailing space, a comma, an inner
    // minus or an eleven-digit number stay exactly as typed.
    const Case cases[] = {
        {"12", "9"},
        {"3", "4"},
        {"-3", "4"},
        {"0", "4"},
        {"10", "9"},
        {"4", "4"},
        {"9", "9"},
        {"7", "7"},
        {"+5", "+5"},
        {"+12", "9"},
        {" 12", "9"},
        {"", ""},
        {"-", "-"},
        {"+", "+"},
        {"4,5", "4,5"},
        {",", ","},
        {"1-2", "1-2"},
        {"5 ", "5 "},
        {"99999999999", "99999999999"},
    };
    for (const Case& c : cases) {
        // All cases reuse the one fixture field, so the trace names the text that failed.
        SCOPED_TRACE(c.text);
        spin.setText(c.text);
        leave();
        EXPECT_EQ(spin.text(), c.afterLeaving);
    }
}

TEST_F(SetupSpinEdit, APopupOrAnotherWindowIsNotLeavingTheField) {
    // Neither reason touches "12"; the final leave with a mouse reason, with "12" still in the
    // field, shows that the text survived both and is only then brought down to 9.
    for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        spin.setText("12");
        leave(reason);
        EXPECT_EQ(spin.text(), "12");
    }
    leave(Qt::MouseFocusReason);
    EXPECT_EQ(spin.text(), "9");
}

TEST_F(SetupSpinEdit, TypingKeepsOnlyDigitsSignsAndTheDecimalSeparator) {
    struct Case {
        QString decimalSeparator;
        const char* typed;
        const char* shown;
    };
    // With "," the typed "a1b+-,.x 2" keeps 1, both signs, the comma and 2, dropping letters, the
    // period and the space; with "." the comma is dropped instead. "7e3" gives "73", so an
    // exponent letter is dropped as well.
    const Case cases[] = {
        {",", "a1b+-,.x 2", "1+-,2"},
        {".", "a1b+-,.x 2", "1+-.2"},
        {",", "7e3", "73"},
        {",", "$%&", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new field per case, since the separator is fixed when a field is built; clear()
        // removes the "4" it starts with, so only the typed keys remain.
        SpinEdit field(4, 9, c.decimalSeparator);
        field.clear();
        QTest::keyClicks(&field, c.typed);
        EXPECT_EQ(field.text(), c.shown);
    }
}

// Stepping also brings a number back into range instead of stepping it: "12" gives 9 either way,
// "0" and "-3" give 4, while "+7" down gives 6 and an empty text up gives 5, one above the
// minimum.
TEST_F(SetupSpinEdit, ArrowKeysAndButtonsStepWithinTheRange) {
    struct Case {
        const char* text;
        bool up;
        const char* after;
    };
    // A text that is not a number steps from the minimum.
    const Case cases[] = {
        {"5", true, "6"},   {"9", true, "9"},  {"12", true, "9"},  {"", true, "5"},
        {"-", true, "5"},   {"5", false, "4"}, {"4", false, "4"},  {"", false, "4"},
        {"12", false, "9"}, {"0", false, "4"}, {"+7", false, "6"}, {"-3", true, "4"},
    };
    // Each case runs twice, arrow key and then button, with the text reset in between, so both
    // paths must give the same result.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.up ? " up" : " down"));
        spin.setText(c.text);
        QTest::keyClick(&spin, c.up ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(spin.text(), c.after) << "arrow key";

        spin.setText(c.text);
        (c.up ? spin.upButton() : spin.downButton())->click();
        EXPECT_EQ(spin.text(), c.after) << "button";
    }
}

TEST_F(SetupSpinEdit, StepButtonsNeverTakeTheFocusAndHaveSpokenNames) {
    for (QToolButton* button : {spin.upButton(), spin.downButton()}) {
        // NoFocus keeps keyboard focus in the text field while a button is clicked; the name check
        // asks only that some name be set.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
}

// ---- The directory list -----------------------------------------------------------------

class SetupDirectoryList : public ::testing::Test {
protected:
    SetupDirectoryList() {
        // Three visible folders, one whose name starts with a dot, and a plain file: the listing
        // tests expect only the three visible folders. A file that cannot be created only records
        // a failure; construction goes on.
        for (const char* name : {"beta", "Alfa", ".nascosta", "gamma"})
            QDir(folder.path()).mkdir(name);
        QFile file(folder.filePath("file.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QString path(const QString& name = QString()) const {
        const QString base = QDir(folder.path()).absolutePath();
        // An empty name gives the folder itself with no trailing slash, the form directory()
        // reports.
        return name.isEmpty() ? base : base + "/" + name;
    }

    // The root, then every folder on the way down to the given path.
    static QStringList ChainTo(const QString& target) {
        // For example "/tmp/x/" gives {"/", "/tmp", "/tmp/x"}: SkipEmptyParts drops the empty
        // pieces before the leading slash and after the trailing one.
        QStringList chain{"/"};
        QString walked;
        for (const QString& part : target.split('/', Qt::SkipEmptyParts)) {
            walked += "/" + part;
            chain << walked;
        }
        return chain;
    }

    QTreeWidgetItem* entryFor(const QString& entryPath) {
        // Visits every item of the tree and matches the path each keeps under Qt::UserRole in
        // column 0; nullptr when no entry has that path.
        for (QTreeWidgetItemIterator it(&list); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toString() == entryPath)
                return *it;
        }
        return nullptr;
    }

    // Declared before list, so it is created first and removed only after the list is destroyed.
    QTemporaryDir folder;
    DirectoryListBox list;
};

TEST_F(SetupDirectoryList, StartsAtTheWorkingDirectory) {
    EXPECT_EQ(list.directory(), QDir::cleanPath(QDir::currentPath()));
    const QStringList chain = ChainTo(QDir::currentPath());
    // Only the leading chain is compared, because the working directory's own subfolders follow
    // it.
    EXPECT_EQ(list.entryPaths().mid(0, chain.size()), chain);
    EXPECT_EQ(list.currentItem()->data(0, Qt::UserRole).toString(), list.directory());
}

TEST_F(SetupDirectoryList, MovesOnlyToFoldersThatExist) {
    struct Case {
        QString label;
        QString given;
        bool moves;
        QString expected;
    };
    const Case cases[] = {
        {"a folder", path("beta"), true, path("beta")},
        {"with a trailing slash", path("gamma") + "/", true, path("gamma")},
        {"with dots", path("beta") + "/../Alfa/.", true, path("Alfa")},
        {"the root", "/", true, "/"},
        {"empty", "", false, ""},
        {"missing", path("gone"), false, ""},
        {"a missing folder with a slash", path("gone") + "/", false, ""},
        {"a file", path("file.txt"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // Every case starts from the temporary folder, so a refused move must leave exactly
        // path(); "with dots" is cleaned, beta/../Alfa/. giving Alfa, and a trailing slash is
        // dropped.
        ASSERT_TRUE(list.setDirectory(path()));
        EXPECT_EQ(list.setDirectory(c.given), c.moves);
        EXPECT_EQ(list.directory(), c.moves ? c.expected : path());
        EXPECT_EQ(list.currentItem()->data(0, Qt::UserRole).toString(), list.directory());
    }
}

TEST_F(SetupDirectoryList, ShowsThePathFromTheRootThenTheVisibleSubfoldersInOrder) {
    ASSERT_TRUE(list.setDirectory(path()));
    // After the chain come only visible subfolders, Alfa, beta, gamma in that order; the dotted
    // folder and file.txt are left out.
    EXPECT_EQ(list.entryPaths(),
              ChainTo(path()) + QStringList({path("Alfa"), path("beta"), path("gamma")}));

    QDir(path("beta")).mkdir("delta");
    ASSERT_TRUE(list.setDirectory(path("beta")));
    EXPECT_EQ(list.entryPaths(), ChainTo(path("beta")) + QStringList({path("beta/delta")}));
}

TEST_F(SetupDirectoryList, OpeningAnEntryMovesDownOrUpAndTellsTheChange) {
    ASSERT_TRUE(list.setDirectory(path()));
    QStringList told;
    QObject::connect(&list, &DirectoryListBox::directoryChanged,
                     [&told](const QString& moved) { told << moved; });

    // Three moves, one by openEntry, one by Return on the entry above the current one, one to the
    // root, each emitting the new directory once, in that order.
    list.openEntry(entryFor(path("gamma")));
    EXPECT_EQ(list.directory(), path("gamma"));

    // Enter opens the selected entry; the parent folder is the entry above the current one.
    list.setCurrentItem(entryFor(path()));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.directory(), path());

    list.openEntry(entryFor("/"));
    EXPECT_EQ(list.directory(), "/");
    EXPECT_EQ(told, QStringList({path("gamma"), path(), "/"}));
}

TEST_F(SetupDirectoryList, AFolderRemovedMeanwhileCannotBeOpened) {
    ASSERT_TRUE(list.setDirectory(path()));
    // The entry is fetched before its folder is removed, so it stands for a folder that no longer
    // exists; opening it must leave the list where it was.
    QTreeWidgetItem* beta = entryFor(path("beta"));
    ASSERT_NE(beta, nullptr);
    ASSERT_TRUE(QDir(path("beta")).removeRecursively());
    list.openEntry(beta);
    EXPECT_EQ(list.directory(), path());
}

} // namespace
