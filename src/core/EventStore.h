#pragma once

#include "core/EventList.h"
#include "platform/AtomicFile.h"
#include "platform/FolderLock.h"

#include <QByteArray>
#include <QString>

#include <optional>

class KeptCalendar;

namespace platform {
class Clock;
class Formats;
} // namespace platform

// What a writer is told while another program (another user's copy sharing the data folder, an
// import from the terminal) is in the middle of changing the event file at path.
QString EventFileInUseText(const QString& path);

// An event file as it stood when the events list last agreed with it.
struct ListedFile {
    QString path;
    platform::FileIdentity identity;
};

// The events list and the rules by which it meets the event file (EventFile.h): the list is
// the program's only working copy of the events, the file is written whole at every save, and
// a save never loses what only the file holds. Every call opens the file, works and closes it
// again; nothing holds it open in between. Writers of one data folder exclude each other with
// the folder's lock (platform::FolderLock): each save takes it for its own time, and a writer
// that loads, lets the user change the list and saves holds it throughout (claimEventFile).
class EventStore {
public:
    // Dates are shown and read in the formats in force; the clock gives the century of a typed
    // date and the name of a rescue file.
    EventStore(const platform::Formats& formats, const platform::Clock& clock);

    EventList& list() { return list_; }
    const EventList& list() const { return list_; }

    // Whether the list holds events the event file lacks: typed, changed or deleted since the
    // list was last loaded or saved.
    bool hasUnwrittenChanges() const { return list_.hasUnwrittenChanges(); }

    // The event file whose events the list holds, as it stood when it was last loaded whole or
    // saved; nothing while the list holds no file's events (nothing loaded yet, or the last
    // load failed).
    const std::optional<ListedFile>& listedFile() const { return listed_; }

    // Back to the state of a new store: no events, nothing unwritten, no file held.
    void reset();

    // Replaces the list with the events of the file at path, each keeping the date the file
    // gave it (of which the list shows a two-digit year only). Throws platform::InOutError
    // (missing file, refused access, a file that ends inside a record) and the ConvertError of a
    // record whose date lies outside the years 1 to 9999; the list then holds the events of the
    // records read before the failure. Only a load that read the whole file makes the list hold
    // the file.
    void load(const QString& path);

    // Writes the list over the file at path: an event of the file keeps the file's date, any
    // other event's date column is read in the current century. The new content is written
    // whole to a temporary file beside the file (beside the file a symbolic link leads to) and
    // renamed over it, so a failure (a date column that does not parse, a full disk, a refused
    // write, a missing folder) throws and leaves the old file as it was. A file that may not be
    // rewritten in place is not replaced either. When the list does not hold the file as it
    // stands (never loaded, a failed load, or the file written by another program since), the
    // old file is first kept as path followed by ".bak". Refused with platform::Error
    // (EventFileInUseText), nothing written, while another program holds the folder's lock.
    void save(const QString& path);

    // Takes the lock of the folder of the event file at path for as long as the store keeps it,
    // so that no other program writes the file between a load and the save that follows it.
    // Throws platform::Error (EventFileInUseText) while another holds it. Where no lock can be
    // made (the folder cannot be opened), nothing is held and the calls go on as without it.
    // Any lock the store held of another folder is given up.
    void claimEventFile(const QString& path);
    void releaseEventFile() { claimed_.unlock(); }

    // Replaces the list with the events of the file at path when the list was last loaded from
    // or saved to it, another program has written it since, it is a valid event file and the
    // list holds nothing unwritten: what the other program stored is then shown and kept.
    // Gives whether the list was replaced. Throws as load does.
    bool catchUpWith(const QString& path);

    // After every successful save, the calendar is written again while it is kept; a calendar
    // that cannot be written never fails the save (KeptCalendar::follow). Nothing: no calendar
    // follows the saves. The calendar must outlive the store or be taken back first.
    void keepCalendar(const KeptCalendar* calendar) { calendar_ = calendar; }

    // The bytes save would write. Throws the ConvertError of a date column that does not parse.
    QByteArray fileBytes() const;

    // Writes the list as an event file of a new name into folder (see RescueFile.h) and gives
    // its path. The list still holds what the event file lacks.
    QString rescue(const QString& folder) const;

private:
    bool holdsFile(const QString& path) const;

    const platform::Formats& formats_;
    const platform::Clock& clock_;
    EventList list_;
    std::optional<ListedFile> listed_;
    const KeptCalendar* calendar_ = nullptr;
    platform::FolderLock claimed_;
};
