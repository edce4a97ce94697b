#include "core/SettingsStore.h"
#include "gui/clock/ClockWindow.h"
#include "gui/clock/SecondTimer.h"
#include "gui/info/InfoWindow.h"
#include "gui/settings/SetupDialog.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

class Activation : public ProgramFixture {
protected:
    Activation() { clock.current = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 3)); }
    ~Activation() override {
        info().hide();
        window().hide();
    }

    TQelTimer& window() { return *program.QelTimer(); }
    TinfoForm& info() { return *program.infoForm(); }
    QCheckBox& minimizeBox() { return *program.Setup()->MinimizeCheckBox; }

    void storeMinimize(const QString& value) {
        WriteSetting(profile, "Quelbin.Ini", "minimize", "setup", value);
    }

    // The main window on screen and active, as at start.
    void showMain() {
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    // The info window in front, then the main window active again, as when the user clicks
    // into the main window while the info window is open.
    void comeBackFromTheInfoWindow() {
        info().ShowInfo();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&info()));
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    bool clockPictureShowing() { return info().Image1->isVisibleTo(info().Panel1); }
    bool cakePictureShowing() { return info().Image2->isVisibleTo(info().Panel1); }
};

TEST_F(Activation, TheFirstActivationShowsTheTimeAtOnceAndParksTheFocusOnInfo) {
    // The system's own separators are back, as after a change of the regional settings.
    QEvent localeChange(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&window(), &localeChange);
    ASSERT_EQ(formats.current().timeSeparator, QLatin1Char(':'));
    ASSERT_FALSE(window().Timer1->isEnabled());

    showMain();

    EXPECT_EQ(window().TimeTime->text(), "09.05.03");
    EXPECT_EQ(QApplication::focusWidget(), window().InfoButton);
    EXPECT_FALSE(info().isVisible());
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_FALSE(minimizeBox().isChecked());
}

TEST_F(Activation, ComingBackFromAnotherWindowRefreshesTheClockAndMovesTheFocus) {
    showMain();
    window().TimeField->setFocus();
    clock.current = clock.current.addSecs(100);

    comeBackFromTheInfoWindow();

    EXPECT_EQ(window().TimeTime->text(), "09.06.43");
    EXPECT_EQ(QApplication::focusWidget(), window().InfoButton);
}

TEST_F(Activation, GoingBackToTheMainWindowHidesTheInfoWindowWithItsFirstPicture) {
    showMain();
    window().InfoButton->click();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info()));
    info().hiddenLabelClick();
    ASSERT_TRUE(cakePictureShowing());

    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    EXPECT_FALSE(info().isVisible());
    EXPECT_TRUE(clockPictureShowing());
    EXPECT_FALSE(cakePictureShowing());
    info().ShowInfo();
    EXPECT_TRUE(clockPictureShowing());
}

TEST_F(Activation, TheMinimizeSettingIsReadAtEveryActivation) {
    struct Case {
        std::optional<QString> stored; // nothing: the key is missing
        bool minimises;
    };
    const Case cases[] = {
        {std::nullopt, false}, {"True", true},   {"False", false}, {"TRUE", true},
        {"", false},           {"true", true},   {"1", false},     {"tRuE", true},
        {"yes", false},        {" True", false}, {"Truee", false},
    };
    showMain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? ("minimize=" + c.stored->toStdString()) : "no minimize key");
        if (c.stored)
            storeMinimize(*c.stored);
        minimizeBox().setChecked(false);
        desktop.calls.clear();

        comeBackFromTheInfoWindow();

        EXPECT_EQ(desktop.whats(), c.minimises ? QStringList{"minimize"} : QStringList{});
        EXPECT_EQ(minimizeBox().isChecked(), c.minimises);
    }
}

TEST_F(Activation, StartingWithMinimizeOnMinimisesAtTheFirstActivation) {
    storeMinimize("True");
    showMain();
    EXPECT_EQ(desktop.whats(), QStringList{"minimize"});
    EXPECT_TRUE(minimizeBox().isChecked());
}

// The program's active window does not change when the user comes back from another
// application or restores the program from the task bar, so nothing runs: the program would
// otherwise minimise itself again as soon as it is restored.
TEST_F(Activation, ComingBackFromOutsideTheProgramIsNoActivation) {
    storeMinimize("True");
    showMain();
    ASSERT_EQ(desktop.whats(), QStringList{"minimize"});
    window().TimeField->setFocus();
    clock.current = clock.current.addSecs(100);

    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&window());

    EXPECT_EQ(desktop.whats(), QStringList{"minimize"});
    EXPECT_EQ(window().TimeTime->text(), "09.05.03");
    EXPECT_EQ(QApplication::focusWidget(), window().TimeField);

    // Another window of the program in between makes it an activation again.
    comeBackFromTheInfoWindow();
    EXPECT_EQ(desktop.whats(), QStringList({"minimize", "minimize"}));
    EXPECT_EQ(window().TimeTime->text(), "09.06.43");
}

// The window manager gives a restored window the focus, sometimes after another window of the
// program on the way; neither is the user coming back from that window.
TEST_F(Activation, ARestoreFromTheTaskBarIsNoReturn) {
    struct Case {
        const char* order;
        bool infoTakesOverBeforeTheMinimise;
    };
    const Case cases[] = {{"another window active, then minimised", true},
                          {"minimised, then another window active on the way", false}};
    storeMinimize("True");
    showMain();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        desktop.calls.clear();
        if (c.infoTakesOverBeforeTheMinimise) {
            info().ShowInfo();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&info()));
            window().showMinimized();
        } else {
            window().showMinimized();
            info().ShowInfo();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&info()));
        }
        info().hide();

        window().showNormal();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

        EXPECT_EQ(desktop.whats(), QStringList{});
        // The next real return acts again.
        comeBackFromTheInfoWindow();
        EXPECT_EQ(desktop.whats(), QStringList{"minimize"});
    }
}

// A second start brings the program forward; the main window taking the activation from
// another window of the program is the program's doing, not the user's return.
TEST_F(Activation, BringingTheProgramForwardIsNoReturn) {
    storeMinimize("True");
    showMain();
    info().ShowInfo();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info()));
    desktop.calls.clear();

    window().BringForward();
    window().activateWindow(); // as the real desktop services do
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    EXPECT_EQ(desktop.whats(), QStringList{"forward"});
    EXPECT_TRUE(info().isVisible());
}

// The alarm brings the program back before it rings; the window it restores taking the
// activation from the info window is no return either.
TEST_F(Activation, TheAlarmBringingTheProgramBackIsNoReturn) {
    storeMinimize("True");
    showMain();
    window().StartClock();
    window().TimeField->setText("09.06");
    clock.current = QDateTime(QDate(2026, 12, 16), QTime(9, 5, 59));
    window().Timer1Timer();
    info().ShowInfo();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info()));
    desktop.calls.clear();
    desktop.whileModal = [this] {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    };

    clock.current = clock.current.addSecs(1);
    window().Timer1Timer();

    ASSERT_TRUE(desktop.textsOf("dialog").contains("E' Ora !!!"));
    EXPECT_FALSE(desktop.whats().contains("minimize"));
}

} // namespace
