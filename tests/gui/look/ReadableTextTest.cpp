/*
 * Checks that every text the user reads in the program's windows reaches a minimum contrast
 * against its background, under a light and a dark palette and when the palette changes while the
 * windows are open. RolesOf picks the palette roles a widget's text is drawn in and on.
 * makeProgram builds and shows the windows under whatever application palette is in force, and
 * expectEveryTextReadable then walks their children and measures the contrast. The contrast and
 * colour-shifting functions are also tested on their own, as are the running clock's disabled
 * colours and the event buttons' design hues.
 */
#include "desktop/WindowLook.h"
#include "gui/look/LookSupport.h"
#include "support/FakeServices.h"
#include "support/QtPrinters.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::ContrastRatio;
using platform::ReadableContrast;
using platform::ReadableOn;

// The roles a widget's text is drawn in and on, as the styles draw them.
struct TextRoles {
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};

// Widgets of any other class, and labels without text such as picture labels, give no roles and
// are not measured.
std::optional<TextRoles> RolesOf(const QWidget* widget) {
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget) ||
        qobject_cast<const QGroupBox*>(widget))
        return TextRoles{QPalette::WindowText, QPalette::Window};
    if (qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget) ||
        qobject_cast<const QComboBox*>(widget))
        return TextRoles{QPalette::ButtonText, QPalette::Button};
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget))
        return TextRoles{QPalette::Text, QPalette::Base};
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
        return TextRoles{QPalette::WindowText, QPalette::Window};
    return std::nullopt;
}

// The palette is held as a function and built on each use, so the light palette is read from the
// style at the moment a test needs it.
struct PaletteCase {
    const char* name;
    std::function<QPalette()> palette;
};

const std::vector<PaletteCase> Palettes = {{"light", LightPalette}, {"dark", DarkPalette}};

// The program made under a given desktop palette.
class ReadableText : public ::testing::Test, public FakeServices {
protected:
    // Hides only when a program still exists; tests that reset the program hide its windows
    // themselves first.
    ~ReadableText() override {
        if (program)
            HideAll(windows);
    }

    // The palette must already be set when this runs, because the windows are built under it;
    // emplace replaces any previous program.
    void makeProgram() {
        program.emplace(services());
        program->create();
        windows = ShowTextWindows(*program);
    }

    // Every shown text of the windows, against its background: enabled ones in the active
    // and inactive groups, and the two fields the user reads while they are disabled (the
    // running clock, the info window's notice). Other disabled controls may look faint.
    void expectEveryTextReadable() {
        for (QWidget* window : windows) {
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                const std::optional<TextRoles> roles = RolesOf(widget);
                // Skips widgets that belong to another top-level window and widgets hidden within
                // their window.
                if (!roles || widget->window() != window || !widget->isVisibleTo(window))
                    continue;
                const bool readWhileDisabled =
                    widget == program->QelTimer()->TimeTime || widget == program->infoForm()->Memo1;
                if (!widget->isEnabled() && !readWhileDisabled)
                    continue;
                const QPalette palette = widget->palette();
                // Enabled text is measured in both the Active and Inactive groups, because a
                // window without focus draws in the Inactive group; the two read-while-disabled
                // fields are measured in the Disabled group.
                const QList<QPalette::ColorGroup> groups =
                    widget->isEnabled() ? QList{QPalette::Active, QPalette::Inactive}
                                        : QList{QPalette::Disabled};
                for (const QPalette::ColorGroup group : groups) {
                    const double ratio = ContrastRatio(palette.color(group, roles->text),
                                                       palette.color(group, roles->background));
                    EXPECT_GE(ratio, ReadableContrast)
                        << window->objectName().toStdString() << "/"
                        << widget->objectName().toStdString() << " ("
                        << widget->metaObject()->className() << "), group " << group;
                }
            }
        }
    }

    std::optional<Program> program;
    QList<QWidget*> windows;
};

// The WCAG ratio is (lighter luminance + 0.05) / (darker + 0.05), whatever the order of the
// arguments: black on white gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1. The two
// greys sit just below and just above 4.5.
TEST(ContrastRatio, MatchesTheFiguresOfTheWcagDefinition) {
    struct Case {
        QColor first, second;
        double ratio;
    };
    const std::vector<Case> cases = {
        {Qt::black, Qt::white, 21.0},        {Qt::white, Qt::black, 21.0},
        {QColor(0x777777), Qt::white, 4.48}, {QColor(0x767676), Qt::white, 4.54},
        {Qt::red, Qt::white, 4.0},           {QColor(0x808080), QColor(0x808080), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.name().toStdString() + " on " + c.second.name().toStdString());
        EXPECT_NEAR(ContrastRatio(c.first, c.second), c.ratio, 0.01);
    }
}

// Each case must come out readable, must keep its colour only when the case says so, and, when
// saturated, must keep its hue within 2 degrees.
TEST(ReadableOn, KeepsAReadableColourAndOtherwiseShiftsItsLightnessOnlyAsFarAsNeeded) {
    struct Case {
        QColor colour, background;
        bool kept;
    };
    const std::vector<Case> cases = {
        {QColor(0, 0, 128), QColor(0xefefef), true},    // navy on a light button
        {QColor(0, 128, 128), QColor(0xefefef), false}, // teal, 3.9:1 there
        {Qt::red, QColor(0xefefef), false},
        {QColor(0, 0, 128), QColor(0x424245), false}, // navy on a dark button
        {Qt::black, QColor(0x222020), false},
        {Qt::white, QColor(0x222020), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString() + " on " + c.background.name().toStdString());
        const QColor readable = ReadableOn(c.colour, c.background);
        EXPECT_GE(ContrastRatio(readable, c.background), ReadableContrast);
        EXPECT_EQ(readable == c.colour, c.kept);
        // Greys have no defined hue, so the hue check applies only to saturated colours.
        if (c.colour.hslSaturation() > 0) {
            EXPECT_NEAR(readable.hslHue(), c.colour.hslHue(), 2);
        }
        // As little as it takes: a step further back towards the colour is not readable.
        if (!c.kept) {
            // A 3% step back towards the original lightness must bring the ratio below the
            // threshold plus 0.3, which shows the shift did not go far past what was needed.
            const bool lighter = readable.lightnessF() > c.colour.lightnessF();
            const QColor nearer = lighter ? readable.darker(103) : readable.lighter(103);
            EXPECT_LT(ContrastRatio(nearer, c.background), ReadableContrast + 0.3);
        }
    }
}

// Each palette gets its own program; hiding and resetting it before the scope ends means the next
// program is built under the next palette.
TEST_F(ReadableText, EveryTextReachesTheContrastOfOrdinaryTextInALightAndADarkPalette) {
    for (const PaletteCase& p : Palettes) {
        SCOPED_TRACE(p.name);
        const ScopedApplicationPalette scheme(p.palette());
        makeProgram();
        expectEveryTextReadable();
        HideAll(windows);
        program.reset();
    }
}

// The desktop switches to a dark scheme while the program runs.
TEST_F(ReadableText, TheColoursFollowAPaletteThatChangesWhileTheWindowsAreOpen) {
    const ScopedApplicationPalette light(LightPalette());
    makeProgram();
    // The palette changes after the windows exist; processEvents delivers the resulting palette
    // change events before the measurement.
    QApplication::setPalette(DarkPalette());
    QCoreApplication::processEvents();
    expectEveryTextReadable();
    // The list follows the new Base colour, while the info memo takes the new Window colour as its
    // Base.
    EXPECT_EQ(program->Eventi()->ListaBoxNomi->palette().color(QPalette::Base),
              DarkPalette().color(QPalette::Base));
    EXPECT_EQ(program->infoForm()->Memo1->palette().color(QPalette::Base),
              DarkPalette().color(QPalette::Window));
}

TEST_F(ReadableText, TheRunningClockIsDrawnInTheNormalTextColourThoughItsFieldIsDisabled) {
    for (const PaletteCase& p : Palettes) {
        SCOPED_TRACE(p.name);
        const ScopedApplicationPalette scheme(p.palette());
        makeProgram();
        const QLineEdit& runningClock = *program->QelTimer()->TimeTime;
        EXPECT_FALSE(runningClock.isEnabled());
        // The clock's disabled text must equal the palette's active text, so the disabled field
        // does not look faint.
        EXPECT_EQ(runningClock.palette().color(QPalette::Disabled, QPalette::Text),
                  p.palette().color(QPalette::Active, QPalette::Text));
        HideAll(windows);
        program.reset();
    }
}

// The buttons' design colours stay recognisable where they read, and a disabled Modifica or
// Cancella takes the palette's disabled colour rather than its design colour.
TEST_F(ReadableText, EventButtonsKeepTheirDesignHuesAndLookDisabledWhenDisabled) {
    for (const PaletteCase& p : Palettes) {
        SCOPED_TRACE(p.name);
        const ScopedApplicationPalette scheme(p.palette());
        makeProgram();
        TEventi& eventi = *program->Eventi();
        struct Button {
            QPushButton* button;
            QColor design;
        };
        const std::vector<Button> buttons = {{eventi.Inserisci, QColor(0, 128, 128)},
                                             {eventi.Modifica, QColor(0, 0, 128)},
                                             {eventi.Cancella, QColor(255, 0, 0)}};
        for (const Button& b : buttons) {
            SCOPED_TRACE(b.button->objectName().toStdString());
            const QPalette palette = b.button->palette();
            const QColor active = palette.color(QPalette::Active, QPalette::ButtonText);
            // The active caption keeps the design hue exactly, though its lightness may have
            // shifted for contrast; the disabled caption equals the palette's disabled colour and
            // differs from the active one.
            EXPECT_EQ(active.hslHue(), b.design.hslHue()) << active.name().toStdString();
            EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText),
                      p.palette().color(QPalette::Disabled, QPalette::ButtonText));
            EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText), active);
        }
        // These two buttons start disabled, so their Disabled colours are the ones the user sees
        // first.
        EXPECT_FALSE(eventi.Modifica->isEnabled());
        EXPECT_FALSE(eventi.Cancella->isEnabled());
        HideAll(windows);
        program.reset();
    }
}

} // namespace
