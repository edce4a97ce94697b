#pragma once

#include "core/Event.h"
#include "platform/Errors.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace platform {
struct FormatSettings;
}

// Why the kept calendar was not written or removed, in one line for the user.
class KeptCalendarError : public platform::Error {
public:
    using platform::Error::Error;
};

// The calendar file that the program keeps current for calendar programs to subscribe to:
// every event as the iCalendar export writes it (CalendarExport.h). It is kept while the file
// exists: the first write starts keeping it, removing it ends that.
//
// Whatever lies at the path may be the user's: only a regular file that is empty or holds a
// calendar is ever replaced (links followed), never a folder, a device or a file of other
// content.
class KeptCalendar {
public:
    explicit KeptCalendar(QString path);

    // $XDG_DATA_HOME/quelbin/Quelbin.ics; the XDG rules ignore a value that is empty or not
    // absolute, and then home/.local/share stands in.
    static QString PathFor(const QString& xdgDataHome, const QString& home);
    // The calendar of this process's environment.
    static KeptCalendar OfThisUser();

    const QString& path() const { return path_; }

    // Whether the calendar is kept: something lies at the path (a link that leads nowhere
    // counts).
    bool isKept() const;

    // Writes every event over the calendar, whole, creating its folder when missing; the new
    // file's modification time lies at least a whole second past the old one's, so that a
    // service that compares whole seconds sees every write. Throws KeptCalendarError when
    // what lies at the path is not a calendar, platform::FileSystemError when the write fails,
    // and the ConvertError of a date column that does not parse.
    void write(const std::vector<Event>& events, const QDateTime& stamp,
               const platform::FormatSettings& formats) const;

    // After a save of the event file: writes while the calendar is kept. A calendar that
    // cannot be written costs only itself, never the save: one line on standard error.
    void follow(const std::vector<Event>& events, const QDateTime& stamp,
                const platform::FormatSettings& formats) const noexcept;

    // Ends keeping the calendar: removes the file (a link, not what it leads to). False when
    // there was none. Throws KeptCalendarError for anything but a calendar (or a link) and
    // platform::FileSystemError when the removal fails.
    bool remove() const;

private:
    QString path_;
};
