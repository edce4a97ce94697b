#pragma once

#include "core/DataFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// The message file "Murphy.Dat" in the data directory: plain text lines taken in pairs, the
// first line of a pair being the saying's title, the second its text. The program only reads
// it.

// The lines of the file's bytes. A line ends with CR LF, CR alone or LF alone (files written
// on Linux end their lines with LF); a line end at the very end adds no further line, an empty
// line before it counts. A Ctrl-Z (26) ends the text, as the physical end does. Each line that
// is valid UTF-8 is read as UTF-8, any other as Windows-1252, so both old files and files
// saved by today's editors read right; a UTF-8 byte order mark at the start is dropped.
QStringList MurphyLinesOf(const QByteArray& content);

// The largest sayings file read: some thousand times the sayings a file of them holds.
inline constexpr qsizetype LargestMurphyFile = 4 * 1024 * 1024;

// The lines of the file at path. Throws platform::InOutError: FileNotFound when nothing can
// be found at the path, AccessDenied when it cannot be opened or read, is no regular file (a
// pipe, a device, a folder) or is larger than LargestMurphyFile.
QStringList ReadMurphyFile(const QString& path);

// How many pairs the random pick chooses among: half the line count, an odd last line left
// out. An empty file counts as one line, as counting lines by skipping them until the end
// counts it.
qsizetype MurphyPairCount(const QStringList& lines);

// A whole number from 0 to pairCount - 1, each equally likely, from a generator started
// afresh with seed; 0 when pairCount is 0.
qsizetype DrawMurphyPick(qsizetype pairCount, std::uint32_t seed);

struct MurphyMessage {
    QString first;  // the first line of the pair
    QString second; // the second line, empty when the file ends before it
    friend bool operator==(const MurphyMessage&, const MurphyMessage&) = default;
};

// The pair that reading pairs from the start shows for a pick: pick k (1 or more) stops after
// pair k; pick 0 never stops the reading early, so it shows the last pair read, which with an
// odd line count is the lone last line.
MurphyMessage MurphyMessageForPick(const QStringList& lines, qsizetype pick);
