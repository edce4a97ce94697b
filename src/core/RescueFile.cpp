#include "core/RescueFile.h"

#include "platform/Errors.h"
#include "platform/PosixFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Descriptor;
using platform::InOutError;

// Names tried after the first one is taken, before giving up.
constexpr int FurtherNames = 99;

// Makes the folder and those above it, which the user alone may enter where they are new.
void MakeFolder(const QString& folder) {
    const QStringList parts = QDir::cleanPath(folder).split(u'/');
    QString path;
    for (const QString& part : parts) {
        path += part + u'/';
        if (part.isEmpty())
            continue;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            throw platform::FileSystemError(errno, "mkdir");
    }
}

// The bytes go to a new file that is removed again unless all of them reached the disk.
class NewFile {
public:
    NewFile(QByteArray path, Descriptor file) : path_(std::move(path)), file_(std::move(file)) {}
    ~NewFile() {
        if (!complete_)
            ::unlink(path_.constData());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void writeWhole(const QByteArray& content) {
        platform::WriteAll(file_, content);
        platform::SyncAndClose(file_);
        complete_ = true;
    }

private:
    QByteArray path_;
    Descriptor file_;
    bool complete_ = false;
};

QString NameWithNumber(const QString& name, int number) {
    if (number == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    return name.left(dot) + QStringLiteral("-%1").arg(number) + name.mid(dot);
}

} // namespace

QString RescueFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative setting would make the place depend on the working directory; the XDG rules
    // say to ignore it.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/quelbin"));
}

QString RescueFileName(const QDateTime& moment) {
    return QStringLiteral("Quelbin-") + moment.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
           QStringLiteral(".Ric");
}

QString WriteRescueFile(const QByteArray& content, const QString& folder, const QDateTime& moment) {
    return platform::WithInOutErrors(platform::FileAccess::Write, [&] {
        MakeFolder(folder);
        const QString name = RescueFileName(moment);
        for (int number = 1; number <= 1 + FurtherNames; ++number) {
            const QString path = QDir(folder).filePath(NameWithNumber(name, number));
            const QByteArray nativePath = QFile::encodeName(path);
            Descriptor file = platform::OpenFile(nativePath, O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (!file.isOpen() && errno == EEXIST)
                continue;
            if (!file.isOpen())
                throw platform::FileSystemError(errno, "open");
            NewFile(nativePath, std::move(file)).writeWhole(content);
            return path;
        }
        // Every name taken.
        throw InOutError(InOutError::Kind::AccessDenied);
    });
}
