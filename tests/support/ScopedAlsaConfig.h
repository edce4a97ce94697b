#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <stdexcept>

namespace platform::test {

// Points ALSA at a configuration of its own for as long as it lives: the system configuration
// first, then `default` redefined. ALSA caches its configuration per process and reads it
// again only when the list of files or their inode and mtime change, so each instance writes
// a file under a name never used before; rewriting one file within the same second would go
// unnoticed. `settings`, when given, are lines of the user's own configuration that come before
// the redefinition.
class ScopedAlsaConfig {
public:
    ScopedAlsaConfig(const QString& directory, const QString& defaultPcm,
                     const QString& settings = QString())
        : hadPrevious_(qEnvironmentVariableIsSet(kVariable)), previous_(qgetenv(kVariable)) {
        static int instances = 0;
        const QString path =
            QDir(directory).filePath(QStringLiteral("alsa-%1.conf").arg(++instances));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + path.toStdString());
        file.write("</usr/share/alsa/alsa.conf>\n");
        if (!settings.isEmpty())
            file.write(settings.toUtf8() + '\n');
        file.write(QStringLiteral("pcm.!default { %1 }\n").arg(defaultPcm).toUtf8());
        file.close();
        qputenv(kVariable, QFile::encodeName(path));
    }

    ~ScopedAlsaConfig() {
        if (hadPrevious_)
            qputenv(kVariable, previous_);
        else
            qunsetenv(kVariable);
    }

    ScopedAlsaConfig(const ScopedAlsaConfig&) = delete;
    ScopedAlsaConfig& operator=(const ScopedAlsaConfig&) = delete;

    // A device that writes every byte it is given to `rawPath`, unchanged.
    static QString fileDevice(const QString& rawPath) {
        return QStringLiteral(R"(type file slave.pcm "null" file "%1" format "raw")").arg(rawPath);
    }

    // A device that takes linear PCM only and passes it on to `rawPath` as S16_LE.
    static QString sixteenBitOnlyDevice(const QString& rawPath) {
        return QStringLiteral("type linear slave { pcm { %1 } format S16_LE }")
            .arg(fileDevice(rawPath));
    }

    // A device that takes µ-law samples only, which the player never sends.
    static QString muLawOnlyDevice() {
        return QStringLiteral(R"(type mulaw slave { pcm "null" format S16_LE })");
    }

    // A sound card that does not exist, as on a machine without one.
    static QString missingCard() { return QStringLiteral("type hw card 9"); }

private:
    static constexpr const char* kVariable = "ALSA_CONFIG_PATH";
    bool hadPrevious_;
    QByteArray previous_;
};

} // namespace platform::test
