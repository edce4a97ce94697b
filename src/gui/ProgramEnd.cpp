#include "gui/ProgramEnd.h"

#include "core/AppState.h"
#include "core/DataFiles.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/RescueFile.h"
#include "core/UnsavedEvents.h"
#include "gui/events/EventsWindow.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"

#include <optional>

ProgramEnd::ProgramEnd(AppState& state, TEventi& events) : state_(state), events_(events) {}

// The events window writes the event file only as it closes, and rows can change while it is
// hidden: they are stored before the program ends. When that fails, the error box has said
// why, and the user chooses between keeping the program with its rows and ending it with the
// rows in a rescue file.
bool ProgramEnd::mayEndAfterStoringEvents() {
    const int sessionEndsBefore = sessionEnds_;
    if (storeEvents() || sessionEnds_ != sessionEndsBefore)
        return true;
    const bool endAllTheSame = UserGoesOnWithoutStoredEvents(
        state_, QStringLiteral("Gli eventi non sono stati salvati. Uscire comunque ?"));
    if (sessionEnds_ != sessionEndsBefore)
        return true;
    return endAllTheSame && rescueEventsAndTell();
}

// The events window writes the list as it closes; rows can also change while it is hidden (the
// editor for a new event stays open after the window closes, and its OK adds the row then).
// Failures are shown as at every close.
bool ProgramEnd::storeEvents() {
    if (events_.isVisible())
        return events_.close();
    if (!state_.events.hasUnwrittenChanges())
        return true;
    bool written = false;
    state_.services.errors.run([this, &written] {
        events_.FormClose();
        written = true;
    });
    return written;
}

bool ProgramEnd::rescueEventsAndTell() {
    const std::optional<QString> path = RescueEvents(state_);
    if (!path)
        return false;
    struct Rescued {
        bool& flag;
        explicit Rescued(bool& f) : flag(f) { flag = true; }
        ~Rescued() { flag = false; }
        Rescued(const Rescued&) = delete;
        Rescued& operator=(const Rescued&) = delete;
    } rescued{eventsRescued_};
    TellEventsRescued(state_, *path);
    return true;
}

void ProgramEnd::endForSession() {
    ++sessionEnds_;
    if (!eventsRescued_) {
        // Whatever fails here, the program still ends: the session will not wait for it.
        try {
            storeEventsForSessionEnd();
        } catch (...) {
            state_.services.desktop.reportOnStandardError(
                platform::MessageOf(std::current_exception()) + QLatin1Char('.'));
        }
    }
    state_.services.desktop.endApplication();
}

void ProgramEnd::storeEventsForSessionEnd() {
    // The window's close would write them, or the list holds changes not yet in the file.
    if (!events_.isVisible() && !state_.events.hasUnwrittenChanges())
        return;
    platform::DesktopServices& desktop = state_.services.desktop;
    const ProgramKeysAndEventsWrites writes = WriteProgramKeysAndEvents(state_);
    if (writes.settingsFailure)
        desktop.reportOnStandardError(platform::MessageOf(writes.settingsFailure) +
                                      QLatin1Char('.'));
    if (!writes.eventsFailure)
        return;
    desktop.reportOnStandardError(QStringLiteral("Gli eventi non sono stati salvati in ") +
                                  EventFilePath(state_.inForce.DataDir) + QStringLiteral(": ") +
                                  platform::MessageOf(writes.eventsFailure) + QLatin1Char('.'));
    rescueEventsForSessionEnd();
}

void ProgramEnd::rescueEventsForSessionEnd() {
    platform::DesktopServices& desktop = state_.services.desktop;
    const QString folder = RescueFolder();
    try {
        desktop.reportOnStandardError(EventsRescuedText(state_.events.rescue(folder)));
    } catch (...) {
        desktop.reportOnStandardError(EventsNotRescuedText(folder, std::current_exception()) +
                                      QLatin1Char('.'));
        // The last place left for them, where the session's log keeps them.
        for (const Event& event : state_.events.list().events())
            desktop.reportOnStandardError(QStringLiteral("Evento non salvato: ") +
                                          EventLine(event));
    }
}
