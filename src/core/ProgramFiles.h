#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {
class SettingsFolder;
}

// The files the program keeps for the user. A command that writes a file the user names (a
// calendar export) must never write over one of them: a calendar in place of the event file
// loses every event.

// Where the program's files lie for one user.
struct ProgramFilePlaces {
    // Quelbin.Ini and the running copy's lock file.
    QString settingsFolder;
    // As the settings name it: ending with "/", or empty for the working directory.
    QString dataDirectory;
    // The rescued event files, Quelbin-*.Ric.
    QString rescueFolder;
    QString autostartEntry;
    // The calendar kept for calendar programs, or empty: the program writes it itself, and a
    // one-time export over it would be undone by the next save.
    QString keptCalendar;
};

// The places for this user: the settings folder, the data directory its settings name, the
// rescue folder, the autostart entry and the kept calendar of the environment.
ProgramFilePlaces ProgramFilePlacesOf(const platform::SettingsFolder& settings);

// The paths of the program's files at places, whether they exist or not: the event file and
// its backup, the sayings, the alarm sound, the settings file, the lock file, the autostart
// entry, the kept calendar, and every rescued event file there is.
QStringList ProgramFiles(const ProgramFilePlaces& places);

// The one of programFiles that writing to path would reach, or nothing: the same path, a
// symbolic link or a chain of them that leads to it, another name of the same file (a hard
// link, a folder reached two ways), or, for a file not there yet, the same name in the same
// folder.
std::optional<QString> ProgramFileReachedBy(const QString& path, const QStringList& programFiles);
