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

// A dated contact, or a date of one, that was not added, and why ("non aggiunto: manca il
// nome", "Compleanno: data \"00719\" non riconosciuta").
struct NotAddedContact {
    std::size_t contact = 0; // its place in the contacts given
    QString reason;
};

// What adding contacts to the events list did.
struct VCardImportCount {
    int added = 0;          // events added
    int alreadyPresent = 0; // events the list held already (an equal stored row)
    int skipped = 0;        // contacts without a date or without a name
    int namesChanged = 0;   // contacts whose name the event file could not hold as it was
    // Every contact that carries a date but was not added, and every date not read.
    std::vector<NotAddedContact> notAdded;
};

// The name as the event file can hold it (FitForEventFile), cut to the name column at a word
// where it can be.
QString StoredContactName(const QString& name);
// A type likewise, cut to the type column; a type with no letter left is "Ricorrenza".
QString StoredContactType(const QString& type);

// Adds an event per day of the contacts to the end of the list, each row keeping its whole
// date, and skips a row equal to one the list holds (name, type, day and month as stored; the
// year does not count, as it does not for the reminders). Throws the ConvertError of a date the
// date column cannot show.
VCardImportCount AddContacts(EventList& events, const std::vector<vcard::Contact>& contacts,
                             const platform::FormatSettings& settings);

// The sentence printed after an import.
QString ImportSummary(const VCardImportCount& count);

// The line on standard error for a contact of file not added:
// quelbin: FILE, contatto N "Nome": motivo (or "contatto N senza nome: motivo").
QString NotAddedLine(const QString& file, const vcard::Contact& contact, const QString& reason);

// The largest vCard file imported: an address book of many thousand contacts with photos fits.
inline constexpr qsizetype LargestVCardFile = 64 * 1024 * 1024;

// The whole import from the terminal: the event file of the data directory named in the
// settings file of settingsFolder, the contacts of files added and saved. Refused while a
// window of the program holds the lock of settingsFolder. Gives the exit status: 0 done, 1
// nothing written.
int ImportVCardFiles(const QStringList& files, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err);
