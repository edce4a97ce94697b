#include "platform/ProgramLock.h"

#include "platform/PosixFile.h"
#include "platform/ProfileService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString PrivateFolderProblem(const QString& path, uid_t owner, FolderUse use) {
    const QByteArray native = QFile::encodeName(path);
    if (use == FolderUse::MakeOrTighten && ::mkdir(native.constData(), S_IRWXU) != 0 &&
        errno != EEXIST)
        return SystemError();
    // Opened without following a link, so that what is checked is what is used.
    const Descriptor folder(
        ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return errno == ELOOP || errno == ENOTDIR ? QStringLiteral("not a folder") : SystemError();
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0)
        return SystemError();
    if (status.st_uid != owner)
        return QStringLiteral("it belongs to another user");
    const mode_t othersRights =
        use == FolderUse::CheckNoOtherWriter ? (S_IWGRP | S_IWOTH) : (S_IRWXG | S_IRWXO);
    if ((status.st_mode & othersRights) == 0)
        return {};
    if (use == FolderUse::CheckOnly)
        return QStringLiteral("other users can enter it");
    if (use == FolderUse::CheckNoOtherWriter)
        return QStringLiteral("other users can write in it");
    // Our own folder, loosened by hand: only its owner could do that, and whatever another
    // user may have left in it meanwhile is never trusted (the socket is replaced, and a peer
    // of another user is not taken for the running copy), so closing it again is safe.
    if (::fchmod(folder.get(), S_IRWXU) != 0)
        return SystemError();
    return {};
}

QString PrivateRuntimeFolder(QStringList* problems) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime) || !QFileInfo(runtime).isDir())
        return {};
    const QString folder = QDir::cleanPath(runtime);
    const QString refused = PrivateFolderProblem(folder, ::getuid(), FolderUse::CheckOnly);
    if (refused.isEmpty())
        return folder;
    if (problems)
        problems->append(QStringLiteral("%1: %2").arg(folder, refused));
    return {};
}

QString PrivateTemporaryFolder(QStringList* problems) {
    // The temporary folder is shared by every user: the files go in a folder of this user
    // alone, whose name another user may have taken first.
    const QString folder = QDir::tempPath() + QStringLiteral("/quelbin-%1").arg(::getuid());
    const QString refused = PrivateFolderProblem(folder, ::getuid(), FolderUse::MakeOrTighten);
    if (refused.isEmpty())
        return folder;
    if (problems)
        problems->append(QStringLiteral("%1: %2").arg(folder, refused));
    return {};
}

QString SettingsFolderKey(const QString& canonicalSettingsFolder) {
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalSettingsFolder.toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
}

QString SettingsLockPathElsewhere(const QString& canonicalSettingsFolder, QString* problem) {
    const QString name =
        QStringLiteral("/quelbin-%1.lock").arg(SettingsFolderKey(canonicalSettingsFolder));
    QStringList problems;
    QString folder = PrivateRuntimeFolder(&problems);
    if (folder.isEmpty())
        folder = PrivateTemporaryFolder(&problems);
    if (!folder.isEmpty())
        return folder + name;
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return {};
}

namespace {

// The lock reads a lock file it finds to learn whether its holder still runs: a pipe or a
// device in its place would hold the start for ever, a folder or a link is no lock of ours.
bool NothingOrRegularFileAt(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT;
    return S_ISREG(status.st_mode);
}

} // namespace

ProgramLock::ProgramLock(QString settingsFolder) : folder_(std::move(settingsFolder)) {}

ProgramLock::~ProgramLock() = default;

ProgramLock::Outcome ProgramLock::tryLock() {
    problem_.clear();
    const QString inFolder = QDir(folder_).filePath(QLatin1String(LockFileName));
    if (QDir().mkpath(folder_)) {
        const Outcome here = tryFile(inFolder);
        if (here != Outcome::NotMade)
            return here;
        problem_ = QStringLiteral("%1 cannot be made").arg(inFolder);
    } else {
        problem_ = QStringLiteral("the folder %1 cannot be made").arg(folder_);
    }
    // Two spellings of one folder (a symbolic link, a trailing slash) must meet on one lock.
    const QString canonical = QFileInfo(folder_).canonicalFilePath();
    QString elsewhereProblem;
    const QString elsewhere = SettingsLockPathElsewhere(
        canonical.isEmpty() ? QDir::cleanPath(QDir(folder_).absolutePath()) : canonical,
        &elsewhereProblem);
    if (elsewhere.isEmpty()) {
        problem_ += QStringLiteral("; ") + elsewhereProblem;
        return Outcome::NotMade;
    }
    const Outcome there = tryFile(elsewhere);
    if (there == Outcome::NotMade)
        problem_ += QStringLiteral("; %1 cannot be made").arg(elsewhere);
    return there;
}

ProgramLock::Outcome ProgramLock::tryFile(const QString& path) {
    if (!NothingOrRegularFileAt(path)) {
        lock_.reset();
        return Outcome::NotMade;
    }
    lock_ = std::make_unique<QLockFile>(path);
    // The lock is held for the whole run, so its age says nothing: only a holder that is no
    // longer running makes it stale.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return Outcome::Taken;
    return lock_->error() == QLockFile::LockFailedError ? Outcome::HeldByAnother : Outcome::NotMade;
}

QString ProgramLock::path() const {
    return lock_ ? lock_->fileName() : QDir(folder_).filePath(QLatin1String(LockFileName));
}

qint64 ProgramLock::holder() const {
    qint64 pid = 0;
    if (lock_ && lock_->getLockInfo(&pid, nullptr, nullptr))
        return pid;
    return 0;
}

} // namespace platform
