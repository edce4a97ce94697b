/*
 * Works out where the XDG autostart entry lives, which launcher it runs and what text it holds,
 * then writes it whole through ReplaceFileAtomically or removes it. DesktopExecArgument escapes
 * the launcher path for the Exec line. Failures to make the folder, write the entry or remove it
 * become one-line AutostartError messages that name the path.
 */
#include "platform/Autostart.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

AutostartError Refused(const QString& what, const QString& path, const QString& why) {
    return AutostartError(QStringLiteral("%1 %2: %3").arg(what, path, why).toStdString());
}

} // namespace

QString AutostartEntryPath(const QString& xdgConfigHome, const QString& home) {
    // A value that is empty or relative is ignored, so with home /home/a the result is
    // /home/a/.config/autostart/quelbin.desktop; cleanPath folds doubled or trailing separators.
    const QString configHome = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                                   ? xdgConfigHome
                                   : home + QStringLiteral("/.config");
    return QDir::cleanPath(configHome + QStringLiteral("/autostart/quelbin.desktop"));
}

QString AutostartEntryPath() {
    return AutostartEntryPath(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

QString LauncherBeside(const QString& programFolder) {
    const QFileInfo launcher(QDir(programFolder).filePath(QLatin1String(LauncherCommand)));
    // With no folder given, or no executable regular file there, the bare command name is left for
    // PATH to find.
    if (programFolder.isEmpty() || !launcher.isFile() || !launcher.isExecutable())
        return QLatin1String(LauncherCommand);
    return launcher.absoluteFilePath();
}

QString DesktopExecArgument(const QString& argument) {
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString written = argument;
    // A % starts a field code in an Exec value, so a literal one is doubled first.
    written.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const bool quoted =
        std::any_of(written.begin(), written.end(), [](QChar c) { return Reserved.contains(c); });
    if (quoted) {
        QString inQuotes;
        // Inside the double quotes a backslash goes before each of ", `, $ and \.
        for (const QChar c : written) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                inQuotes += u'\\';
            inQuotes += c;
        }
        written = QLatin1Char('"') + inQuotes + QLatin1Char('"');
    }
    // The value-level escaping also doubles the backslashes that quoting added: a$b becomes "a\$b"
    // and then "a\\$b".
    written.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    written.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    written.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return written;
}

QByteArray AutostartEntryText(const QString& launcher) {
    return QByteArray("[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=Quelbin\n"
                      "Comment=Alarm clock and reminder of birthdays, name days and anniversaries\n"
                      "Comment[it]=Sveglia e promemoria di compleanni, onomastici e anniversari\n"
                      "Exec=") +
           DesktopExecArgument(launcher).toUtf8() +
           "\n"
           "Icon=quelbin\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void WriteAutostartEntry(const QString& path, const QString& launcher) {
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code failure;
    // The error-code overload reports failure instead of throwing, and an existing folder is no
    // failure.
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), failure);
    if (failure)
        throw Refused(QStringLiteral("impossibile creare la cartella"), folder,
                      QString::fromStdString(failure.message()));
    try {
        ReplaceFileAtomically(path, AutostartEntryText(launcher));
    } catch (const FileSystemError& error) {
        throw Refused(QStringLiteral("impossibile scrivere"), path,
                      QString::fromLocal8Bit(error.what()));
    }
}

bool RemoveAutostartEntry(const QString& path) {
    const QFileInfo entry(path);
    // A dangling symbolic link counts as an entry even though exists() reports it missing, and the
    // link itself is what gets removed.
    if (!entry.exists() && !entry.isSymLink())
        return false;
    QFile file(path);
    if (!file.remove())
        throw Refused(QStringLiteral("impossibile rimuovere"), path, file.errorString());
    return true;
}

} // namespace platform
