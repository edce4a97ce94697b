#include "core/ProgramFiles.h"

#include "core/DataFiles.h"
#include "core/KeptCalendar.h"
#include "core/Options.h"
#include "core/ProgramSettings.h"
#include "core/RescueFile.h"
#include "platform/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/ProfileService.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Where a write lands, told apart from every other place: an existing file by its device and
// inode; a file not there yet (or one that cannot be looked at) by its folder's and its name.
struct Landing {
    bool byFolder = false;
    quint64 device = 0;
    quint64 inode = 0;
    QString name;
    friend bool operator==(const Landing&, const Landing&) = default;
};

// Nothing when the place cannot be told (links in a circle, a missing folder): a write there
// fails on its own.
std::optional<Landing> LandingOf(const QString& path) {
    QString target;
    try {
        target = platform::WriteTarget(path);
    } catch (const platform::FileSystemError&) {
        return std::nullopt;
    }
    if (const std::optional<platform::FileIdentity> file = platform::IdentityOf(target))
        return Landing{false, file->device, file->inode, {}};
    const QFileInfo place(target);
    if (const std::optional<platform::FileIdentity> folder = platform::IdentityOf(place.path()))
        return Landing{true, folder->device, folder->inode, place.fileName()};
    return std::nullopt;
}

QStringList RescuedFiles(const QString& folder) {
    QStringList files;
    const QDir rescues(folder);
    // Links count too, also those that lead nowhere (System).
    for (const QString& name :
         rescues.entryList({QStringLiteral("Quelbin-*.Ric")},
                           QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
        files << rescues.filePath(name);
    return files;
}

} // namespace

ProgramFilePlaces ProgramFilePlacesOf(const platform::SettingsFolder& settings) {
    const platform::ProfileService profile(settings);
    return ProgramFilePlaces{settings.path(), Options(profile).dataDirectory(), RescueFolder(),
                             platform::AutostartEntryPath(), KeptCalendar::OfThisUser().path()};
}

QStringList ProgramFiles(const ProgramFilePlaces& places) {
    const QDir settings(places.settingsFolder);
    const QString eventFile = EventFilePath(places.dataDirectory);
    QStringList files{eventFile,
                      eventFile + QStringLiteral(".bak"),
                      MurphyFilePath(places.dataDirectory),
                      AlarmSoundPath(places.dataDirectory),
                      settings.filePath(QLatin1String(SettingsFileName)),
                      settings.filePath(QLatin1String(platform::LockFileName)),
                      places.autostartEntry};
    if (!places.keptCalendar.isEmpty())
        files.append(places.keptCalendar);
    return files + RescuedFiles(places.rescueFolder);
}

std::optional<QString> ProgramFileReachedBy(const QString& path, const QStringList& programFiles) {
    const std::optional<Landing> landing = LandingOf(path);
    if (!landing)
        return std::nullopt;
    for (const QString& file : programFiles)
        if (LandingOf(file) == landing)
            return file;
    return std::nullopt;
}
