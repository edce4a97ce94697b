#include "core/CalendarService.h"

#include "platform/AtomicFile.h"
#include "platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace {

const QString SourceFileName = QStringLiteral("quelbin.source");
const QByteArray CustomFileKey = QByteArrayLiteral("CustomFile=");

// Where Debian and other systems put the program of the service's registry.
const char* const RegistryPrograms[] = {"/usr/libexec/evolution-source-registry",
                                        "/usr/lib/evolution/evolution-source-registry"};

QString ErrorText(const QString& what, const QString& path, int error) {
    return QStringLiteral("impossibile %1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// The custom file a source names; empty when it names none or cannot be read (a pipe or a
// device at its place cannot).
QByteArray CustomFileOf(const QString& sourcePath) {
    QByteArray content;
    try {
        content = platform::ReadWhole(platform::OpenRegularFile(QFile::encodeName(sourcePath)));
    } catch (const platform::FileSystemError&) {
        return {};
    }
    for (const QByteArray& untrimmed : content.split('\n')) {
        const QByteArray line = untrimmed.trimmed();
        if (line.startsWith(CustomFileKey))
            return line.mid(CustomFileKey.size());
    }
    return {};
}

} // namespace

CalendarService::CalendarService(QString sourcesFolder, bool installed)
    : sourcesFolder_(std::move(sourcesFolder)), installed_(installed) {}

QString CalendarService::SourcesFolderFor(const QString& xdgConfigHome, const QString& home) {
    const QString configHome = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                                   ? xdgConfigHome
                                   : home + QStringLiteral("/.config");
    return configHome + QStringLiteral("/evolution/sources");
}

CalendarService CalendarService::OfThisUser() {
    const QString folder =
        SourcesFolderFor(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
    bool installed = QFileInfo(folder).isDir();
    for (const char* program : RegistryPrograms)
        installed = installed || ::access(program, X_OK) == 0;
    return CalendarService(folder, installed);
}

QString CalendarService::sourcePath() const {
    return sourcesFolder_ + QLatin1Char('/') + SourceFileName;
}

bool CalendarService::addCalendar(const QString& calendarPath) const {
    const QString path = sourcePath();
    if (CustomFileOf(path) == CalendarFileUri(calendarPath).toUtf8())
        return false;
    if (!QDir().mkpath(sourcesFolder_))
        throw CalendarServiceError(ErrorText(QStringLiteral("creare"), sourcesFolder_, errno));
    try {
        platform::ReplaceFileAtomically(path, CalendarSourceText(calendarPath));
    } catch (const platform::FileSystemError& error) {
        throw CalendarServiceError(ErrorText(QStringLiteral("scrivere"), path, error.error()));
    }
    return true;
}

bool CalendarService::removeCalendar() const {
    const QString path = sourcePath();
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw CalendarServiceError(ErrorText(QStringLiteral("rimuovere"), path, errno));
}

QString CalendarFileUri(const QString& path) {
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

QByteArray CalendarSourceText(const QString& calendarPath) {
    // The keys the service writes itself for a calendar of the local backend kept in a file of
    // the user's choice; Writable=false keeps the service (and every program through it) from
    // writing into the file, which the next save would replace anyway.
    return QStringLiteral("[Data Source]\n"
                          "DisplayName=Quelbin\n"
                          "Enabled=true\n"
                          "Parent=local-stub\n"
                          "\n"
                          "[Calendar]\n"
                          "BackendName=local\n"
                          "\n"
                          "[Local Backend]\n"
                          "CustomFile=%1\n"
                          "Writable=false\n")
        .arg(CalendarFileUri(calendarPath))
        .toUtf8();
}
