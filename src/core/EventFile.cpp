#include "core/EventFile.h"

#include "core/DataFiles.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "platform/Errors.h"
#include "platform/PosixFile.h"
#include "platform/RegionalSettings.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using platform::Descriptor;
using platform::FileAccess;
using platform::InOutError;

// The length of "Quelbin 2.": files of any release of the same major version are accepted.
constexpr qsizetype MajorVersionPrefixLength = 10;

QByteArray NativePath(const QString& path) {
    return QFile::encodeName(path);
}

enum class RecordRead { Complete, EndOfFile };

// The next 52 bytes; a file that ends inside them cannot be read beyond its end.
RecordRead ReadRecord(const Descriptor& file, RecordBytes& bytes) {
    const std::size_t count = platform::ReadAtMost(file, bytes.data(), bytes.size());
    if (count == 0)
        return RecordRead::EndOfFile;
    if (count < bytes.size())
        throw InOutError(InOutError::Kind::ReadBeyondEnd);
    return RecordRead::Complete;
}

// Hands each further record of the file to take, in order. Records are read a thousand at a
// time rather than with a system call each, which a large file feels. A file that ends inside a
// record cannot be read beyond its end; the records before it are taken.
template <class Take> void ReadRecords(const Descriptor& file, Take take) {
    constexpr std::size_t RecordsPerRead = 1024;
    std::vector<char> block(RecordsPerRead * EventRecordSize);
    RecordBytes record{};
    for (;;) {
        const std::size_t count = platform::ReadAtMost(file, block.data(), block.size());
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

// Throws platform::FileSystemError when the file cannot be opened or is no regular file.
std::optional<EventFileHeader> ReadHeader(const QString& path) {
    const Descriptor file = platform::OpenRegularFile(NativePath(path));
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

} // namespace

QByteArray EventFileBytes(const EventList& events, const platform::FormatSettings& settings,
                          int referenceYear) {
    const EventFileHeader header{MakerText().left(20), QLatin1String(EventFileVersion), Stamp};
    const RecordBytes headerBytes = SerializeEventFileHeader(header);
    QByteArray content;
    content.reserve(static_cast<qsizetype>(events.count() + 1) *
                    static_cast<qsizetype>(EventRecordSize));
    content.append(headerBytes.data(), static_cast<qsizetype>(headerBytes.size()));
    for (const Event& event : events.events()) {
        const RecordBytes bytes =
            SerializeEventRecord(EventRecordOf(event, settings, referenceYear));
        content.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return content;
}

bool HoldsTooManyRecords(std::int64_t size) {
    return size > static_cast<std::int64_t>(MostEventRecords + 1) *
                      static_cast<std::int64_t>(EventRecordSize);
}

QString EventFileFaultText() {
    return QStringLiteral("File eventi mancante o errato.");
}

bool FileCanOpen(const QString& path) {
    if (path.isEmpty())
        return false;
    try {
        platform::OpenRegularFile(NativePath(path), O_RDWR);
        return true;
    } catch (const platform::FileSystemError&) {
        return false;
    }
}

bool ValidateEventFile(const QString& path) {
    try {
        if (!FileCanOpen(path))
            return false;
        struct stat status {};
        if (::stat(NativePath(path).constData(), &status) != 0 ||
            HoldsTooManyRecords(status.st_size))
            return false;
        const std::optional<EventFileHeader> header = ReadHeader(path);
        return header && IsHeaderOfThisProgram(*header);
    } catch (...) {
        // A failed read is one more way for a file not to be ours.
        return false;
    }
}

EventFileRead ReadEventFile(const QString& path, const platform::FormatSettings& settings) {
    EventFileRead read;
    try {
        platform::WithInOutErrors(FileAccess::Read, [&] {
            // Read and write, as FileCanOpen checks: a file that validated also loads.
            const Descriptor file = platform::OpenRegularFile(NativePath(path), O_RDWR);
            // Taken before the reading, so that a change made meanwhile shows at the next save.
            read.identity = platform::IdentityOfOpenFile(file.get());
            // Refused before anything is allocated for it.
            if (read.identity && HoldsTooManyRecords(read.identity->size))
                throw InOutError(InOutError::Kind::ReadBeyondEnd);
            if (read.identity && read.identity->size > 0)
                read.events.reserve(static_cast<std::size_t>(read.identity->size) /
                                    EventRecordSize);
            RecordBytes bytes{};
            if (ReadRecord(file, bytes) != RecordRead::Complete)
                throw InOutError(InOutError::Kind::ReadBeyondEnd);
            ReadRecords(file, [&](const RecordBytes& record) {
                // A file that grows while it is read stops at the same bound.
                if (read.events.size() >= MostEventRecords)
                    throw InOutError(InOutError::Kind::ReadBeyondEnd);
                read.events.push_back(EventFromRecord(ParseEventRecord(record), settings));
            });
        });
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}
