#include "events/EventFile.h"

#include "app/AppState.h"
#include "events/EventLayouts.h"
#include "events/EventList.h"
#include "events/UQuelbin3Eventi.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::InOutError;

// "Quelbin Team", each byte being the character's code plus its position (1 to 12), so that
// the name does not stand in the binary as plain text.
constexpr std::array<unsigned char, 12> EncodedMaker = {82,  119, 104, 112, 103, 111,
                                                        117, 40,  93,  111, 108, 121};

// The length of "Quelbin 2.": files of any release of the same major version are accepted.
constexpr qsizetype MajorVersionPrefixLength = 10;

// Owns one POSIX file descriptor and closes it on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }
    int get() const noexcept { return fd_; }
    // Closes at once and tells whether the close reported an error, which on some file
    // systems is where a failed write shows up.
    bool closeReportingSuccess() noexcept { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

enum class Access { Read, Write };

// The platform knows four kinds of file error. Beyond the errors that name one of them, a
// failure to read counts as a refused access and a failure to write as a full disk, the
// likeliest cause of each.
[[noreturn]] void ThrowFileError(int error, Access access) {
    using Kind = InOutError::Kind;
    switch (error) {
    case ENOENT:
    case ENOTDIR: // a folder of the path is a file: there is no such file either
        throw InOutError(Kind::FileNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        throw InOutError(Kind::AccessDenied);
    case ENOSPC:
    case EDQUOT:
        throw InOutError(Kind::DiskFull);
    default:
        throw InOutError(access == Access::Read ? Kind::AccessDenied : Kind::DiskFull);
    }
}

QByteArray NativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString EventFilePath(const AppState& state) {
    return state.DataDir + QLatin1String(EventFileName);
}

// Reads until size bytes are in or the file ends; gives the count read.
std::size_t ReadUpTo(const FileDescriptor& file, char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t count = ::read(file.get(), buffer + total, size - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            ThrowFileError(errno, Access::Read);
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    return total;
}

enum class RecordRead { Complete, EndOfFile };

// The next 52 bytes; a file that ends inside them cannot be read beyond its end.
RecordRead ReadRecord(const FileDescriptor& file, RecordBytes& bytes) {
    const std::size_t count = ReadUpTo(file, bytes.data(), bytes.size());
    if (count == 0)
        return RecordRead::EndOfFile;
    if (count < bytes.size())
        throw InOutError(InOutError::Kind::ReadBeyondEnd);
    return RecordRead::Complete;
}

// Hands each further record of the file to take, in order. Records are read a thousand at a
// time rather than with a system call each, which a large file feels. A file that ends inside a
// record cannot be read beyond its end; the records before it are taken.
template <class Take> void ReadRecords(const FileDescriptor& file, Take take) {
    constexpr std::size_t RecordsPerRead = 1024;
    std::vector<char> block(RecordsPerRead * EventRecordSize);
    RecordBytes record{};
    for (;;) {
        const std::size_t count = ReadUpTo(file, block.data(), block.size());
        for (std::size_t start = 0; start + EventRecordSize <= count; start += EventRecordSize) {
            std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(start), EventRecordSize,
                        record.begin());
            take(record);
        }
        if (count % EventRecordSize != 0)
            throw InOutError(InOutError::Kind::ReadBeyondEnd);
        if (count < block.size())
            return;
    }
}

void WriteAll(const FileDescriptor& file, const QByteArray& content) {
    std::size_t total = 0;
    const auto size = static_cast<std::size_t>(content.size());
    while (total < size) {
        const ssize_t count = ::write(file.get(), content.constData() + total, size - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            ThrowFileError(errno, Access::Write);
        if (count == 0)
            throw InOutError(InOutError::Kind::DiskFull);
        total += static_cast<std::size_t>(count);
    }
}

std::optional<EventFileHeader> ReadHeader(const QString& path) {
    const FileDescriptor file(::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        return std::nullopt;
    RecordBytes bytes{};
    if (ReadRecord(file, bytes) != RecordRead::Complete)
        return std::nullopt;
    return ParseEventFileHeader(bytes);
}

bool IsHeaderOfThisProgram(const EventFileHeader& header) {
    const QString version = QLatin1String(EventFileVersion);
    return header.Maker == MakerText() && header.Stamp == Stamp &&
           header.Version.left(MajorVersionPrefixLength) == version.left(MajorVersionPrefixLength);
}

QByteArray EventFileContent(const EventList& events, const platform::FormatSettings& settings,
                            int referenceYear) {
    const EventFileHeader header{MakerText().left(20), QLatin1String(EventFileVersion), Stamp};
    const RecordBytes headerBytes = SerializeEventFileHeader(header);
    QByteArray content;
    content.reserve(static_cast<qsizetype>(events.count() + 1) *
                    static_cast<qsizetype>(EventRecordSize));
    content.append(headerBytes.data(), static_cast<qsizetype>(headerBytes.size()));
    for (int i = 0; i < events.count(); ++i) {
        const RecordBytes record =
            SerializeEventRecord(EventRecordFromLine(events.line(i), settings, referenceYear));
        content.append(record.data(), static_cast<qsizetype>(record.size()));
    }
    return content;
}

// The permission bits of an existing regular file; nullopt when there is none.
std::optional<mode_t> ExistingFileMode(const QByteArray& path) {
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_mode & 07777;
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Makes the rename itself durable; a folder that cannot be synced loses nothing already
// written, so a failure here is not reported.
void SyncFolder(const QByteArray& folder) {
    const FileDescriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.isOpen())
        ::fsync(directory.get());
}

// A new file with a unique name next to the target. Unless it has been renamed over the
// target, it is removed again when the object goes.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& target) : file_(CreateNextTo(target, path_)) {}
    ~TemporaryFile() {
        if (!renamed_)
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void write(const QByteArray& content) { WriteAll(file_, content); }

    // Failing to copy the bits (a file system without them) does not stop the save.
    void setMode(mode_t mode) { ::fchmod(file_.get(), mode); }

    // Everything on the disk and the file closed, so that the rename cannot expose a file
    // that a crash would leave incomplete.
    void finish() {
        if (::fsync(file_.get()) != 0)
            ThrowFileError(errno, Access::Write);
        if (!file_.closeReportingSuccess())
            ThrowFileError(errno, Access::Write);
    }

    void renameOver(const QByteArray& target) {
        if (::rename(path_.constData(), target.constData()) != 0)
            ThrowFileError(errno, Access::Write);
        renamed_ = true;
    }

private:
    // Opens a file of a new name and gives its descriptor; path receives the name.
    static int CreateNextTo(const QByteArray& target, QByteArray& path) {
        constexpr int Attempts = 100;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            path = target + ".tmp" + QByteArray::number(QRandomGenerator::system()->generate(), 36);
            // Created like any new file (0666 less the umask); the caller sets other bits.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                return fd;
            if (errno != EEXIST)
                ThrowFileError(errno, Access::Write);
        }
        ThrowFileError(EEXIST, Access::Write);
    }

    // Declared first: CreateNextTo fills it while file_ is being built.
    QByteArray path_;
    FileDescriptor file_;
    bool renamed_ = false;
};

// Either the whole new content stands under path afterwards, or the old file is untouched.
void ReplaceFile(const QString& path, const QByteArray& content) {
    const QByteArray target = NativePath(path);
    const std::optional<mode_t> oldMode = ExistingFileMode(target);
    TemporaryFile temporary(target);
    temporary.write(content);
    if (oldMode)
        temporary.setMode(*oldMode);
    temporary.finish();
    temporary.renameOver(target);
    SyncFolder(FolderOf(target));
}

// Keeps the file at path, as it stands, as path + ".bak" (replacing an older backup), before
// a save replaces it with a list that does not hold all of it. A hard link costs nothing; where
// the file system has none, the bytes are copied.
void KeepBackup(const QString& path) {
    const QByteArray target = NativePath(path);
    if (!ExistingFileMode(target))
        return;
    const QString backupPath = path + QStringLiteral(".bak");
    const QByteArray backup = NativePath(backupPath);
    if (::unlink(backup.constData()) != 0 && errno != ENOENT)
        ThrowFileError(errno, Access::Write);
    if (::link(target.constData(), backup.constData()) == 0)
        return;
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly))
        ThrowFileError(ENOENT, Access::Read);
    ReplaceFile(backupPath, old.readAll());
}

} // namespace

QString MakerText() {
    QString text;
    text.reserve(static_cast<qsizetype>(EncodedMaker.size()));
    for (std::size_t i = 0; i < EncodedMaker.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        text += QChar(EncodedMaker[i] - position);
    }
    return text;
}

bool FileCanOpen(const QString& path) {
    if (path.isEmpty())
        return false;
    const FileDescriptor file(::open(NativePath(path).constData(), O_RDWR | O_CLOEXEC));
    return file.isOpen();
}

bool ValidateEventFile(const QString& path) {
    try {
        if (!FileCanOpen(path))
            return false;
        const std::optional<EventFileHeader> header = ReadHeader(path);
        return header && IsHeaderOfThisProgram(*header);
    } catch (...) {
        // A failed read is one more way for a file not to be ours.
        return false;
    }
}

void LoadEventList(AppState& state) {
    EventList& events = state.Eventi->events();
    // However the load ends, every line then in the list came from the file: nothing the user
    // typed is left that the file lacks.
    struct MarkWritten {
        EventList& list;
        ~MarkWritten() { list.markWritten(); }
    } markWritten{events};
    events.clear();
    // Until the whole file is read, the list does not hold all of it.
    state.IncompleteEventFile = EventFilePath(state);
    // Read and write, as FileCanOpen checks: a file that validated also loads.
    const FileDescriptor file(
        ::open(NativePath(EventFilePath(state)).constData(), O_RDWR | O_CLOEXEC));
    if (!file.isOpen())
        ThrowFileError(errno, Access::Read);
    RecordBytes bytes{};
    if (ReadRecord(file, bytes) != RecordRead::Complete)
        throw InOutError(InOutError::Kind::ReadBeyondEnd);

    const platform::FormatSettings& settings = state.services.formats.current();
    QStringList lines;
    try {
        ReadRecords(file, [&](const RecordBytes& record) {
            lines << EventLineFromRecord(ParseEventRecord(record), settings);
        });
    } catch (...) {
        // The events read so far are kept: a save after a failed load then keeps them too.
        events.replaceAll(lines);
        throw;
    }
    events.replaceAll(lines);
    state.IncompleteEventFile.clear();
}

void SaveEventList(AppState& state) {
    // Every record is built before the file is touched, so a date column that does not parse
    // leaves the old file as it was.
    const QByteArray content =
        EventFileContent(state.Eventi->events(), state.services.formats.current(),
                         state.services.clock.today().year());
    const QString path = EventFilePath(state);
    // The file could not be read in whole, so the list lacks events that only the file holds:
    // they are kept beside it instead of being lost to the save.
    if (state.IncompleteEventFile == path)
        KeepBackup(path);
    ReplaceFile(path, content);
    state.Eventi->events().markWritten();
    if (state.IncompleteEventFile == path)
        state.IncompleteEventFile.clear();
}

QByteArray EventListAsFile(AppState& state) {
    return EventFileContent(state.Eventi->events(), state.services.formats.current(),
                            state.services.clock.today().year());
}
