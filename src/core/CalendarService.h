#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QString>

// Why the calendar service's source could not be written or removed, in one line for the user.
class CalendarServiceError : public platform::Error {
public:
    using platform::Error::Error;
};

// The desktop's calendar service where there is one: the Evolution data server, whose
// calendars GNOME Calendar and Evolution show. A calendar joins it as a source, a key file in
// its sources folder that its registry reads at its start and picks up while it runs. The
// kept calendar is a source of the local backend whose custom file is the calendar file, read
// only: the service shows the file as it stands and never writes into it.
class CalendarService {
public:
    // sourcesFolder: where the registry looks for sources; installed: whether the service is
    // there at all.
    CalendarService(QString sourcesFolder, bool installed);

    // $XDG_CONFIG_HOME/evolution/sources; home/.config stands in for a value that is empty or
    // not absolute.
    static QString SourcesFolderFor(const QString& xdgConfigHome, const QString& home);
    // This user's: installed where the system has the registry's program or the user has its
    // sources folder.
    static CalendarService OfThisUser();

    bool isInstalled() const { return installed_; }
    // The source of the kept calendar: quelbin.source in the sources folder.
    QString sourcePath() const;

    // Makes the calendar file at calendarPath the read-only calendar "Quelbin". A source that
    // already follows that file is left as it is, with whatever the user chose for it since (its
    // colour, whether it is shown); one that follows another file is replaced. False when
    // nothing had to be written. Throws CalendarServiceError.
    bool addCalendar(const QString& calendarPath) const;

    // Removes the source (a link, not what it leads to). False when there was none. Throws
    // CalendarServiceError.
    bool removeCalendar() const;

private:
    QString sourcesFolder_;
    bool installed_;
};

// The file's address as the service stores it: a file:// URI, percent-encoded (a plain path
// gives an empty calendar).
QString CalendarFileUri(const QString& path);

// The source's key file for the calendar file at calendarPath.
QByteArray CalendarSourceText(const QString& calendarPath);
