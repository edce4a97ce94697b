#include "core/MurphyFile.h"

#include "platform/Errors.h"
#include "platform/Windows1252.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

using platform::InOutError;

constexpr char EndOfText = 26; // Ctrl-Z
constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// Owns one POSIX file descriptor opened for reading and closes it on every path out.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) {
        const QByteArray nativePath = QFile::encodeName(path);
        fd_ = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
        openError_ = fd_ < 0 ? errno : 0;
    }
    ~ReadOnlyFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }
    int get() const noexcept { return fd_; }
    // The errno of a failed open, taken before anything else could change errno.
    int openError() const noexcept { return openError_; }

private:
    int fd_ = -1;
    int openError_ = 0;
};

// The platform knows a missing file and a refused access; every other failure to open or
// read (a folder in place of the file, a device error) counts as a refused access.
[[noreturn]] void ThrowReadError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        throw InOutError(InOutError::Kind::FileNotFound);
    default:
        throw InOutError(InOutError::Kind::AccessDenied);
    }
}

QByteArray ReadWhole(const ReadOnlyFile& file) {
    QByteArray content;
    std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            ThrowReadError(errno);
        if (count == 0)
            return content;
        content.append(buffer.data(), count);
    }
}

// A U+FEFF at the start of a line is text: only the file's first one is a byte order mark,
// and TextPart has dropped that already. Dropping more would change the lines on every
// further reading and writing.
QString DecodeLine(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return platform::DecodeWindows1252(bytes);
    return text;
}

// The text before the first Ctrl-Z, without a leading byte order mark.
QByteArray TextPart(const QByteArray& content) {
    const qsizetype end = content.indexOf(EndOfText);
    QByteArray text = end < 0 ? content : content.left(end);
    if (text.startsWith(Utf8ByteOrderMark))
        text.remove(0, qsizetype(sizeof Utf8ByteOrderMark) - 1);
    return text;
}

} // namespace

QStringList MurphyLinesOf(const QByteArray& content) {
    const QByteArray text = TextPart(content);
    QStringList lines;
    qsizetype lineStart = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const char c = text.at(at);
        if (c != '\r' && c != '\n') {
            ++at;
            continue;
        }
        lines << DecodeLine(text.sliced(lineStart, at - lineStart));
        const bool crLf = c == '\r' && at + 1 < text.size() && text.at(at + 1) == '\n';
        at += crLf ? 2 : 1;
        lineStart = at;
    }
    if (lineStart < text.size())
        lines << DecodeLine(text.sliced(lineStart));
    return lines;
}

QStringList ReadMurphyFile(const QString& path) {
    const ReadOnlyFile file(path);
    if (!file.isOpen())
        ThrowReadError(file.openError());
    return MurphyLinesOf(ReadWhole(file));
}

qsizetype MurphyPairCount(const QStringList& lines) {
    return std::max<qsizetype>(lines.size(), 1) / 2;
}

qsizetype DrawMurphyPick(qsizetype pairCount, std::uint32_t seed) {
    if (pairCount <= 0)
        return 0;
    std::mt19937 generator(seed);
    std::uniform_int_distribution<qsizetype> below(0, pairCount - 1);
    return below(generator);
}

MurphyMessage MurphyMessageForPick(const QStringList& lines, qsizetype pick) {
    // Reads pairs from the start as a text file is read: a line read after the end is empty,
    // and the end of the file stops the reading before the pick is compared.
    qsizetype next = 0;
    const auto readLine = [&] { return next < lines.size() ? lines.at(next++) : QString(); };
    MurphyMessage shown;
    qsizetype pairsRead = 0;
    do {
        ++pairsRead;
        shown.first = readLine();
        shown.second = readLine();
    } while (next < lines.size() && pairsRead != pick);
    return shown;
}
