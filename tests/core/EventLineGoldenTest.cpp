// The events of real event files (the fuzz corpus, including records the fuzzer made) must show
// the same lines and save the same bytes as when the program kept each event as its line.

#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Directory of event files the fuzzer works on; every regular file in it is checked, in name
// order.
const QString Corpus = QStringLiteral(QUELBIN_SOURCE_DIR "/tests/fuzz/corpus/fuzz_event_file");
const QString Golden = QStringLiteral(QUELBIN_SOURCE_DIR "/tests/core/data/corpus_event_lines.txt");

struct Form {
    const char* name;
    const char* shortDateFormat;
    char separator;
};
// Each record is shown under all three date forms; name labels the golden entry, while the format
// and separator go into the settings. The separator can differ from the one in the format, as in
// "m/d/yyyy" with '-'.
const Form Forms[] = {{"dd/mm/yyyy", "dd/mm/yyyy", '/'},
                      {"m-d-yyyy", "m/d/yyyy", '-'},
                      {"yyyy.mm.dd", "yyyy/mm/dd", '.'}};

platform::FormatSettings SettingsOf(const Form& form) {
    platform::FormatSettings settings;
    settings.shortDateFormat = QString::fromLatin1(form.shortDateFormat);
    settings.dateSeparator = QLatin1Char(form.separator);
    return settings;
}

// Blank lines and lines starting with '#' are skipped. If the file cannot be opened the failure is
// only recorded and the list stays empty, which the size check in the test then catches.
QStringList GoldenLines() {
    QFile file(Golden);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Golden.toStdString();
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            lines << QString::fromLatin1(line);
    return lines;
}

// What the code makes now, in the golden file's form.
QStringList LinesMadeNow() {
    QStringList made;
    const QDir corpus(Corpus);
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(corpus.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        int number = 1;
        // Reading starts one record size into the file, past the header, and stops when a whole
        // record no longer fits, so trailing bytes shorter than a record are ignored. For a
        // header, two whole records and a partial tail, the numbers are 1 and 2.
        for (qsizetype start = EventRecordSize; start + qsizetype{EventRecordSize} <= bytes.size();
             start += EventRecordSize, ++number) {
            RecordBytes record{};
            std::copy_n(bytes.constData() + start, EventRecordSize, record.begin());
            for (const Form& form : Forms) {
                QString shown;
                try {
                    const Event event = EventFromRecord(ParseEventRecord(record), SettingsOf(form));
                    // Space, '/', '-' and '.' are left as they are along with the unreserved
                    // characters, so dates stay readable, while '%', line breaks and non-ASCII
                    // bytes are encoded and each entry stays on one Latin-1 line.
                    shown = QString::fromLatin1(QUrl::toPercentEncoding(EventLine(event), " /-."));
                } catch (const platform::ConvertError&) {
                    // A record that cannot be converted still gives an entry, "!", so the entries
                    // stay in step with the golden file.
                    shown = QStringLiteral("!");
                }
                made << QStringLiteral("%1 %2 %3 %4").arg(name).arg(number).arg(form.name, shown);
            }
        }
    }
    // The saved-file hashes come after all record entries, so the golden file must list them in
    // the same order.
    for (const QString& name : files) {
        // A copy: the read opens the file for writing too, as the program does.
        QTemporaryDir folder;
        const QString copy = folder.filePath(name);
        EXPECT_TRUE(QFile::copy(corpus.filePath(name), copy));
        // Gives the owner read and write permission on the copy, whatever the corpus file's own
        // permissions, so that it can be opened for writing.
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        EventFileRead read = ReadEventFile(copy, SettingsOf(Forms[0]));
        EventList events;
        events.replaceAll(std::move(read.events));
        const QByteArray saved = EventFileBytes(events, SettingsOf(Forms[0]), 2026);
        made << QStringLiteral("%1 saved %2")
                    .arg(name,
                         QString::fromLatin1(
                             QCryptographicHash::hash(saved, QCryptographicHash::Sha256).toHex()));
    }
    return made;
}

TEST(EventLineGoldenTest, EveryRecordOfTheCorpusShowsAndSavesAsBefore) {
    const QStringList golden = GoldenLines();
    const QStringList now = LinesMadeNow();
    // Over 200 entries must have been read, so a missing or empty golden file fails instead of
    // comparing nothing.
    ASSERT_GT(golden.size(), 200);
    const qsizetype common = std::min(golden.size(), now.size());
    // Comparing entry by entry reports every differing entry with its index; the size check then
    // catches entries missing or extra at the end.
    for (qsizetype i = 0; i < common; ++i)
        EXPECT_EQ(now[i], golden[i]) << "entry " << i;
    EXPECT_EQ(now.size(), golden.size());
}

} // namespace
