#include "cli/EventCommands.h"

#include "core/CalendarExport.h"
#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/Options.h"
#include "core/Upcoming.h"
#include "platform/AtomicFile.h"
#include "platform/ProfileService.h"
#include "platform/RegionalSettings.h"

#include <QTextStream>

#include <cstring>
#include <optional>

namespace app {

namespace {

// The system's regional settings with the separators the main window sets as it is created,
// which the event lines are written with.
platform::FormatSettings EventFormats() {
    platform::FormatSettings formats = platform::SystemRegionalSettings().systemSettings();
    platform::UseProgramSeparators(formats);
    return formats;
}

// The events of the event file in the data directory; nothing when the file is missing, not
// this program's, or does not read to its end.
std::optional<std::vector<Event>> ReadEvents(const EventCommandPlace& place,
                                             const platform::FormatSettings& formats) {
    const platform::ProfileService profile(place.settings);
    const QString path = EventFilePath(Options(profile).dataDirectory());
    if (!ValidateEventFile(path))
        return std::nullopt;
    EventFileRead read = ReadEventFile(path, formats);
    if (!read.whole())
        return std::nullopt;
    return std::move(read.events);
}

QString EventsWritten(std::size_t count, const QString& file) {
    if (count == 1)
        return QStringLiteral("Esportato 1 evento in %1").arg(file);
    return QStringLiteral("Esportati %1 eventi in %2").arg(count).arg(file);
}

} // namespace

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
    try {
        for (const QString& line : UpcomingLines(*events, place.now.date(), ahead, formats))
            out << line << '\n';
    } catch (const std::exception&) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    return 0;
}

int ExportCalendar(const EventCommandPlace& place, const QString& file, QTextStream& out,
                   QTextStream& err) {
    const platform::FormatSettings formats = EventFormats();
    const std::optional<std::vector<Event>> events = ReadEvents(place, formats);
    if (!events) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    try {
        platform::ReplaceFileAtomically(file, CalendarBytes(*events, place.now, formats));
    } catch (const platform::FileSystemError& error) {
        err << QStringLiteral("quelbin: impossibile scrivere %1: %2")
                   .arg(file, QString::fromLocal8Bit(std::strerror(error.error())))
            << '\n';
        return 1;
    } catch (const std::exception&) {
        err << EventFileFaultText() << '\n';
        return 1;
    }
    out << EventsWritten(events->size(), file) << '\n';
    return 0;
}

} // namespace app
