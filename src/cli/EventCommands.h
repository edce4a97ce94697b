#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class CalendarService;
class KeptCalendar;
class QTextStream;

namespace platform {
class SettingsFolder;
}

namespace app {

// The commands that read the events from the terminal, without any window: the data
// directory comes from the settings file in settings, the dates are read with the system's
// regional settings and the separators the main window uses.
struct EventCommandPlace {
    const platform::SettingsFolder& settings;
    // The moment the command runs, local time.
    QDateTime now;
};

// Prints the upcoming events of the next days days (UpcomingLines); with no days given, as
// many as the reminder check looks ahead. Status 0, or 1 for an event file that is missing,
// invalid or unreadable.
int ListUpcoming(const EventCommandPlace& place, const std::optional<unsigned>& days,
                 QTextStream& out, QTextStream& err);

// The file name that stands for standard output.
inline constexpr char StandardOutputName[] = "-";

// Where an export goes, and whether the user allows it to replace a file that is not a
// calendar.
struct ExportTarget {
    // A path, or StandardOutputName.
    QString file;
    bool force = false;
};

// Writes every event as an iCalendar file (CalendarBytes) to target.file, replacing it whole,
// or to standard output. Never over one of the program's own files (ProgramFiles), reached in
// any way, nor over anything but a regular file; an existing file that is neither empty nor a
// calendar only with force. Status 0 with one line saying how many events were written (none
// for standard output, which carries the calendar); 1 with one line on stderr for a refused
// file, a missing or invalid event file or a failed write.
int ExportCalendar(const EventCommandPlace& place, const ExportTarget& target, QTextStream& out,
                   QTextStream& err);

// Starts keeping calendar current: writes every event to it now (the event file's saves keep it
// so from then on) and adds it to the desktop's calendar service where there is one. Status 0
// with what was done and where the calendar shows; 1 with one line on a missing or invalid
// event file, a calendar path that reaches one of the program's own files or a file that is
// not a calendar, or a failed write.
int TurnCalendarOn(const EventCommandPlace& place, const KeptCalendar& calendar,
                   const CalendarService& service, QTextStream& out, QTextStream& err);

// Stops keeping calendar: removes its source from the calendar service, then the file. Status 0
// with what was removed; 1 with one line when either cannot be removed.
int TurnCalendarOff(const KeptCalendar& calendar, const CalendarService& service, QTextStream& out,
                    QTextStream& err);

} // namespace app
