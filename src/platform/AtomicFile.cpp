#include "platform/AtomicFile.h"

#include "platform/FileAttributes.h"
#include "platform/StaleTemporaryFiles.h"
#include "platform/WritePath.h"

#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The errno with which hard links fail while a test refuses them; 0 otherwise.
int refusedHardLinkError = 0;

// What a test watches each temporary file with before its content is written; none otherwise.
TemporaryFileWatch::Watch* temporaryFileWatch = nullptr;

[[noreturn]] void Fail(const char* call) {
    throw FileSystemError(errno, call);
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// Makes a rename durable; a folder that cannot be synced loses nothing already written, so a
// failure here is not reported.
void SyncFolder(const QByteArray& folder) {
    const Descriptor directory = OpenFile(folder, O_RDONLY | O_DIRECTORY);
    if (directory.isOpen())
        ::fsync(directory.get());
}

// A new file with a unique name next to the target, with the attributes kept, where given, of
// the file it is to replace. Unless it has been renamed over the target, it is removed again
// when the object goes.
class TemporaryFile {
public:
    TemporaryFile(const QByteArray& target, const std::optional<FileAttributes>& kept)
        : file_(CreateNextTo(target, kept ? OwnerOnlyMode : 0666, path_)) {
        // Before any content: whoever could open the file now could read all that comes.
        if (kept)
            kept->giveTo(file_, path_);
    }
    ~TemporaryFile() {
        if (!renamed_)
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(const QByteArray& content) {
        if (temporaryFileWatch)
            (*temporaryFileWatch)(file_.get(), path_);
        WriteAll(file_, content);
    }

    // Moves the file's modification time to the whole second after the old file's where the
    // write left it within that second or before.
    void setModifiedAfter(const struct timespec& old) {
        struct stat status {};
        if (::fstat(file_.get(), &status) != 0)
            Fail("fstat");
        if (status.st_mtim.tv_sec > old.tv_sec)
            return;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {old.tv_sec + 1, 0}};
        if (::futimens(file_.get(), times) != 0)
            Fail("futimens");
    }

    // Everything on the disk and the file closed, so that the rename cannot expose a file
    // that a crash would leave incomplete.
    void finish() { SyncAndClose(file_); }

    void renameOver(const QByteArray& target) {
        if (::rename(path_.constData(), target.constData()) != 0)
            Fail("rename");
        renamed_ = true;
    }

private:
    // Opens a file of a new name, made with mode less the umask; path receives the name.
    static Descriptor CreateNextTo(const QByteArray& target, mode_t mode, QByteArray& path) {
        constexpr int Attempts = 100;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            path = TemporaryNameBeside(target);
            Descriptor file = OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, mode);
            if (file.isOpen())
                return file;
            if (errno != EEXIST)
                Fail("open");
        }
        throw FileSystemError(EEXIST, "open");
    }

    // Declared first: CreateNextTo fills it while file_ is being built.
    QByteArray path_;
    Descriptor file_;
    bool renamed_ = false;
};

// The modification time of an existing file; nullopt when there is none.
std::optional<struct timespec> ModifiedTime(const QByteArray& path) {
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return status.st_mtim;
}

// Puts the content in place of target, a path with no link at its end; kept, when given,
// holds the attributes the new file takes over (else it is made like any new file), and the
// new file is made newer than oldTime, when given, by a whole second.
void Replace(const QByteArray& target, const QByteArray& content,
             const std::optional<FileAttributes>& kept,
             std::optional<struct timespec> oldTime = std::nullopt) {
    RemoveStaleTemporaryFiles(QFile::decodeName(target));
    TemporaryFile temporary(target, kept);
    temporary.write(content);
    if (oldTime)
        temporary.setModifiedAfter(*oldTime);
    temporary.finish();
    temporary.renameOver(target);
    SyncFolder(FolderOf(target));
}

int HardLink(const char* existing, const char* newPath) {
    if (refusedHardLinkError != 0) {
        errno = refusedHardLinkError;
        return -1;
    }
    return ::link(existing, newPath);
}

// Links source under a new name beside copy, then renames that name over copy, so that an
// older copy goes only once the new one stands. False when the file system makes no link.
bool LinkInPlaceOf(const QByteArray& source, const QByteArray& copy) {
    RemoveStaleTemporaryFiles(QFile::decodeName(copy));
    constexpr int Attempts = 100;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QByteArray name = TemporaryNameBeside(copy);
        if (HardLink(source.constData(), name.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(name.constData(), copy.constData()) != 0) {
            const int error = errno;
            ::unlink(name.constData());
            throw FileSystemError(error, "rename");
        }
        SyncFolder(FolderOf(copy));
        return true;
    }
    return false;
}

FileIdentity IdentityFrom(const struct stat& status) {
    return {static_cast<quint64>(status.st_dev), static_cast<quint64>(status.st_ino),
            static_cast<qint64>(status.st_size), static_cast<qint64>(status.st_mtim.tv_sec),
            static_cast<qint64>(status.st_mtim.tv_nsec)};
}

} // namespace

std::optional<FileIdentity> IdentityOf(const QString& path) {
    struct stat status {};
    if (::stat(Native(path).constData(), &status) != 0)
        return std::nullopt;
    return IdentityFrom(status);
}

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return IdentityFrom(status);
}

QString WriteTarget(const QString& path) {
    return QFile::decodeName(ResolvedWritePath(Native(path)));
}

void CheckMayRewrite(const QString& path) {
    // Looked at before it is opened: opening a device or a pipe can wait or act.
    CheckWritableKind(Native(path));
    // Opened for writing, without truncating, and closed again: the system checks exactly
    // what a rewrite in place would meet, and the file is left as it was.
    const Descriptor file = OpenFile(Native(path), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (!file.isOpen() && errno != ENOENT)
        Fail("open");
}

void ReplaceFileAtomically(const QString& path, const QByteArray& content) {
    const QString target = WriteTarget(path);
    CheckMayRewrite(target);
    const QByteArray native = Native(target);
    Replace(native, content, FileAttributes::Of(native));
}

void ReplaceFileAtomicallyAsNewer(const QString& path, const QByteArray& content) {
    const QString target = WriteTarget(path);
    CheckMayRewrite(target);
    const QByteArray native = Native(target);
    Replace(native, content, FileAttributes::Of(native), ModifiedTime(native));
}

void KeepCopy(const QString& path, const QString& copyPath) {
    const QByteArray source = Native(WriteTarget(path));
    const std::optional<FileAttributes> attributes = FileAttributes::Of(source);
    if (!attributes)
        return;
    const QByteArray copy = Native(copyPath);
    if (MayHardLinkAt(source, copy) && LinkInPlaceOf(source, copy))
        return;
    // The copy has the file's attributes before it holds a byte, so that nobody the file
    // keeps out can read it in its new folder.
    const QByteArray content =
        ReadWhole(OpenFileOrThrow(source, O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
    Replace(copy, content, attributes);
}

HardLinksRefused::HardLinksRefused(int error)
    : previous_(std::exchange(refusedHardLinkError, error)) {}

HardLinksRefused::~HardLinksRefused() {
    refusedHardLinkError = previous_;
}

TemporaryFileWatch::TemporaryFileWatch(Watch watch)
    : watch_(std::move(watch)), previous_(std::exchange(temporaryFileWatch, &watch_)) {}

TemporaryFileWatch::~TemporaryFileWatch() {
    temporaryFileWatch = previous_;
}

} // namespace platform
