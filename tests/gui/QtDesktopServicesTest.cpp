#include "desktop/QtDesktopServices.h"

#include "core/SettingsStore.h"
#include "gui/clock/ClockWindow.h"
#include "gui/info/InfoWindow.h"
#include "platform/TonePlayer.h"
#include "support/ModalRun.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QDialog>
#include <QTest>

#include <optional>

namespace {

// A sound device that is there or not.
class FakeTone final : public platform::TonePlayer {
public:
    explicit FakeTone(bool deviceOpens) : deviceOpens_(deviceOpens) {}
    bool playTone() noexcept override {
        ++tries;
        return deviceOpens_;
    }
    int tries = 0;

private:
    bool deviceOpens_;
};

TEST(QtDesktopServicesBeep, PlaysAToneAndRingsTheBellOnlyWhenNoDeviceTakesIt) {
    struct Case {
        const char* name;
        bool deviceOpens;
        int bells;
    };
    const Case cases[] = {{"a sound device", true, 0}, {"no sound device", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tone = std::make_unique<FakeTone>(c.deviceOpens);
        FakeTone& tries = *tone;
        int bells = 0;
        platform::QtDesktopServices desktop(std::move(tone), [&bells] { ++bells; });

        desktop.beep();

        EXPECT_EQ(tries.tries, 1);
        EXPECT_EQ(bells, c.bells);
    }
}

// Enter in a question box presses its default button: where that is No (the question that
// Esc opens in the events window), Esc then Enter deletes nothing.
TEST(QtDesktopServicesDialog, EnterAnswersWithTheDefaultButton) {
    for (const auto defaultButton : {platform::DialogButton::No, platform::DialogButton::Yes}) {
        SCOPED_TRACE(defaultButton == platform::DialogButton::No ? "No" : "Yes");
        platform::QtDesktopServices desktop(std::make_unique<FakeTone>(true), [] {});
        std::optional<platform::DialogButton> answer;
        const bool closed = RunModal(
            [&] {
                answer = desktop.messageDialog(
                    platform::DialogKind::Warning,
                    QStringLiteral("Vuoi cancellare questo evento ?"),
                    {platform::DialogButton::Yes, platform::DialogButton::No}, defaultButton);
            },
            [] {
                QWidget* box = QApplication::activeModalWidget();
                ASSERT_NE(box, nullptr);
                QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(focused, Qt::Key_Return);
            },
            [] {
                if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    box->done(QDialog::Rejected);
            });
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer, defaultButton);
    }
}

// The program's windows with the real desktop services for restoring; everything else the
// program asks of the desktop goes to the fake, which records a minimise.
class Restore : public ProgramFixture {
protected:
    Restore() : qtDesktop(std::make_unique<FakeTone>(true), [] {}) {
        qtDesktop.setMainWindow(&window());
    }
    ~Restore() override {
        info().hide();
        window().hide();
    }

    TQelTimer& window() { return *program.QelTimer(); }
    TinfoForm& info() { return *program.infoForm(); }

    void showMain() {
        window().show();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    platform::QtDesktopServices qtDesktop;
};

// The alarm restores the program before it rings. A program on screen is left alone: taking
// the activation would run the main window's activation handler, which hides the info window
// and, with the setting minimize on, sends the program to the task bar.
TEST_F(Restore, AProgramOnScreenKeepsItsWindowsAsTheyAre) {
    for (const char* minimize : {"False", "True"}) {
        SCOPED_TRACE(std::string("minimize=") + minimize);
        WriteSetting(profile, "Quelbin.Ini", "minimize", "setup", minimize);
        showMain();
        info().ShowInfo();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&info()));
        desktop.calls.clear();

        qtDesktop.restoreApplication();
        QTest::qWait(50);

        EXPECT_TRUE(info().isVisible());
        EXPECT_EQ(QApplication::activeWindow(), &info());
        EXPECT_FALSE(window().isMinimized());
        EXPECT_EQ(desktop.whats(), QStringList{});
        info().hide();
    }
}

TEST_F(Restore, AMinimisedProgramComesBackWithItsMainWindowActive) {
    showMain();
    window().showMinimized();
    ASSERT_TRUE(window().isMinimized());

    qtDesktop.restoreApplication();

    EXPECT_FALSE(window().isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
}

} // namespace
