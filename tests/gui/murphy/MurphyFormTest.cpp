/*
 * Tests the Murphy window: its fixed layout, colours and fonts, which pairs of lines a fill may
 * show from the data file, the date line, the ways the modal window opens and closes, read errors,
 * and where focus goes. The fixture points the data folder at a temporary directory, and
 * writeMurphy puts raw bytes there as the Murphy file. Open-and-close tests go through runModal,
 * which opens the form, runs a step while it is open and always passes rejecting the form as the
 * third callback. fillMany moves the fixture's clock between fills and counts how often each pair
 * appears.
 */
#include "core/MurphyFile.h"
#include "gui/clock/ClockWindow.h"
#include "gui/murphy/MurphyWindow.h"
#include "platform/Errors.h"
#include "support/ModalRun.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <map>

namespace {

using Shown = std::pair<QString, QString>;

class MurphyWindow : public ProgramFixture {
protected:
    // The data folder is stored with a trailing slash.
    MurphyWindow() { state().inForce.DataDir = dataDir.path() + QLatin1Char('/'); }

    TMurphyForm& form() { return *program.MurphyForm(); }
    QString murphyPath() const { return dataDir.filePath(MurphyFileName); }

    // A failed ASSERT here returns from this helper only, so the calling test carries on.
    void writeMurphy(const QByteArray& bytes) {
        QFile file(murphyPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Only the two message memos are compared; the date memo is checked separately.
    Shown shown() { return {form().Memo1->toPlainText(), form().Memo2->toPlainText()}; }

    bool runModal(const std::function<void()>& open, const std::function<void()>& whileOpen) {
        return RunModal(open, whileOpen, [this] { form().reject(); });
    }

    // The click goes to the memo's viewport, because a QTextEdit receives mouse events there;
    // beforeClick runs while the window is open, before the click.
    bool openAndClick(QTextEdit* memo, const std::function<void()>& beforeClick = {}) {
        return runModal([this] { OpenMurphy(*program.MurphyForm()); },
                        [&] {
                            if (beforeClick)
                                beforeClick();
                            QTest::mouseClick(memo->viewport(), Qt::LeftButton);
                        });
    }

    // The messages shown by many fills, each at another millisecond of the day.
    std::map<Shown, int> fillMany(int fills) {
        std::map<Shown, int> seen;
        // Each offset is taken from the saved start, so 400 fills cover 0 to 2793 ms; the qint64
        // cast keeps the product in 64 bits.
        const QDateTime start = clock.current;
        for (int i = 0; i < fills; ++i) {
            clock.current = start.addMSecs(qint64(i) * 7);
            form().LoadMurphyMessage();
            ++seen[shown()];
        }
        return seen;
    }

    QStringList errorBoxes() const { return desktop.textsOf("error"); }

    QTemporaryDir dataDir;
};

// The memos stack with no gap over the full window: 0 + 89 = 89, 89 + 88 = 177, and 177 + 222 =
// 399, the window's height. Before any fill, each memo shows its own object name.
TEST_F(MurphyWindow, ThreeStackedReadOnlyMemosInTheirColoursAndFonts) {
    struct Memo {
        QTextEdit* memo;
        const char* name;
        int top;
        int height;
        QColor text;
        int pixelSize;
        QTextEdit::LineWrapMode wrap;
    };
    const std::vector<Memo> memos = {
        {form().MemoDate, "MemoDate", 0, 89, QColor(0, 128, 128), 64, QTextEdit::WidgetWidth},
        {form().Memo1, "Memo1", 89, 88, QColor(255, 0, 0), 29, QTextEdit::NoWrap},
        {form().Memo2, "Memo2", 177, 222, QColor(0, 0, 128), 27, QTextEdit::WidgetWidth},
    };
    EXPECT_EQ(form().windowTitle(), "Murphy");
    EXPECT_EQ(form().size(), QSize(427, 399));
    EXPECT_TRUE(form().windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form().windowFlags() & Qt::WindowMinimizeButtonHint);
    form().show(); // lays the memos out
    for (const Memo& m : memos) {
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.memo, nullptr);
        EXPECT_EQ(m.memo->objectName(), m.name);
        EXPECT_EQ(m.memo->geometry(), QRect(0, m.top, 427, m.height));
        EXPECT_TRUE(m.memo->isReadOnly());
        EXPECT_EQ(m.memo->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(m.memo->palette().color(QPalette::Base), QColor(192, 192, 192));
        EXPECT_EQ(m.memo->palette().color(QPalette::Text), m.text);
        EXPECT_EQ(m.memo->font().family(), "Times New Roman");
        EXPECT_EQ(m.memo->font().pixelSize(), m.pixelSize);
        EXPECT_EQ(m.memo->lineWrapMode(), m.wrap);
        EXPECT_EQ(m.memo->toPlainText(), m.name);
        EXPECT_EQ(m.memo->document()->firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    }
    form().hide();
}

TEST_F(MurphyWindow, FillShowsThePairsThatTheLineCountAllows) {
    struct Case {
        const char* name;
        QByteArray content;
        std::vector<Shown> possible; // each shown about equally often
    };
    // The Ctrl-Z literal is split after \x1A, since a following 'c' would otherwise be read as
    // another hex digit of the escape. The last case mixes single-byte Windows-1252 characters
    // with a UTF-8 sequence, and both must decode.
    const std::vector<Case> cases = {
        {"empty file", "", {{"", ""}}},
        {"one line", "sola\r\n", {{"sola", ""}}},
        {"two lines", "legge\r\ntesto\r\n", {{"legge", "testo"}}},
        {"three lines: only the last alone", "a\r\nb\r\nc\r\n", {{"c", ""}}},
        {"four lines", "a\r\nb\r\nc\r\nd\r\n", {{"a", "b"}, {"c", "d"}}},
        {"five lines: never the second pair", "a\r\nb\r\nc\r\nd\r\ne\r\n", {{"a", "b"}, {"e", ""}}},
        {"lines ending with LF alone", "a\nb\nc\nd\n", {{"a", "b"}, {"c", "d"}}},
        {"lines ending with CR alone", "a\rb\rc\rd\r", {{"a", "b"}, {"c", "d"}}},
        {"Ctrl-Z hides the pair after it",
         QByteArray("a\r\nb\r\n\x1A"
                    "c\r\nd\r\n"),
         {{"a", "b"}}},
        {"Windows-1252 and UTF-8",
         "Legge di Murphy\r\nSe qualcosa pu\xF2 andar male, lo far\xE0.\r\n"
         "Corollario\r\nTutto richiede pi\xC3\xB9 tempo.\r\n",
         {{"Legge di Murphy", QString::fromUtf8("Se qualcosa può andar male, lo farà.")},
          {"Corollario", QString::fromUtf8("Tutto richiede più tempo.")}}},
    };
    constexpr int Fills = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeMurphy(c.content);
        const std::map<Shown, int> seen = fillMany(Fills);
        // With four lines there are two pairs, so each is expected about 200 times out of 400, and
        // a count from 160 to 240 passes; no pair outside the expected list may appear at all.
        const double share = double(Fills) / double(c.possible.size());
        EXPECT_EQ(seen.size(), c.possible.size());
        for (const Shown& message : c.possible) {
            SCOPED_TRACE(message.first.toStdString() + " / " + message.second.toStdString());
            const auto found = seen.find(message);
            ASSERT_NE(found, seen.end());
            EXPECT_NEAR(found->second, share, share * 0.2);
        }
    }
}

TEST_F(MurphyWindow, NoFileShowsTheDateAloneWithoutAMessage) {
    writeMurphy("legge\r\ntesto\r\n");
    form().LoadMurphyMessage();
    ASSERT_EQ(shown(), Shown("legge", "testo"));

    // Removing the file must clear both messages while the date is still written, with no call to
    // the desktop, so no error box.
    ASSERT_TRUE(QFile::remove(murphyPath()));
    form().LoadMurphyMessage();
    // The expected text is the fixture clock's day, with two spaces on either side of the month.
    EXPECT_EQ(form().MemoDate->toPlainText(), "16  dic  2026");
    EXPECT_EQ(shown(), Shown("", ""));
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(MurphyWindow, DateLineUsesTheRegionalMonthNames) {
    const QStringList english = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct Case {
        QDate date;
        QStringList monthNames; // empty: the fixture's Italian names
        QString expected;
    };
    const std::vector<Case> cases = {
        {QDate(2026, 12, 16), {}, "16  dic  2026"},
        {QDate(2026, 1, 5), {}, "05  gen  2026"},
        {QDate(1999, 5, 17), {}, "17  mag  1999"},
        {QDate(2027, 8, 1), english, "01  Aug  2027"},
    };
    // The fixture's names are saved so that the cases with an empty list restore them after the
    // English case.
    const QStringList italian = formats.current().shortMonthNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        formats.current().shortMonthNames = c.monthNames.isEmpty() ? italian : c.monthNames;
        clock.current = QDateTime(c.date, QTime(23, 59, 59));
        form().LoadMurphyMessage();
        EXPECT_EQ(form().MemoDate->toPlainText(), c.expected);
        EXPECT_EQ(form().MemoDate->document()->firstBlock().blockFormat().alignment(),
                  Qt::AlignHCenter);
    }
}

TEST_F(MurphyWindow, AClickOnAnyMemoClosesTheWindowFilledAndCentred) {
    writeMurphy("legge\r\ntesto\r\n");
    for (QTextEdit* memo : {form().MemoDate, form().Memo1, form().Memo2}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        bool wasModal = false;
        QPoint centreWhileOpen;
        Shown shownWhileOpen;
        const bool closed = openAndClick(memo, [&] {
            wasModal = form().isVisible() && QApplication::activeModalWidget() == &form();
            centreWhileOpen = form().frameGeometry().center();
            shownWhileOpen = shown();
        });
        EXPECT_TRUE(closed);
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(form().isVisible());
        EXPECT_EQ(shownWhileOpen, Shown("legge", "testo"));
        const QPoint screenCentre = form().screen()->availableGeometry().center();
        // A leeway of 2 pixels allows for rounding when the window's size does not halve evenly.
        EXPECT_LE((centreWhileOpen - screenCentre).manhattanLength(), 2);
    }
}

TEST_F(MurphyWindow, EscLeavesTheWindowOpenAndTheCloseBoxClosesIt) {
    writeMurphy("legge\r\ntesto\r\n");
    bool openAfterEsc = false;
    const bool closed = runModal([this] { OpenMurphy(*program.MurphyForm()); },
                                 [&] {
                                     // Esc must not close the window; the close box, called
                                     // directly afterwards, ends the modal run.
                                     QTest::keyClick(&form(), Qt::Key_Escape);
                                     openAfterEsc = form().isVisible();
                                     form().close(); // the close box
                                 });
    EXPECT_TRUE(openAfterEsc);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form().isVisible());
}

TEST_F(MurphyWindow, EachOpeningShowsTheCurrentDateAndAFreshPick) {
    writeMurphy("a\r\nb\r\nc\r\nd\r\n");
    std::map<Shown, int> seen;
    for (int day = 0; day < 12; ++day) {
        // Each opening falls on another day, with one more millisecond each time; the date must be
        // zero-padded, so day 0 shows "16" and day 11 shows "27".
        clock.current = QDateTime(QDate(2026, 12, 16).addDays(day), QTime(9, 0)).addMSecs(day);
        QString dateWhileOpen;
        ASSERT_TRUE(openAndClick(form().Memo2, [&] {
            dateWhileOpen = form().MemoDate->toPlainText();
            ++seen[shown()];
        }));
        EXPECT_EQ(dateWhileOpen,
                  QStringLiteral("%1  dic  2026").arg(16 + day, 2, 10, QLatin1Char('0')))
            << day;
    }
    // A four-line file gives two possible pairs, and both must turn up across the twelve openings.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(MurphyWindow, MenuItemOpensTheWindowModally) {
    writeMurphy("legge\r\ntesto\r\n");
    bool wasModal = false;
    const bool closed = runModal([this] { program.QelTimer()->MurphyMenu->trigger(); },
                                 [&] {
                                     wasModal = QApplication::activeModalWidget() == &form();
                                     QTest::mouseClick(form().Memo1->viewport(), Qt::LeftButton);
                                 });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(shown(), Shown("legge", "testo"));
    EXPECT_TRUE(errorBoxes().isEmpty());
}

TEST_F(MurphyWindow, ReadErrorGoesToTheErrorBoxAndTheWindowOpensAgainAfterwards) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString box;
    };
    // A dangling link must give "File not found." and a folder in the file's place "File access
    // denied."
    const std::vector<Case> cases = {
        {"a link whose file is gone",
         [&] { ASSERT_TRUE(QFile::link(dataDir.filePath("spostato.dat"), murphyPath())); },
         "File not found."},
        {"a folder in place of the file",
         [&] { ASSERT_TRUE(QDir(dataDir.path()).mkdir(MurphyFileName)); }, "File access denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.calls.clear();
        c.prepare();

        // Called directly, the open throws; through the menu, the same error must become one error
        // box and leave no modal widget open.
        EXPECT_THROW(OpenMurphy(*program.MurphyForm()), platform::InOutError);
        EXPECT_FALSE(form().isVisible());

        bool appeared = false;
        runModal([this] { program.QelTimer()->MurphyMenu->trigger(); },
                 [&] { appeared = form().isVisible(); });
        EXPECT_FALSE(appeared);
        EXPECT_EQ(errorBoxes(), QStringList({c.box}));
        EXPECT_FALSE(form().isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // Both clean-up calls run in every case; the one that does not apply simply fails, and its
        // result is ignored.
        QFile::remove(murphyPath());
        QDir(dataDir.path()).rmdir(MurphyFileName);
        writeMurphy("legge\r\ntesto\r\n");
        Shown shownWhileOpen;
        // Once the file is valid again, the window opens and fills as usual.
        EXPECT_TRUE(openAndClick(form().Memo1, [&] { shownWhileOpen = shown(); }));
        EXPECT_EQ(shownWhileOpen, Shown("legge", "testo"));
        EXPECT_FALSE(form().isVisible());
        QFile::remove(murphyPath());
    }
}

TEST_F(MurphyWindow, AMemoGivenTheFocusPassesItToTheWindow) {
    writeMurphy("legge\r\ntesto\r\n");
    for (QTextEdit* memo : {form().MemoDate, form().Memo1, form().Memo2}) {
        SCOPED_TRACE(memo->objectName().toStdString());
        bool memoKeptFocus = true;
        QWidget* focused = nullptr;
        ASSERT_TRUE(openAndClick(memo, [&] {
            // The form is made the active window first, since Qt gives focus only to widgets in
            // the active window; the memo must then pass the focus to the form itself.
            QApplication::setActiveWindow(&form());
            memo->setFocus(Qt::TabFocusReason);
            memoKeptFocus = memo->hasFocus();
            focused = QApplication::focusWidget();
        }));
        EXPECT_FALSE(memoKeptFocus);
        EXPECT_EQ(focused, &form());
    }
}

} // namespace
