#pragma once

#include <QString>

class QByteArray;
class QDateTime;

// When the event file cannot take the events and the program ends all the same, the events go
// to a file of their own in the user's state folder: a whole event file, which the user can put
// in the place of "Quelbin.Ric".

// $XDG_STATE_HOME/quelbin, or ~/.local/state/quelbin when the variable is unset, empty or
// relative.
QString RescueFolder();

// The name of a rescue made at that moment, such as Quelbin-2026-12-17-073000.Ric.
QString RescueFileName(const QDateTime& moment);

// Writes the bytes of an event file into folder, made when missing, named after the moment;
// when that name is taken, "-2", "-3" and so on come before ".Ric", so no file is ever
// replaced. Gives the file's path. Throws platform::InOutError when the folder or the file
// cannot be made or written, leaving no part of the file behind.
QString WriteRescueFile(const QByteArray& content, const QString& folder, const QDateTime& moment);
