// The Murphy file as the program reads it: any bytes become lines, and those lines and the
// pairs picked from them hold what the viewer relies on.

#include "FuzzSupport.h"

#include "core/MurphyFile.h"

#include <QHash>

#include <algorithm>

namespace {

// Enough picks to cover the start, the end and the odd last line of small files, without
// making long inputs slow.
constexpr qsizetype MaxPicksChecked = 64;

void CheckLinesHoldNoLineEnds(const QStringList& lines) {
    for (const QString& line : lines) {
        const bool clean =
            !line.contains(u'\r') && !line.contains(u'\n') && !line.contains(u'\x1a');
        fuzz::Require(clean, "no line holds CR, LF or Ctrl-Z", fuzz::Shown(line));
    }
}

// Each line written as UTF-8 and ended with CR LF (or LF alone) reads back as it was. The
// byte order mark in front keeps a first line that begins with U+FEFF from losing it.
void CheckWrittenLinesReadBack(const QStringList& lines) {
    for (const char* lineEnd : {"\r\n", "\n"}) {
        QByteArray written = QByteArrayLiteral("\xEF\xBB\xBF");
        for (const QString& line : lines)
            written += line.toUtf8() + lineEnd;
        const QStringList again = MurphyLinesOf(written);
        fuzz::Require(again == lines, "lines written as UTF-8 read back the same",
                      QStringLiteral("%1 lines before, %2 after; written %3")
                          .arg(lines.size())
                          .arg(again.size())
                          .arg(fuzz::Shown(written)));
    }
}

// Whatever follows a Ctrl-Z is not part of the text.
void CheckEndOfTextEndsTheText(const QByteArray& content, const QStringList& lines) {
    const QStringList withTail = MurphyLinesOf(content + '\x1a' + content);
    fuzz::Require(withTail == lines, "bytes after a Ctrl-Z add no lines and change none");
}

// The pair each pick shows, as the header describes it: pick k (1 or more) shows lines 2k-1
// and 2k, pick 0 the last pair read, which for an odd count is the lone last line.
MurphyMessage ExpectedMessage(const QStringList& lines, qsizetype pick) {
    const auto lineAt = [&](qsizetype index) {
        return index >= 0 && index < lines.size() ? lines.at(index) : QString();
    };
    if (pick >= 1)
        return {lineAt(2 * pick - 2), lineAt(2 * pick - 1)};
    if (lines.isEmpty())
        return {};
    if (lines.size() % 2 == 1)
        return {lines.back(), QString()};
    return {lineAt(lines.size() - 2), lines.back()};
}

void CheckPicks(const QStringList& lines, std::uint32_t seed) {
    const qsizetype pairs = MurphyPairCount(lines);
    // Whole pairs only: a lone last line makes no pair, and an empty file counts as one line.
    const qsizetype counted = std::max<qsizetype>(lines.size(), 1);
    fuzz::Require(2 * pairs <= counted && counted < 2 * pairs + 2,
                  "the pair count is the number of whole pairs in the lines",
                  QStringLiteral("%1 pairs of %2 lines").arg(pairs).arg(lines.size()));

    const qsizetype drawn = DrawMurphyPick(pairs, seed);
    fuzz::Require(drawn >= 0 && drawn < std::max<qsizetype>(pairs, 1),
                  "the drawn pick lies in 0 .. pair count - 1",
                  QStringLiteral("pick %1 of %2 pairs").arg(drawn).arg(pairs));

    const qsizetype lastChecked = std::min(pairs, MaxPicksChecked);
    for (qsizetype pick = 0; pick <= lastChecked; ++pick) {
        const MurphyMessage shown = MurphyMessageForPick(lines, pick);
        fuzz::Require(shown == ExpectedMessage(lines, pick), "a pick shows its own pair",
                      QStringLiteral("pick %1 of %2 lines: %3 / %4")
                          .arg(pick)
                          .arg(lines.size())
                          .arg(fuzz::Shown(shown.first), fuzz::Shown(shown.second)));
        const bool fromTheFile = (lines.isEmpty() || lines.contains(shown.first)) &&
                                 (shown.second.isEmpty() || lines.contains(shown.second));
        fuzz::Require(fromTheFile, "the message shown is made of the file's lines");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray content = fuzz::BytesOf(data, size);
    const QStringList lines = MurphyLinesOf(content);
    CheckLinesHoldNoLineEnds(lines);
    CheckWrittenLinesReadBack(lines);
    CheckEndOfTextEndsTheText(content, lines);
    CheckPicks(lines, static_cast<std::uint32_t>(qHash(content)));
    return 0;
}
