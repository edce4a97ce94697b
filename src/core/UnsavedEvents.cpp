/*
 * Keeps the rows of the events list from being lost when the list is dropped.
 * StoreEventsBeforeReplacingList saves them to the file the list belongs to, asks the user when
 * that fails, and on Yes falls back to RescueEvents, which writes a rescue file and reports its
 * own failure through the error handler. WriteProgramKeysAndEvents runs the two writes of a close
 * one after the other, each in its own try, and gives back the failures instead of throwing.
 */
#include "core/UnsavedEvents.h"

#include "core/AppState.h"
#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/ProgramSettings.h"
#include "core/RescueFile.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "platform/Errors.h"

namespace {

using platform::DialogButton;
using platform::DialogKind;

// The file whose events the list holds, which the rows typed into it belong to. It differs
// from the data directory's only after a setup whose OK stopped half-way, having stored the new
// directory but not yet loaded its events.
QString FileOfTheListedEvents(const AppState& state) {
    const std::optional<ListedFile>& listed = state.events.listedFile();
    // With no listed file, the data directory's event file stands in.
    return listed ? listed->path : EventFilePath(state.inForce.DataDir);
}

} // namespace

ProgramKeysAndEventsWrites WriteProgramKeysAndEvents(AppState& state) {
    ProgramKeysAndEventsWrites writes;
    // The settings write has its own try, so its failure cannot keep the events from being saved.
    try {
        WriteProgramInfo(state.services.profile);
    } catch (...) {
        writes.settingsFailure = std::current_exception();
    }
    try {
        // This save always targets the data directory's event file, not FileOfTheListedEvents.
        state.events.save(EventFilePath(state.inForce.DataDir));
    } catch (...) {
        writes.eventsFailure = std::current_exception();
    }
    return writes;
}

QString EventsRescuedText(const QString& rescueFile) {
    return QStringLiteral("Gli eventi sono stati salvati in ") + rescueFile;
}

QString EventsNotRescuedText(const QString& rescueFolder, std::exception_ptr failure) {
    return QStringLiteral("Gli eventi non sono stati salvati neppure in ") + rescueFolder +
           QStringLiteral(": ") + platform::MessageOf(failure);
}

bool UserGoesOnWithoutStoredEvents(AppState& state, const QString& question) {
    return state.services.desktop.messageDialog(DialogKind::Warning, question,
                                                {DialogButton::Yes, DialogButton::No},
                                                DialogButton::No) == DialogButton::Yes;
}

std::optional<QString> RescueEvents(AppState& state) {
    const QString folder = RescueFolder();
    try {
        return state.events.rescue(folder);
    } catch (...) {
        // The failure becomes an Error whose message names the folder and the cause, and goes to
        // the error handler rather than up the stack, so the caller sees only nullopt.
        state.services.errors.handle(std::make_exception_ptr(
            platform::Error(EventsNotRescuedText(folder, std::current_exception()))));
        return std::nullopt;
    }
}

void TellEventsRescued(AppState& state, const QString& rescueFile) {
    state.services.desktop.messageDialog(DialogKind::Information, EventsRescuedText(rescueFile),
                                         {DialogButton::Ok}, DialogButton::Ok);
}

bool StoreEventsBeforeReplacingList(AppState& state) {
    // With nothing unwritten, the list may be replaced without any write.
    if (!state.events.hasUnwrittenChanges())
        return true;
    try {
        state.events.save(FileOfTheListedEvents(state));
        return true;
    } catch (...) {
        // The error box opens before the question, so the user knows why the save failed when
        // choosing.
        state.services.errors.handle(std::current_exception());
    }
    // No, the dialog's default, keeps the rows in the list and forbids the replacement.
    if (!UserGoesOnWithoutStoredEvents(
            state, QStringLiteral("Gli eventi non sono stati salvati. Continuare comunque ?")))
        return false;
    const std::optional<QString> rescueFile = RescueEvents(state);
    if (!rescueFile)
        return false;
    TellEventsRescued(state, *rescueFile);
    return true;
}
