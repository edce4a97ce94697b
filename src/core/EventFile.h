#pragma once

#include "core/DataFiles.h"
#include "core/EventList.h"
#include "core/Release.h"
#include "platform/AtomicFile.h"
#include "platform/DateValue.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

struct AppState;

namespace platform {
struct FormatSettings;
}

// The event file "Quelbin.Ric" in the data directory: one header, then one record per event
// in the order of the events list (layouts in EventLayouts.h). Every call opens the file, works
// and closes it again; nothing holds it open in between.

inline constexpr const char* EventFileVersion = ProgramRelease;
// The fixed date of every header, written by SaveEventList and required by ValidateEventFile.
inline const platform::DateValue Stamp = platform::EncodeDate(1999, 5, 17);

// What the program says of an event file that is missing, not its own or unreadable, before it
// asks for the data folder and on the terminal.
QString EventFileFaultText();

// Whether path is not empty and names an existing file that opens for reading and writing.
bool FileCanOpen(const QString& path);

// Whether the file at path opens and begins with a header of this program: the maker text
// exactly, the stamp, and a version of the same major release. Never throws.
bool ValidateEventFile(const QString& path);

// What a read of the event file gave.
struct EventFileRead {
    // The events of the records read, in the file's order, each with the date the file gave.
    std::vector<Event> events;
    // The file as it stood when it was opened; nothing when it did not open.
    std::optional<platform::FileIdentity> identity;
    // What stopped the read before the file's end: platform::InOutError (missing file, refused
    // access, a file that ends inside a record) or the ConvertError of a record whose date lies
    // outside the years 1 to 9999. Nothing when the whole file was read.
    std::exception_ptr failure;

    bool whole() const { return !failure; }
};

// Reads the event file at path; never throws.
EventFileRead ReadEventFile(const QString& path, const platform::FormatSettings& settings);

// The bytes of an event file holding the events: an event of the file keeps the file's date,
// any other event's date column is read as a short date with a two-digit year in the
// century of referenceYear. Throws the ConvertError of a date column that does not parse.
QByteArray EventFileBytes(const EventList& events, const platform::FormatSettings& settings,
                          int referenceYear);

// Replaces the events list with the events of the file, each row keeping the date the file
// gave it (of which the list shows a two-digit year only). Throws platform::InOutError
// (missing file, refused access, a file that ends inside a record) and the ConvertError of a
// record whose date lies outside the years 1 to 9999; the list then holds the lines of the
// records read before the failure. Only a load that read the whole file records that the list
// holds the file's events.
void LoadEventList(AppState& state);

// Writes the events list over the file; a row loaded from the file and not changed since keeps
// the file's date, any other row's date column is read in the current century. The new content
// is written whole to a temporary file beside the file (beside the file a symbolic link leads
// to) and renamed over it, so a failure (a date column that does not parse, a full disk, a
// refused write, a missing folder) throws and leaves the old file as it was. A file that may
// not be rewritten in place is not replaced either. When the list does not hold the file's
// events as the file stands (never loaded, a failed load, or the file written by another
// program since), the old file is first kept as "Quelbin.Ric.bak".
void SaveEventList(AppState& state);
// The same for the event file at path, wherever the data directory now is; its backup is path
// followed by ".bak".
void SaveEventListTo(AppState& state, const QString& path);

// The bytes SaveEventList would write for the events list as it stands, for a file of another
// name. Throws the ConvertError of a date column that does not parse.
QByteArray EventListAsFile(AppState& state);
