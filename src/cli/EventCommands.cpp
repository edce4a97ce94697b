/*
 * Terminal commands that work on the event file without a window: listing upcoming events,
 * exporting an iCalendar file, and turning the kept calendar on or off. Each command that needs
 * events builds the date formats with EventFormats, then reads the events with ReadEvents from the
 * data directory named in the settings profile. Every failure becomes one line on err and status
 * 1. The export checks its target with RefusalOf before it reads any events. Writes go through an
 * atomic replace or to standard output. A FileSystemError is reported with its errno text and any
 * other std::exception as the event-file fault text.
 */
#include "cli/EventCommands.h"

#include "core/CalendarExport.h"
#include "core/CalendarService.h"
#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/KeptCalendar.h"
#include "core/Options.h"
#include "core/ProgramFiles.h"
#include "core/Upcoming.h"
#include "platform/AtomicFile.h"
#include "platform/ProfileService.h"
#include "platform/RegionalSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <optional>

namespace app {

namespace {

// The system's regional settings with the separators the main window sets as it is created,
// which the event lines are written with.
platform::FormatSettings EventFormats() {
    platform::FormatSettings formats = platform::SystemRegionalSettings().systemSettings();
    // The separators are changed on a local copy, so the system settings object itself is left as
    // it was.
    platform::UseProgramSeparators(formats);
    return formats;
}

// The events of the event file in the data directory; nothing when the file is missing, not
// this program's, or does not read to its end.
std::optional<std::vector<Event>> ReadEvents(const EventCommandPlace& place,
                                             const platform::FormatSettings& formats) {
    // The data directory comes from Options built on the profile in place.settings, and
    // EventFilePath derives the file name inside it.
    const platform::ProfileService profile(place.settings);
    const QString path = EventFilePath(Options(profile).dataDirectory());
    // Validation comes first, so a file that is not the program's is never parsed.
    if (!ValidateEventFile(path))
        return std::nullopt;
    EventFileRead read = ReadEventFile(path, formats);
    // A read that stopped partway counts as a missing file, so no command works on a shortened
    // event list.
    if (!read.whole())
        return std::nullopt;
    return std::move(read.events);
}

// Italian singular and plural: 1 gives "Esportato 1 evento in out.ics", and 3 gives "Esportati 3
// eventi in out.ics".
QString EventsWritten(std::size_t count, const QString& file) {
    if (count == 1)
        return QStringLiteral("Esportato 1 evento in %1").arg(file);
    return QStringLiteral("Esportati %1 eventi in %2").arg(count).arg(file);
}

QString EventCount(std::size_t count) {
    return count == 1 ? QStringLiteral("1 evento") : QStringLiteral("%1 eventi").arg(count);
}

// error.error() is read as an errno value and turned into the C library's text in the local
// encoding.
QString WriteErrorText(const QString& file, const platform::FileSystemError& error) {
    return QStringLiteral("quelbin: impossibile scrivere %1: %2")
        .arg(file, QString::fromLocal8Bit(std::strerror(error.error())));
}

// The line shown depends only on whether the desktop calendar service is installed; without it the
// user gets the file URI to add by hand.
QString CalendarShownText(const KeptCalendar& calendar, const CalendarService& service) {
    if (service.isInstalled())
        return QStringLiteral("In GNOME Calendar ed Evolution è il calendario \"Quelbin\", in "
                              "sola lettura (%1).")
            .arg(service.sourcePath());
    return QStringLiteral("Nessun servizio calendario del desktop: in Thunderbird o KDE "
                          "aggiungi il calendario %1")
        .arg(CalendarFileUri(calendar.path()));
}

// Both paths are made absolute and cleaned before they are compared, so "./a/../x.ics" and the
// absolute path of x.ics count as the same file; when they differ, file reached own some other way
// and both are named.
QString ProgramFileRefusal(const QString& file, const QString& own) {
    const auto clean = [](const QString& path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    };
    if (clean(file) == clean(own))
        return QStringLiteral("quelbin: %1 è un file di Quelbin: non viene mai sostituito da un "
                              "calendario")
            .arg(file);
    return QStringLiteral("quelbin: %1 porta a %2, un file di Quelbin: non viene mai sostituito "
                          "da un calendario")
        .arg(file, own);
}

// A link on the way to file that another user can have planted or moved, which a write does
// not follow.
bool LeadsThroughARefusedLink(const QString& file) {
    // WriteTarget is called only to see whether it throws. Only EACCES marks a refused link; any
    // other error falls through to the later checks and to the write itself.
    try {
        platform::WriteTarget(file);
    } catch (const platform::FileSystemError& error) {
        return error.error() == EACCES;
    }
    return false;
}

// Why the export may not write target, in one line; nothing when it may.
std::optional<QString> RefusalOf(const EventCommandPlace& place, const ExportTarget& target) {
    const QString& file = target.file;
    // Told before anything at the link's end is looked at: neither --force nor what the file
    // holds changes it.
    if (LeadsThroughARefusedLink(file))
        return QStringLiteral("quelbin: %1 passa per un collegamento che un altro utente può "
                              "aver messo o spostato: non viene seguito")
            .arg(file);
    // Program files are checked before the existence test, so --force never lets a program file be
    // replaced.
    if (const std::optional<QString> own =
            ProgramFileReachedBy(file, ProgramFiles(ProgramFilePlacesOf(place.settings))))
        return ProgramFileRefusal(file, *own);
    const QFileInfo existing(file);
    // A path that does not exist yet needs no further check.
    if (!existing.exists())
        return std::nullopt;
    // Directories and other files that are not regular are refused even with --force.
    if (!existing.isFile())
        return QStringLiteral("quelbin: %1 non è un file normale: non viene sostituito da un "
                              "calendario")
            .arg(file);
    // IsEmptyOrCalendar is consulted only without --force.
    if (!target.force && !IsEmptyOrCalendar(file))
        return QStringLiteral("quelbin: %1 esiste e non è un calendario: per sostituirlo "
                              "aggiungi --force")
            .arg(file);
    return std::nullopt;
}

} // namespace

// Passing days overrides the configured daysBefore. With days = 0 the value stays 0, because only
// an empty optional falls back to the setting.
int ListUpcoming(const EventCommandPlace& place, const std::optional<unsigned>& days,
                 QTextStream& out, QTextStream& err) {
    const platform::FormatSettings formats = EventFormats();
    const std::optional<std::vector<Event>> events = ReadEvents(place, formats);
    if (!events) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    const platform::ProfileService profile(place.settings);
    const unsigned ahead = days ? *days : Options(profile).daysBefore();
    // UpcomingLines may throw on event data it cannot handle, which is reported like a bad event
    // file. Lines already printed before the throw stay on out.
    try {
        for (const QString& line : UpcomingLines(*events, place.now.date(), ahead, formats))
            out << line << '\n';
    } catch (const std::exception&) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    return 0;
}

int ExportCalendar(const EventCommandPlace& place, const ExportTarget& target, QTextStream& out,
                   QTextStream& err) {
    const QString& file = target.file;
    // Only the exact text "-" means standard output; "./-" is an ordinary file.
    const bool toStandardOutput = file == QLatin1String(StandardOutputName);
    if (!toStandardOutput) {
        // The refusal is checked before the events are read, so a refused target is reported even
        // when the event file is also bad.
        if (const std::optional<QString> refusal = RefusalOf(place, target)) {
            err << *refusal << '\n';
            return 1;
        }
    }
    const platform::FormatSettings formats = EventFormats();
    const std::optional<std::vector<Event>> events = ReadEvents(place, formats);
    if (!events) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    try {
        // The whole calendar is built before any byte is written, so a failure while building it
        // leaves the target untouched.
        const QByteArray calendar = CalendarBytes(*events, place.now, formats);
        if (toStandardOutput)
            platform::WriteAllToStandardOutput(calendar);
        else
            platform::ReplaceFileAtomically(file, calendar);
    } catch (const platform::FileSystemError& error) {
        // The message names standard output instead of "-" when that is where the write failed.
        err << WriteErrorText(toStandardOutput ? QStringLiteral("sullo standard output") : file,
                              error)
            << '\n';
        return 1;
    } catch (const std::exception&) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    // Standard output carries the calendar alone.
    if (!toStandardOutput)
        out << EventsWritten(events->size(), file) << '\n';
    return 0;
}

int TurnCalendarOn(const EventCommandPlace& place, const KeptCalendar& calendar,
                   const CalendarService& service, QTextStream& out, QTextStream& err) {
    const platform::FormatSettings formats = EventFormats();
    const std::optional<std::vector<Event>> events = ReadEvents(place, formats);
    if (!events) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    // The calendar itself is one of the program's files; every other one is refused.
    ProgramFilePlaces places = ProgramFilePlacesOf(place.settings);
    places.keptCalendar.clear();
    // Clearing keptCalendar from places lets the calendar's own path through, while every other
    // program file is still refused.
    if (const std::optional<QString> own =
            ProgramFileReachedBy(calendar.path(), ProgramFiles(places))) {
        err << QStringLiteral("quelbin: %1 è %2, un file di Quelbin: il calendario non può "
                              "prenderne il posto")
                   .arg(calendar.path(), *own)
            << '\n';
        return 1;
    }
    try {
        // The file first: a source whose file is missing shows an empty calendar.
        calendar.write(*events, place.now, formats);
        // addCalendar runs only after a successful write. If it throws, the written file stays in
        // place and the status is 1.
        if (service.isInstalled())
            service.addCalendar(calendar.path());
    } catch (const platform::Error& error) {
        // A platform::Error brings its own message; only the program prefix is added.
        err << "quelbin: " << error.message() << '\n';
        return 1;
    } catch (const platform::FileSystemError& error) {
        err << WriteErrorText(calendar.path(), error) << '\n';
        return 1;
    } catch (const std::exception&) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    out << QStringLiteral("Calendario attivato: %1, aggiornato a ogni salvataggio degli eventi "
                          "(ora %2).")
               .arg(calendar.path(), EventCount(events->size()))
        << '\n'
        << CalendarShownText(calendar, service) << '\n';
    return 0;
}

int TurnCalendarOff(const KeptCalendar& calendar, const CalendarService& service, QTextStream& out,
                    QTextStream& err) {
    bool removed = false;
    try {
        // The source first, so that the service never shows a calendar without its file.
        removed = service.removeCalendar();
        // calendar.remove() is evaluated before the ||, so it runs even when the service already
        // removed its source; removed is true if either step removed something.
        removed = calendar.remove() || removed;
    } catch (const platform::Error& error) {
        err << "quelbin: " << error.message() << '\n';
        return 1;
    } catch (const platform::FileSystemError& error) {
        err << QStringLiteral("quelbin: impossibile rimuovere %1: %2")
                   .arg(calendar.path(), QString::fromLocal8Bit(std::strerror(error.error())))
            << '\n';
        return 1;
    }
    // Finding nothing to remove is still status 0, so turning the calendar off twice is not an
    // error.
    if (removed)
        out << QStringLiteral("Calendario disattivato: rimosso %1").arg(calendar.path()) << '\n';
    else
        out << QStringLiteral("Calendario già disattivato: %1 non c'è").arg(calendar.path())
            << '\n';
    return 0;
}

} // namespace app
