#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace platform {

// Starting the program with the desktop session, through an entry in the XDG autostart
// folder that every desktop following the XDG autostart rules reads at login.

// The launcher that the menu entry and the autostart entry run, installed beside the program:
// it prepares the data folder of a first start and starts the program there.
inline constexpr char LauncherCommand[] = "quelbin-start";

// The launcher beside the program in programFolder, by its full path, so that a session whose
// PATH lacks that folder still finds it; the bare command when there is none there.
QString LauncherBeside(const QString& programFolder);

// One argument of a desktop entry's Exec line as the entry's value writes it: a literal %
// doubled; an argument holding a blank or another reserved character in double quotes, with ",
// `, $ and \ escaped inside them; then \, line breaks and tabs escaped as in every value.
QString DesktopExecArgument(const QString& argument);

// Why an autostart entry could not be written or removed, in one line for the user.
class AutostartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME/autostart/quelbin.desktop; the XDG rules ignore a value that is empty or
// not absolute, and then home/.config stands in.
QString AutostartEntryPath(const QString& xdgConfigHome, const QString& home);
// The same for this process's environment.
QString AutostartEntryPath();

// The entry's content: it runs the launcher, as the menu entry does.
QByteArray AutostartEntryText(const QString& launcher);

// Writes the entry running launcher at path whole, creating its folder when missing. An entry
// that is a symbolic link stays one; the file it leads to gets the content. Throws
// AutostartError.
void WriteAutostartEntry(const QString& path, const QString& launcher);

// Removes the entry at path (a symbolic link, not what it leads to). False when there was
// none. Throws AutostartError.
bool RemoveAutostartEntry(const QString& path);

} // namespace platform
