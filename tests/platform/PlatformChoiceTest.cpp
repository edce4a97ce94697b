/*
 * Checks how the Qt platform plugin is picked at start-up: ChoosePlatform is a pure function of a
 * SessionEnvironment, and ApplyPlatformChoice writes its result into QT_QPA_PLATFORM. The second
 * test changes real environment variables, which SavedEnvironmentVariable restores when the test
 * ends.
 */
#include "platform/PlatformChoice.h"

#include "support/SavedEnvironmentVariable.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::ChoosePlatform;
using platform::SessionEnvironment;

// From the rows, the four fields are the user's platform, the Wayland display, the X11 display and
// whether -platform was given; only an empty user platform, both displays and no argument give
// "xcb", and every other row gives nullopt.
TEST(PlatformChoiceTest, StartsOnXWaylandOnlyWhereTheUserChoseNothingAndXWaylandIsThere) {
    struct Row {
        const char* what;
        SessionEnvironment session;
        std::optional<QByteArray> expected;
    };
    const Row rows[] = {
        {"Wayland with XWayland", {"", "wayland-0", ":0", false}, QByteArray("xcb")},
        {"X11 session", {"", "", ":0", false}, std::nullopt},
        {"Wayland without XWayland", {"", "wayland-0", "", false}, std::nullopt},
        {"no display at all", {"", "", "", false}, std::nullopt},
        {"the user chose Wayland", {"wayland", "wayland-0", ":0", false}, std::nullopt},
        {"the user chose offscreen", {"offscreen", "wayland-0", ":0", false}, std::nullopt},
        {"the user chose xcb", {"xcb", "wayland-0", ":0", false}, std::nullopt},
        {"-platform on the command line", {"", "wayland-0", ":0", true}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ChoosePlatform(row.session), row.expected);
    }
}

// An empty QT_QPA_PLATFORM counts as unset and gets "xcb", while a non-empty one is kept; with
// -platform the variable stays unset, which qgetenv reads as empty.
TEST(PlatformChoiceTest, TheChoiceReachesTheEnvironmentAndLeavesTheUsersAlone) {
    SavedEnvironmentVariable qtPlatform("QT_QPA_PLATFORM");
    SavedEnvironmentVariable wayland("WAYLAND_DISPLAY");
    SavedEnvironmentVariable x11("DISPLAY");
    struct Row {
        const char* what;
        const char* before; // nullptr: unset
        bool platformArgument;
        QByteArray after;
    };
    const Row rows[] = {
        {"unset", nullptr, false, "xcb"},
        {"set but empty", "", false, "xcb"},
        {"the user's own", "wayland", false, "wayland"},
        {"unset, chosen on the command line", nullptr, true, ""},
    };
    // Both displays are set once for every row, so only QT_QPA_PLATFORM and the argument vary.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    qputenv("DISPLAY", ":0");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.before)
            qputenv("QT_QPA_PLATFORM", row.before);
        else
            qunsetenv("QT_QPA_PLATFORM");
        platform::ApplyPlatformChoice(row.platformArgument);
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), row.after);
    }
}

} // namespace
