#include "gui/StartupRoutine.h"

#include "core/AppState.h"
#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/ProgramSettings.h"
#include "core/ReminderCheck.h"
#include "gui/clock/ClockWindow.h"
#include "gui/murphy/MurphyWindow.h"
#include "gui/settings/SetupDialog.h"
#include "platform/Clock.h"
#include "platform/DateValue.h"
#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"
#include "platform/TextConversions.h"

StartupRoutine::StartupRoutine(AppState& state, TQelTimer& clock, TSetup& setup,
                               TMurphyForm& murphy)
    : state_(state), clock_(clock), setup_(setup), murphy_(murphy) {}

QString StartupRoutine::todayText() const {
    return TodayDateText(state_.services.clock, state_.services.formats.current());
}

void StartupRoutine::run() {
    const Options& options = state_.options;
    state_.inForce.takeDataDirectory(options);
    if (!ValidateEventFile(EventFilePath(state_.inForce.DataDir)))
        setup_.AskForDataDirectory(state_.inForce.ShowMessages, state_.inForce.DataDir);
    // Setting the box runs its click handler only when its state changes.
    setup_.ShowSortedOption(options.sorted());
    clock_.StartClock();
    state_.inForce.takeShowMessages(options);
    if (options.startMurphy()) {
        OpenMurphy(murphy_);
        setup_.ShowStartMurphyOn();
    }
    state_.inForce.takeDaysBefore(options);
    // This load drops nothing typed: up to here every window shown (the boxes, the setup
    // dialog, the Murphy window) is modal, so the events window, which only the menu opens,
    // cannot have been used; the list is empty, or holds what the setup dialog just loaded or
    // wrote.
    state_.events.load(EventFilePath(state_.inForce.DataDir));
    try {
        checkEventsAtStart();
    } catch (const platform::ConvertError&) {
        checkEventsAfterFailedStartCheck();
    }
}

void StartupRoutine::checkEventsAtStart() {
    const Options& options = state_.options;
    if (options.checkAtEveryStart()) {
        CheckEventsAtStart(state_);
        setup_.ShowCheckAtEveryStartOn();
        return;
    }
    const QDate today = state_.services.clock.today();
    const platform::DateValue lastDay = platform::StrToDate(
        options.lastCheckDay(), state_.services.formats.current(), today.year());
    const platform::DateValue todayValue =
        platform::EncodeDate(today.year(), today.month(), today.day());
    if (todayValue > lastDay) {
        CheckEventsAtStart(state_);
        options.setLastCheckDay(todayText());
    }
}

// No usable last-check date, or a date in the events that does not convert: check at every
// start from now on.
void StartupRoutine::checkEventsAfterFailedStartCheck() {
    setup_.ShowCheckAtEveryStartOn();
    CheckEventsAtStart(state_);
    state_.options.setLastCheckDay(todayText());
    state_.options.setCheckAtEveryStart(true);
}
