/*
 * Tests for the info window TinfoForm, reached through the program that ProgramFixture builds.
 * They check its fixed size and flags, where its controls sit and how they look, and that its
 * pictures are drawn only at the first showing. They check that ShowInfo shows it active, rewrites
 * the first two memo lines and disables the memo. A left click at the hidden label, sent through
 * the window so that a disabled memo cannot swallow it, swaps the clock picture for the cake. The
 * tests also cover the keyboard path through the window and the main window's two ways of opening
 * it.
 */
#include "gui/info/InfoWindow.h"
#include "core/EventFile.h"
#include "desktop/WindowLook.h"
#include "gui/clock/ClockWindow.h"
#include "gui/info/ClickArea.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// The nine memo lines as the form creates them. ShowInfo fills only the first two, which start
// empty.
const QStringList LinesAsCreated = {
    "",
    "",
    "Realizzato dal Quelbin Team",
    "Data : 30/08/97",
    "Se usi questo programma spedisci ",
    "una mail con il tuo nome a:",
    "quelbin@example.org",
    "L'autore non si assume responsabilita' ",
    "per l'utilizzo del programma.",
};

class InfoWindow : public ProgramFixture {
protected:
    // Runs before the base fixture's destructor, so the info window and main window a test showed
    // are hidden while the program still exists.
    ~InfoWindow() override {
        form().hide();
        program.QelTimer()->hide();
    }

    TinfoForm& form() { return *program.infoForm(); }

    // Splitting on newlines keeps the empty leading lines, so a full memo gives nine entries.
    QStringList memoLines() { return form().Memo1->toPlainText().split(QLatin1Char('\n')); }

    QStringList linesAfterShowInfo() {
        QStringList lines = LinesAsCreated;
        lines[0] = "Quelbin 2.37.0";
        lines[1] = "Autore : " + MakerText();
        return lines;
    }

    void showAndWaitActive() {
        form().ShowInfo();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    // As the user opens it: the main window active, then its Info button. The offscreen
    // platform keeps a hidden window active, so a window shown again would not be activated
    // anew without another window active in between.
    void openFromTheMainWindow() {
        TQelTimer& main = *program.QelTimer();
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        main.InfoButton->click();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }

    // A click at a place of the window, delivered as the window system delivers it: the
    // window itself picks the widget under the pointer.
    void clickWindowAt(QPoint place) {
        // place is in the form's coordinates, the same ones hiddenLabel's geometry uses, since
        // childAt on the form finds the label there.
        QTest::mouseClick(form().windowHandle(), Qt::LeftButton, {}, place);
    }

    QPoint hiddenLabelCentre() { return form().hiddenLabel->geometry().center(); }

    // isVisibleTo asks only whether the picture is shown within the panel, so these still work
    // after the form itself is hidden.
    bool clockShowing() { return form().Image1->isVisibleTo(form().Panel1); }
    bool cakeShowing() { return form().Image2->isVisibleTo(form().Panel1); }
};

TEST_F(InfoWindow, IsAFixedHiddenWindowWithATitleBarAndNoButtons) {
    EXPECT_EQ(form().objectName(), "infoForm");
    EXPECT_EQ(form().windowTitle(), "infoForm");
    EXPECT_EQ(form().size(), QSize(260, 348));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(form().minimumSize(), form().maximumSize());
    const Qt::WindowFlags flags = form().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    // Without the system menu hint the title bar carries no window buttons.
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(clockShowing());
    EXPECT_TRUE(cakeShowing());
}

TEST_F(InfoWindow, ControlsHaveTheirSizesAndPlaces) {
    struct Control {
        QWidget* widget;
        const char* name;
        QSize size;
    };
    const std::vector<Control> controls = {
        {form().Panel1, "Panel1", {254, 203}}, {form().Image1, "Image1", {245, 193}},
        {form().Image2, "Image2", {204, 194}}, {form().BitBtn1, "BitBtn1", {63, 135}},
        {form().Memo1, "Memo1", {188, 134}},   {form().hiddenLabel, "hiddenLabel", {46, 23}},
    };
    // Both corners of each control, mapped into the form's coordinates, must lie inside the form.
    const QRect client = form().rect();
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.widget, nullptr);
        EXPECT_EQ(c.widget->objectName(), c.name);
        EXPECT_EQ(c.widget->size(), c.size);
        EXPECT_TRUE(client.contains(c.widget->mapTo(&form(), c.widget->rect().topLeft())));
        EXPECT_TRUE(client.contains(c.widget->mapTo(&form(), c.widget->rect().bottomRight())));
    }
    const QRect panel = form().Panel1->geometry();
    const QRect close = form().BitBtn1->geometry();
    const QRect memo = form().Memo1->geometry();
    // The panel on top, the button below it on the left, the memo beside it on the right.
    EXPECT_LT(panel.top(), 8);
    EXPECT_GT(close.top(), panel.bottom());
    EXPECT_GT(memo.top(), panel.bottom());
    EXPECT_LT(close.left(), 8);
    EXPECT_GT(memo.left(), close.right());
    // Close button and memo reach within 8 pixels of the window's bottom, and the memo within 8 of
    // its right edge.
    EXPECT_LT(client.bottom() - close.bottom(), 8);
    EXPECT_LT(client.right() - memo.right(), 8);
    EXPECT_LT(client.bottom() - memo.bottom(), 8);

    // Both pictures inside the panel; the cake centred left to right.
    for (QLabel* image : {form().Image1, form().Image2}) {
        SCOPED_TRACE(image->objectName().toStdString());
        EXPECT_EQ(image->parentWidget(), form().Panel1);
        EXPECT_TRUE(form().Panel1->rect().contains(image->geometry()));
    }
    const QRect cake = form().Image2->geometry();
    // Left gap against right gap, within one pixel. For a 254 wide panel and a 204 wide cake at
    // left 25, right is 228, and 254 - 228 - 1 gives 25.
    EXPECT_LE(std::abs(cake.left() - (panel.width() - cake.right() - 1)), 1);

    // The click area lies within the memo, near its upper right corner.
    const QRect label = form().hiddenLabel->geometry();
    EXPECT_TRUE(memo.contains(label));
    // The label's right and top edges lie within 12 pixels of the memo's.
    EXPECT_LT(memo.right() - label.right(), 12);
    EXPECT_LT(label.top() - memo.top(), 12);
}

TEST_F(InfoWindow, PanelCaptionLiesHiddenBehindEitherPicture) {
    EXPECT_EQ(form().Panel1->text(), "Panel1");
    EXPECT_EQ(form().Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_NE(form().Panel1->frameShape(), QFrame::NoFrame);
    const QPoint middle = form().Panel1->rect().center();
    // Both pictures showing: the clock lies above the cake.
    EXPECT_EQ(form().Panel1->childAt(middle), form().Image1);
    form().Image1->hide();
    EXPECT_EQ(form().Panel1->childAt(middle), form().Image2);
}

// A start-up draws nothing for a window the user may never open.
TEST_F(InfoWindow, ThePicturesAreDrawnAtTheFirstShowingOnly) {
    EXPECT_TRUE(form().Image1->pixmap().isNull());
    EXPECT_TRUE(form().Image2->pixmap().isNull());
    EXPECT_TRUE(form().BitBtn1->icon().isNull());
    form().show();
    // An equal cache key after hiding and showing again means the pixmap was not drawn a second
    // time.
    const qint64 clockKey = form().Image1->pixmap().cacheKey();
    EXPECT_FALSE(form().Image1->pixmap().isNull());
    form().hide();
    form().show();
    EXPECT_EQ(form().Image1->pixmap().cacheKey(), clockKey);
}

TEST_F(InfoWindow, ThePicturesHaveTheirSizesAndTheClockIsCutOffNotScaled) {
    form().show();
    const QPixmap clockPicture = form().Image1->pixmap();
    const QPixmap cakePicture = form().Image2->pixmap();
    // The clock pixmap is larger than its 245 by 193 label. The label's grab equals the pixmap's
    // top left corner, so the picture is cut off, not scaled.
    EXPECT_EQ(clockPicture.size(), QSize(252, 194));
    EXPECT_EQ(cakePicture.size(), QSize(204, 194));
    const auto asRgb = [](const QPixmap& picture) {
        // Both sides are brought to one format so the comparison does not fail on pixel format or
        // alpha alone.
        return picture.toImage().convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(asRgb(form().Image1->grab()), asRgb(clockPicture).copy(0, 0, 245, 193));
    EXPECT_EQ(asRgb(form().Image2->grab()), asRgb(cakePicture));
}

TEST_F(InfoWindow, CloseButtonAndMemoHaveTheirLook) {
    form().show();
    QToolButton& close = *form().BitBtn1;
    EXPECT_EQ(close.text(), "&Close");
    EXPECT_EQ(close.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(close.icon().isNull());
    EXPECT_EQ(close.palette().color(QPalette::ButtonText), QColor(Qt::blue));

    QPlainTextEdit& memo = *form().Memo1;
    EXPECT_TRUE(memo.isReadOnly());
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
    // Red, as dark as it must be to read on the window's colour.
    const QColor notice = memo.palette().color(QPalette::Text);
    // A hue of 0 is red; on failure the colour's name is printed.
    EXPECT_EQ(notice.hslHue(), 0) << notice.name().toStdString();
    EXPECT_GE(platform::ContrastRatio(notice, memo.palette().color(QPalette::Base)),
              platform::ReadableContrast);
    // The memo's background matches the window's. An inactive highlight equal to the active one
    // keeps a selection looking the same when the window loses activation.
    EXPECT_EQ(memo.palette().color(QPalette::Base), form().palette().color(QPalette::Window));
    EXPECT_EQ(memo.palette().color(QPalette::Inactive, QPalette::Highlight),
              memo.palette().color(QPalette::Active, QPalette::Highlight));

    struct Type {
        QWidget* widget;
        int pixelSize;
    };
    for (const Type& t : {Type{&close, 21}, Type{&memo, 11}}) {
        SCOPED_TRACE(t.widget->objectName().toStdString());
        EXPECT_EQ(t.widget->font().family(), "Times New Roman");
        EXPECT_TRUE(t.widget->font().italic());
        EXPECT_EQ(t.widget->font().pixelSize(), t.pixelSize);
    }
}

TEST_F(InfoWindow, TheMemoComesFirstInTheTabOrderAndTheCloseButtonSecond) {
    QList<QWidget*> chain;
    QWidget* widget = &form();
    // Walks the focus chain from the form round to itself, keeping only widgets that accept Tab
    // focus.
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            chain << widget;
        widget = widget->nextInFocusChain();
    } while (widget != &form());
    EXPECT_EQ(chain, QList<QWidget*>({form().Memo1, form().BitBtn1}));
}

TEST_F(InfoWindow, MemoHoldsTheNineLinesAsCreatedWhenTheWindowFirstShows) {
    form().show();
    EXPECT_EQ(memoLines(), LinesAsCreated);
}

TEST_F(InfoWindow, ShowInfoShowsTheWindowActiveWithTheReleaseAndTheMaker) {
    showAndWaitActive();
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &form());
    // ShowInfo disables the memo, yet the hidden label still takes clicks, as a later test shows.
    EXPECT_FALSE(form().Memo1->isEnabled());
    ASSERT_EQ(MakerText().size(), 12);
    EXPECT_EQ(memoLines(), linesAfterShowInfo());
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(InfoWindow, ShowingAgainWritesTheSameTwoLinesAndAddsNone) {
    form().ShowInfo();
    form().BitBtn1Click();
    form().ShowInfo();
    form().ShowInfo(); // while shown
    // Nine blocks after three ShowInfo calls: the two lines are rewritten in place, never
    // appended.
    EXPECT_EQ(form().Memo1->document()->blockCount(), 9);
    EXPECT_EQ(memoLines(), linesAfterShowInfo());
}

TEST_F(InfoWindow, AClickWhereTheHiddenLabelLiesShowsTheCakeThoughTheMemoIsDisabled) {
    showAndWaitActive();
    ASSERT_FALSE(form().Memo1->isEnabled());
    const QPoint place = hiddenLabelCentre();
    // The label lies above the memo in stacking order, so the window system delivers the click to
    // it.
    EXPECT_EQ(form().childAt(place), form().hiddenLabel);

    clickWindowAt(place);
    EXPECT_FALSE(clockShowing());
    EXPECT_TRUE(cakeShowing());

    // A second click does not switch back to the clock.
    clickWindowAt(place);
    EXPECT_FALSE(clockShowing());
    EXPECT_TRUE(cakeShowing());
    EXPECT_TRUE(form().isVisible());

    // Closing keeps the cake until the main window puts the window away.
    form().BitBtn1->click();
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(cakeShowing());
    EXPECT_FALSE(clockShowing());
}

TEST_F(InfoWindow, ClicksElsewhereOnTheMemoOrAPressDraggedOffTheLabelChangeNothing) {
    showAndWaitActive();
    const QRect memo = form().Memo1->geometry();
    clickWindowAt(QPoint(memo.left() + 10, memo.bottom() - 10));
    clickWindowAt(QPoint(memo.left() + 10, form().hiddenLabel->geometry().center().y()));
    // A press on the label released elsewhere and a right click there must both leave the clock in
    // place.
    QTest::mousePress(form().windowHandle(), Qt::LeftButton, {}, hiddenLabelCentre());
    QTest::mouseRelease(form().windowHandle(), Qt::LeftButton, {},
                        QPoint(memo.left() + 10, memo.bottom() - 10));
    QTest::mouseClick(form().windowHandle(), Qt::RightButton, {}, hiddenLabelCentre());
    EXPECT_TRUE(clockShowing());
    EXPECT_TRUE(form().isVisible());
}

TEST_F(InfoWindow, TheHiddenLabelDrawsNothing) {
    showAndWaitActive();
    const QRect place = form().hiddenLabel->geometry();
    const QImage withLabel = form().grab(place).toImage();
    form().hiddenLabel->hide();
    const QImage withoutLabel = form().grab(place).toImage();
    // Grabbing the same rectangle with and without the label gives equal images only if the label
    // paints nothing.
    EXPECT_EQ(withLabel, withoutLabel);
}

TEST_F(InfoWindow, TabReachesOnlyTheCloseButtonWhichEnterOrSpaceClicks) {
    const std::vector<std::pair<const char*, Qt::Key>> keys = {
        {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"space", Qt::Key_Space}};
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        // The window is reopened each round, because the key press hides it.
        openFromTheMainWindow();
        // All three Tabs land on the close button: the memo refuses the focus, and the button is
        // the only stop.
        for (int press = 0; press < 3; ++press) {
            QTest::keyClick(form().windowHandle(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), form().BitBtn1);
        }
        QTest::keyClick(form().windowHandle(), key);
        EXPECT_FALSE(form().isVisible());
    }
}

TEST_F(InfoWindow, TheMemoGivenTheFocusPassesItToTheWindow) {
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    // The memo is still enabled here, and the focus goes to the form anyway.
    ASSERT_TRUE(form().Memo1->isEnabled()); // as created, before the first ShowInfo
    form().Memo1->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(form().Memo1->hasFocus());
    EXPECT_EQ(form().focusWidget(), &form());
}

TEST_F(InfoWindow, TheMainWindowsInfoButtonAndMenuItemBothShowIt) {
    TQelTimer& main = *program.QelTimer();
    const std::vector<std::pair<const char*, std::function<void()>>> openers = {
        {"InfoButton", [&] { main.InfoButton->click(); }},
        {"Info1", [&] { main.Info1->trigger(); }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        form().hide();
        // Hiding and re-enabling each round makes each opener show the window and disable the memo
        // on its own.
        form().Memo1->setEnabled(true);
        open();
        EXPECT_TRUE(form().isVisible());
        EXPECT_FALSE(form().Memo1->isEnabled());
        EXPECT_EQ(memoLines(), linesAfterShowInfo());
    }
    EXPECT_TRUE(desktop.calls.empty());
}

} // namespace
