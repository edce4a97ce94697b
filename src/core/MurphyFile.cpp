#include "core/MurphyFile.h"

#include "platform/PosixFile.h"
#include "platform/Windows1252.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <random>

namespace {

constexpr char EndOfText = 26; // Ctrl-Z
constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";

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
    const std::optional<QByteArray> content =
        platform::WithInOutErrors(platform::FileAccess::Read, [&] {
            return platform::ReadWholeUpTo(platform::OpenRegularFile(QFile::encodeName(path)),
                                           LargestMurphyFile);
        });
    // Far more sayings than anyone keeps: a file that cannot be read.
    if (!content)
        throw platform::InOutError(platform::InOutError::Kind::AccessDenied);
    return MurphyLinesOf(*content);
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
