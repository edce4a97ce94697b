#include "core/ProgramFiles.h"

#include "core/DataFiles.h"
#include "core/Options.h"
#include "core/ProgramSettings.h"
#include "core/RescueFile.h"
#include "platform/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/ProfileService.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Where a write lands, told apart from every other place: an existing file by its device and
// inode; a file not there yet by its folder's device and inode and its name.
struct Landing {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray name;
    friend bool operator==(const Landing&, const Landing&) = default;
};

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Nothing when the place cannot be told (links in a circle, a missing folder): a write there
// fails on its own.
std::optional<Landing> LandingOf(const QString& path) {
    QByteArray target;
    try {
        target = QFile::encodeName(platform::WriteTarget(path));
    } catch (const platform::FileSystemError&) {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(target.constData(), &status) == 0)
        return Landing{true, status.st_dev, status.st_ino, {}};
    if (errno != ENOENT || ::stat(FolderOf(target).constData(), &status) != 0)
        return std::nullopt;
    return Landing{false, status.st_dev, status.st_ino, NameOf(target)};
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
                             platform::AutostartEntryPath()};
}

QStringList ProgramFiles(const ProgramFilePlaces& places) {
    const QDir settings(places.settingsFolder);
    const QString eventFile = EventFilePath(places.dataDirectory);
    return QStringList{eventFile,
                       eventFile + QStringLiteral(".bak"),
                       MurphyFilePath(places.dataDirectory),
                       AlarmSoundPath(places.dataDirectory),
                       settings.filePath(QLatin1String(SettingsFileName)),
                       settings.filePath(QLatin1String(platform::LockFileName)),
                       places.autostartEntry} +
           RescuedFiles(places.rescueFolder);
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
