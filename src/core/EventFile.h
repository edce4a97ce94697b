#pragma once

#include "core/DataFiles.h"
#include "core/EventList.h"
#include "core/Release.h"
#include "platform/AtomicFile.h"
#include "platform/DateValue.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

namespace platform {
struct FormatSettings;
}

// The event file "Quelbin.Ric" in the data directory: one header, then one record per event
// in the order of the events list (layouts in EventLayouts.h). The rules of loading and saving
// it are the event store's (EventStore.h).

inline constexpr const char* EventFileVersion = ProgramRelease;
// The fixed date of every header, written by every save and required by ValidateEventFile.
inline const platform::DateValue Stamp = platform::EncodeDate(1999, 5, 17);

// What the program says of an event file that is missing, not its own or unreadable, before it
// asks for the data folder and on the terminal.
QString EventFileFaultText();

// The most events a file may hold: far beyond any calendar kept by hand, and a bound on what a
// file that claims more (by its size) makes the program allocate. Such a file is not ours.
inline constexpr std::size_t MostEventRecords = 10'000'000;

// Whether path is not empty and names an existing regular file that opens for reading and
// writing; a pipe, a device or a folder at the path is no event file.
bool FileCanOpen(const QString& path);

// Whether the file at path opens, holds no more than MostEventRecords records, and begins with a
// header of this program: the maker text exactly, the stamp, and a version of the same major
// release. Never throws.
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
