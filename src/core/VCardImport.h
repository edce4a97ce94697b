#pragma once

#include "core/VCard.h"

#include <QString>
#include <QStringList>

#include <vector>

class EventList;
class QTextStream;

namespace platform {
struct FormatSettings;
}

// What adding contacts to the events list did.
struct VCardImportCount {
    int added = 0;          // events added
    int alreadyPresent = 0; // events the list held already (same name, day, month and type)
    int skipped = 0;        // contacts without a date or without a name
    int namesChanged = 0;   // contacts whose name the event file could not hold as it was
};

// The name as the event file can hold it: each character Windows-1252 lacks becomes its letter
// without accents, or '?' when it has none; then cut to the name column.
QString StoredContactName(const QString& name);

// Adds an event per birthday and anniversary of the contacts to the end of the list, each row
// keeping its whole date, and skips what the list already holds. Throws the ConvertError of a
// date the date column cannot show.
VCardImportCount AddContacts(EventList& events, const std::vector<vcard::Contact>& contacts,
                             const platform::FormatSettings& settings);

// The sentence printed after an import.
QString ImportSummary(const VCardImportCount& count);

// The whole import from the terminal: the event file of the data directory named in the
// settings file of settingsFolder, the contacts of files added and saved. Refused while a
// window of the program holds the lock of settingsFolder. Gives the exit status: 0 done, 1
// nothing written.
int ImportVCardFiles(const QStringList& files, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err);
