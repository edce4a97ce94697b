#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// A save that is killed (a crash, SIGKILL, a lost power) leaves its temporary file beside the
// file it was writing, and every later killed save leaves another: hundreds of megabytes over
// time. The program removes its own leftovers as it starts and before each save.

// The name of a new temporary file beside target: target, ".tmp" and a random base-36 number.
QByteArray TemporaryNameBeside(const QByteArray& target);

// Removes from target's folder the temporary files that saves of target left: the regular
// files named as TemporaryNameBeside names them, owned by this user and last written well
// before this copy of the program started (a save of another running copy is left alone).
// Links and everything else are kept, nothing is followed. Best effort: a file that cannot be
// looked at or removed stays, and no error is reported.
void RemoveStaleTemporaryFiles(const QString& target);
void RemoveStaleTemporaryFiles(const QStringList& targets);

} // namespace platform
