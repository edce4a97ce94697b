/*
 * Checks the sayings file from raw bytes to the message shown. MurphyLinesOf splits and decodes
 * bytes into lines, and ReadMurphyFile reads a file into those lines within a size bound,
 * reporting each failure as an InOutError of a given kind. MurphyPairCount, DrawMurphyPick and
 * MurphyMessageForPick then turn the lines into a count of pairs, a drawn pick and the pair to
 * show. Each test builds its own bytes or lines, so no test depends on another.
 */
#include "core/MurphyFile.h"
#include "platform/Errors.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using platform::InOutError;

namespace {

// One row of the splitting table: the raw bytes, the lines they must give, and a name so a failing
// row shows in the trace.
struct LinesCase {
    const char* name;
    QByteArray content;
    QStringList lines;
};

TEST(MurphyLines, SplitAtEveryLineEndUpToTheEndOfText) {
    // CR, LF and CR LF each close a line, and a last line needs no end. Text that is empty after
    // its last end adds no line, and a 0x1A byte ends the text wherever it stands. Each line is
    // decoded on its own, as UTF-8 when its bytes are valid UTF-8 and otherwise as Windows-1252,
    // so one file may mix both.
    const std::vector<LinesCase> cases = {
        {"CR LF", "uno\r\ndue\r\n", {"uno", "due"}},
        {"LF alone, as written on Linux", "uno\ndue\n", {"uno", "due"}},
        {"CR alone", "uno\rdue\r", {"uno", "due"}},
        {"mixed ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"no end after the last line", "uno\r\ndue", {"uno", "due"}},
        {"an empty line before the end counts", "uno\r\n\r\n", {"uno", ""}},
        {"empty lines inside count", "a\n\nb\n", {"a", "", "b"}},
        {"LF then CR are two ends", "a\n\rb", {"a", "", "b"}},
        {"empty file", "", {}},
        {"a lone line end", "\r\n", {""}},
        {"Ctrl-Z hides the rest",
         QByteArray("uno\r\ndue\x1A"
                    "tre\r\nquattro\r\n"),
         {"uno", "due"}},
        {"Ctrl-Z right after a line end",
         QByteArray("uno\r\n\x1A"
                    "due"),
         {"uno"}},
        {"Ctrl-Z first",
         QByteArray("\x1A"
                    "uno\r\n"),
         {}},
        {"UTF-8", "Caff\xC3\xA8 \xE2\x82\xAC\n", {QString::fromUtf8("Caffè €")}},
        {"Windows-1252", "Caff\xE8 \x80\n", {QString::fromUtf8("Caffè €")}},
        {"each line decoded on its own",
         "Citt\xC3\xA0\nCitt\xE0\n",
         {QString::fromUtf8("Città"), QString::fromUtf8("Città")}},
        {"an incomplete UTF-8 sequence is Windows-1252", "fin\xC3\n", {QString::fromUtf8("finÃ")}},
        {"byte order mark dropped", "\xEF\xBB\xBFLegge\nTesto\n", {"Legge", "Testo"}},
        {"only the file's first U+FEFF is a byte order mark",
         "\xEF\xBB\xBF\xEF\xBB\xBFLegge\n\xEF\xBB\xBFTesto\n",
         {QStringLiteral("\uFEFFLegge"), QStringLiteral("\uFEFFTesto")}},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MurphyLinesOf(c.content), c.lines);
    }
}

TEST(MurphyFileRead, ReadsTheLinesOfTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(MurphyFileName);
    WriteBytes(path, "Legge\r\nTesto\xE8\r\n");
    EXPECT_EQ(ReadMurphyFile(path), QStringList({"Legge", QString::fromUtf8("Testoè")}));
}

TEST(MurphyFileRead, AFileOfTheLargestSizeIsReadWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(MurphyFileName);
    // The run of x plus the four bytes of "\nab\n" makes exactly LargestMurphyFile bytes, the most
    // that is still read whole; the error cases below add one byte and are refused.
    QByteArray content = QByteArray(LargestMurphyFile - 4, 'x') + "\nab\n";
    ASSERT_EQ(content.size(), LargestMurphyFile);
    WriteBytes(path, content);
    const QStringList lines = ReadMurphyFile(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1), QStringLiteral("ab"));
}

TEST(MurphyFileRead, FailuresAreInputOutputErrorsOfTheirKind) {
    QTemporaryDir dir;
    const QString path = dir.filePath(MurphyFileName);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        InOutError::Kind kind;
        QString message;
    };
    // A path that leads nowhere is FileNotFound, while a folder, a file over the bound and a
    // device with no end are all AccessDenied, each with the message the window shows.
    const std::vector<Case> cases = {
        {"nothing there", [] {}, InOutError::Kind::FileNotFound, "File not found"},
        {"a link whose target is gone",
         [&] { ASSERT_TRUE(QFile::link(dir.filePath("gone"), path)); },
         InOutError::Kind::FileNotFound, "File not found"},
        {"a folder", [&] { ASSERT_TRUE(QDir(dir.path()).mkdir(MurphyFileName)); },
         InOutError::Kind::AccessDenied, "File access denied"},
        // Read in bounded memory: a file past the bound, or a device that never ends.
        {"one byte more than the largest file read",
         [&] { WriteBytes(path, QByteArray(LargestMurphyFile + 1, 'x')); },
         InOutError::Kind::AccessDenied, "File access denied"},
        {"an endless device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); },
         InOutError::Kind::AccessDenied, "File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder: remove takes away a file or a link, and rmdir a
        // folder left by the folder case, so one case's leftovers cannot change the next.
        QFile::remove(path);
        QDir(dir.path()).rmdir(MurphyFileName);
        c.prepare();
        try {
            ReadMurphyFile(path);
            // Reaching here means the read returned without throwing, which every case counts as a
            // failure.
            ADD_FAILURE() << "no error";
        } catch (const InOutError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Builds the lines "riga 1" to "riga count", so each expectation names exactly which line numbers
// are shown.
QStringList Numbered(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("riga %1").arg(i);
    return lines;
}

TEST(MurphyPick, PairCountIsHalfTheLinesAndAnEmptyFileCountsAsOneLine) {
    // Pairs are the lines halved and rounded down: 5 lines give 2 pairs, and a lone line gives 0,
    // the same as no lines at all.
    const std::vector<std::pair<int, qsizetype>> cases = {{0, 0}, {1, 0}, {2, 1}, {3, 1},
                                                          {4, 2}, {5, 2}, {6, 3}};
    for (const auto& [lineCount, pairs] : cases) {
        SCOPED_TRACE(lineCount);
        EXPECT_EQ(MurphyPairCount(Numbered(lineCount)), pairs);
    }
}

TEST(MurphyPick, ReadingStopsAfterThePickedPairOrRunsToTheEnd) {
    struct Case {
        int lineCount;
        qsizetype pick;
        MurphyMessage shown;
    };
    const std::vector<Case> cases = {
        {0, 0, {"", ""}},
        {1, 0, {"riga 1", ""}},
        {2, 0, {"riga 1", "riga 2"}},
        {3, 0, {"riga 3", ""}}, // lines 1 and 2 are never shown
        {4, 0, {"riga 3", "riga 4"}},
        {4, 1, {"riga 1", "riga 2"}},
        {5, 0, {"riga 5", ""}},
        {5, 1, {"riga 1", "riga 2"}},
        {6, 0, {"riga 5", "riga 6"}},
        {6, 1, {"riga 1", "riga 2"}},
        {6, 2, {"riga 3", "riga 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lineCount << " lines, pick " << c.pick);
        const MurphyMessage shown = MurphyMessageForPick(Numbered(c.lineCount), c.pick);
        EXPECT_EQ(shown.first, c.shown.first);
        EXPECT_EQ(shown.second, c.shown.second);
    }
}

TEST(MurphyPick, NoPairsGiveZero) {
    // With no pair or only one there is nothing to choose, so every seed must give 0.
    for (const std::uint32_t seed : {0u, 1u, 86'399'999u}) {
        EXPECT_EQ(DrawMurphyPick(0, seed), 0);
        EXPECT_EQ(DrawMurphyPick(1, seed), 0);
    }
}

TEST(MurphyPick, EveryValueBelowTheBoundIsEquallyLikely) {
    constexpr std::uint32_t Draws = 9000;
    for (const qsizetype pairs : {2, 3, 9}) {
        SCOPED_TRACE(pairs);
        std::map<qsizetype, std::uint32_t> seen;
        // Every seed from 0 to 8999 is drawn once, and each result must fall in the range from 0
        // up to pairs.
        for (std::uint32_t seed = 0; seed < Draws; ++seed) {
            const qsizetype pick = DrawMurphyPick(pairs, seed);
            ASSERT_GE(pick, 0);
            ASSERT_LT(pick, pairs);
            ++seen[pick];
        }
        const double expected = double(Draws) / double(pairs);
        EXPECT_EQ(seen.size(), std::size_t(pairs));
        for (const auto& [pick, count] : seen) {
            SCOPED_TRACE(pick);
            // With 3 pairs each value is expected 3000 times and may be off by 450; the size check
            // above also requires that no value is missed.
            EXPECT_NEAR(count, expected, expected * 0.15);
        }
    }
}

} // namespace
