#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace app {

// What the command line asks for. Without options the program starts as a window; the other
// actions answer on the terminal and end, also where there is no display.
enum class CommandAction {
    Start,
    Help,
    Version,
    AutostartOn,
    AutostartOff,
    CalendarOn,
    CalendarOff,
    Upcoming,
    ExportIcs,
    ImportVCard,
    Error
};

struct Command {
    CommandAction action = CommandAction::Start;
    // Error: what is wrong, in one line.
    QString error;
    // Start: the platform was chosen on the command line (Qt's -platform).
    bool platformArgument = false;
    // Upcoming: how many days ahead; nothing for the reminder check's own number.
    std::optional<unsigned> days;
    // ExportIcs: the file written, "-" for standard output.
    QString file;
    // ExportIcs: an existing file that is not a calendar may be replaced (--force).
    bool force = false;
    // ImportVCard: the address-book files, in the order given.
    QStringList files = {};
};

// arguments as the process got them, the program's name first. Qt's own options (-platform,
// -style, -session and the like) are left to the application object. One command at a time:
// two (or one given twice) are an error, as is a value of an option that looks like an option
// itself; --help wins over any command. Every error is one line in Italian.
Command ParseCommandLine(const QStringList& arguments);

// The text of --help.
QString HelpText();

// Carries out any action but Start and gives the exit status: 0 done, 1 the command failed (an
// autostart entry that could not be written or removed, an event file missing, a calendar
// refused or not written), 2 a wrong command line. autostartEntry is where the entry lies; the
// calendar commands act on this user's calendar.
int RunCommand(const Command& command, const QString& autostartEntry, QTextStream& out,
               QTextStream& err);

// For main: the same with a core application of its own, the autostart entry of this user
// and the process's standard output and error.
int RunCommand(const Command& command, int& argc, char** argv);

// The process's arguments as text.
QStringList ArgumentsOf(int argc, char** argv);

} // namespace app
