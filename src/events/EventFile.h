#pragma once

#include "app/Release.h"
#include "platform/DateValue.h"

#include <QByteArray>
#include <QString>

struct AppState;

// The event file "Quelbin.Ric" in the data directory: one header, then one record per event
// in the order of the events list (layouts in EventLayouts.h). Every call opens the file, works
// and closes it again; nothing holds it open in between.

inline constexpr char EventFileName[] = "Quelbin.Ric";
inline constexpr const char* EventFileVersion = ProgramRelease;
// The fixed date of every header, written by SaveEventList and required by ValidateEventFile.
inline const platform::DateValue Stamp = platform::EncodeDate(1999, 5, 17);

// The program's maker, 12 characters; also written to the settings file and shown in the info
// window. Built afresh at each call from a form that does not show it as plain text.
QString MakerText();

// Whether path is not empty and names an existing file that opens for reading and writing.
bool FileCanOpen(const QString& path);

// Whether the file at path opens and begins with a header of this program: the maker text
// exactly, the stamp, and a version of the same major release. Never throws.
bool ValidateEventFile(const QString& path);

// Replaces the events list with the events of the file. Throws platform::InOutError (missing
// file, refused access, a file that ends inside a record) and the ConvertError of a record
// whose date lies outside the years 1 to 9999; the list then holds the lines of the records
// read before the failure.
void LoadEventList(AppState& state);

// Writes the events list over the file. The new content is written whole to a temporary file
// next to it and renamed over it, so a failure (a date column that does not parse, a full
// disk, a refused write, a missing folder) throws and leaves the old file as it was.
void SaveEventList(AppState& state);

// The bytes SaveEventList would write for the events list as it stands, for a file of another
// name. Throws the ConvertError of a date column that does not parse.
QByteArray EventListAsFile(AppState& state);
