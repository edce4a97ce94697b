/*
 * Checks, case by case, when ReturnWatch reports an activation as a return from another window of
 * the same program. Each case builds a fresh watch, replays its steps in order, then makes one
 * more activatedByReturn call and compares that call's answer with the table. Activated also
 * appears among the steps, so earlier activations are remembered and decide what later ones
 * report.
 */
#include "gui/clock/ReturnWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Step = std::function<void(ReturnWatch&)>;

const Step LostToOwnWindow = [](ReturnWatch& w) { w.lostActivation(true, false); };
// The second true marks the loss to the program's own window as one made while heading for the
// task bar; the table expects the next activation after it not to count.
const Step LostToOwnWindowOnTheWayToTheTaskBar = [](ReturnWatch& w) {
    w.lostActivation(true, true);
};
const Step LostToAnotherApplication = [](ReturnWatch& w) { w.lostActivation(false, false); };
const Step MinimisedOrRestored = [](ReturnWatch& w) { w.minimisedOrRestored(); };
const Step ProgramLostFocus = [](ReturnWatch& w) { w.programLostFocus(); };
const Step BroughtForward = [](ReturnWatch& w) { w.broughtForward(); };
const Step Activated = [](ReturnWatch& w) { w.activatedByReturn(); };

TEST(ReturnWatch, OnlyARealReturnFromAnotherWindowOfTheProgramCounts) {
    struct Case {
        const char* story;
        std::vector<Step> before;
        bool byReturn;
    };
    const std::vector<Case> cases = {
        {"the first activation, as the program starts", {}, true},
        {"an editor or dialog of the program closed", {Activated, LostToOwnWindow}, true},
        {"every return counts", {Activated, LostToOwnWindow, Activated, LostToOwnWindow}, true},
        {"activated twice with no window in between", {Activated}, false},
        {"back from another application", {Activated, LostToAnotherApplication}, false},
        {"another window of the program, then another application",
         {Activated, LostToOwnWindow, ProgramLostFocus},
         false},
        {"restored from the task bar after the window manager focused another window of the "
         "program on the way",
         {Activated, LostToOwnWindowOnTheWayToTheTaskBar},
         false},
        {"restored from the task bar", {Activated, LostToOwnWindow, MinimisedOrRestored}, false},
        {"brought forward by a second start or the alarm",
         {Activated, LostToOwnWindow, BroughtForward},
         false},
        {"another window of the program after a bring-forward",
         {Activated, BroughtForward, LostToOwnWindow},
         true},
    };
    // A new watch per case keeps one story's remembered state out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        ReturnWatch watch;
        for (const Step& step : c.before)
            step(watch);
        // The checked call is itself an activation, the last step of the story; its answer is what
        // the table fixes.
        EXPECT_EQ(watch.activatedByReturn(), c.byReturn);
    }
}

} // namespace
