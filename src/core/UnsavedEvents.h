#pragma once

#include <QString>

#include <exception>
#include <optional>

struct AppState;

// Rows that the events list holds and its event file lacks: typed, changed or deleted since the
// list was last loaded or saved. Whatever drops the list (a reload, the end of the program)
// stores them first; when the event file cannot take them, the error box says why and the user
// chooses between keeping them in the list and going on with them in a rescue file
// (RescueFile.h).

// "Gli eventi sono stati salvati in " and the rescue file's path.
QString EventsRescuedText(const QString& rescueFile);
// Why the rows could not go to the rescue folder either.
QString EventsNotRescuedText(const QString& rescueFolder, std::exception_ptr failure);

// What the writes of a close could not store.
struct ProgramKeysAndEventsWrites {
    std::exception_ptr settingsFailure;
    std::exception_ptr eventsFailure;
};
// The writes of every close of the events window and of a session's end: the settings'
// program keys and the event file of the data directory, each tried whatever became of the
// other. Nothing reads the program keys: they must never keep the events from the disk.
ProgramKeysAndEventsWrites WriteProgramKeysAndEvents(AppState& state);

// Asked after a failed save of the rows: question, in a warning box with Yes and No, No the
// default (as closing the box answers). Gives whether the user answered Yes.
bool UserGoesOnWithoutStoredEvents(AppState& state, const QString& question);

// Writes the rows to a new rescue file in RescueFolder() and gives its path; when that fails,
// the error box says why and nothing is given.
std::optional<QString> RescueEvents(AppState& state);
// Tells in an information box where the rows went.
void TellEventsRescued(AppState& state, const QString& rescueFile);

// Before the events list is replaced by what an event file holds. Rows the list holds and the
// event file lacks are saved first, to the event file they belong to: the one the list was last
// loaded from or saved to, else the data directory's; the old file is kept as a backup when the
// list does not hold it, as at every save. When that save fails, the error box says why and the
// user is asked "Gli eventi non sono stati salvati. Continuare comunque ?": Yes puts the rows
// in a rescue file and tells where. Gives whether the list may be replaced: true with nothing
// to save, once saved, and once rescued; false after No, or when even the rescue failed, with
// the rows still in the list.
bool StoreEventsBeforeReplacingList(AppState& state);
