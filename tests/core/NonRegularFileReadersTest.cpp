#include "core/CalendarExport.h"
#include "core/CalendarService.h"
#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/EventList.h"
#include "core/MurphyFile.h"
#include "core/VCardImport.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"

#include "support/NonRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <exception>
#include <string>

#include <sys/stat.h>

// Every file the program reads, with a pipe, a device, a folder, a socket or a link to a pipe in
// its place: each is refused at once, as the reader refuses a file it cannot read, and left as
// it is. A reader that waited on the pipe would hold the window, the terminal command or the
// import's lock for good; here it fails its case at the deadline instead.

namespace {

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// ---- the event file ---------------------------------------------------------------------

class EventFileIsNotRegular : public NonRegularFileTest {
protected:
    QString oddFileName() const override { return QStringLiteral("Quelbin.Ric"); }
};

// Not an event file: the start says "File eventi mancante o errato." and opens the setup, the
// terminal commands end with it, and a load that comes all the same fails as for a missing
// file.
TEST_P(EventFileIsNotRegular, IsNoEventFile) {
    EXPECT_EQ(OutcomeWithin([&] { return std::to_string(FileCanOpen(oddFile())); }), "0");
    EXPECT_EQ(OutcomeWithin([&] { return std::to_string(ValidateEventFile(oddFile())); }), "0");
    EXPECT_EQ(OutcomeWithin([&] {
                  const EventFileRead read = ReadEventFile(oddFile(), platform::FormatSettings{});
                  try {
                      if (read.failure)
                          std::rethrow_exception(read.failure);
                  } catch (const platform::InOutError& error) {
                      return error.message().toStdString();
                  }
                  return std::string("read ") + std::to_string(read.events.size());
              }),
              "File access denied");
}

INSTANTIATE_TEST_SUITE_P(Each, EventFileIsNotRegular, testing::ValuesIn(AllNonRegularFiles),
                         NonRegularFileCaseName);

// ---- the sayings --------------------------------------------------------------------------

class MurphyFileIsNotRegular : public NonRegularFileTest {
protected:
    QString oddFileName() const override { return QString::fromLatin1(MurphyFileName); }
};

// As a sayings file that cannot be read: the Murphy window shows its error.
TEST_P(MurphyFileIsNotRegular, CannotBeRead) {
    EXPECT_EQ(OutcomeWithin([&] {
                  try {
                      return "read " + std::to_string(ReadMurphyFile(oddFile()).size()) + " lines";
                  } catch (const platform::InOutError& error) {
                      return error.message().toStdString();
                  }
              }),
              "File access denied");
}

INSTANTIATE_TEST_SUITE_P(Each, MurphyFileIsNotRegular, testing::ValuesIn(AllNonRegularFiles),
                         NonRegularFileCaseName);

// ---- the address books to import ------------------------------------------------------------

class VCardFileIsNotRegular : public NonRegularFileTest {
protected:
    QString oddFileName() const override { return QStringLiteral("rubrica.vcf"); }

    void SetUp() override {
        NonRegularFileTest::SetUp();
        if (IsSkipped())
            return;
        const QDir base(folder());
        ASSERT_TRUE(base.mkpath(QStringLiteral("config")) && base.mkpath(QStringLiteral("dati")));
        settings_ = base.filePath(QStringLiteral("config"));
        eventFile_ = EventFilePath(base.filePath(QStringLiteral("dati")) + u'/');
        WriteBytes(QDir(settings_).filePath(QStringLiteral("Quelbin.Ini")),
                   "[setup]\npath=" + QFile::encodeName(base.filePath(QStringLiteral("dati"))) +
                       "/\n");
        const EventList none;
        WriteBytes(eventFile_, EventFileBytes(none, platform::FormatSettings{}, 2026));
    }

    QString settings_;
    QString eventFile_;
};

// One line naming the file, status 1, the event file untouched, and the lock given back, so
// that the clock can start right after.
TEST_P(VCardFileIsNotRegular, IsRefusedWithOneLineAndTheLockGivenBack) {
    const QByteArray before = Bytes(eventFile_);
    EXPECT_EQ(
        OutcomeWithin([&] {
            QString out;
            QString err;
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            const int status = ImportVCardFiles({oddFile()}, settings_, outStream, errStream);
            outStream.flush();
            errStream.flush();
            QLockFile clock(QDir(settings_).filePath(QStringLiteral("Quelbin.lock")));
            const bool clockStarts = clock.tryLock(0);
            return (QStringLiteral("%1|%2|%3|%4")
                        .arg(status)
                        .arg(out, err)
                        .arg(QLatin1String(clockStarts ? "lock free" : "lock held")))
                .toStdString();
        }),
        QStringLiteral("1||quelbin: impossibile leggere %1: non è un file normale\n|lock free")
            .arg(oddFile())
            .toStdString());
    EXPECT_EQ(Bytes(eventFile_), before);
}

INSTANTIATE_TEST_SUITE_P(Each, VCardFileIsNotRegular, testing::ValuesIn(AllNonRegularFiles),
                         NonRegularFileCaseName);

// ---- the calendars ---------------------------------------------------------------------------

class CalendarIsNotRegular : public NonRegularFileTest {
protected:
    QString oddFileName() const override { return QStringLiteral("quelbin.source"); }
};

// The export asks whether an existing file may be replaced without --force: nothing but a
// regular file may.
TEST_P(CalendarIsNotRegular, IsNeitherEmptyNorACalendarToReplace) {
    EXPECT_EQ(OutcomeWithin([&] { return std::to_string(IsEmptyOrCalendar(oddFile())); }), "0");
}

// The calendar service's source is read to see whether it already names the kept calendar;
// one that cannot be read names none. What the write then meets is the write's own matter:
// here only that the reading ends and does not take the source for the calendar's.
TEST_P(CalendarIsNotRegular, SourceThatCannotBeReadEndsTheAddWithoutWaiting) {
    const std::optional<std::string> outcome = OutcomeWithin([&] {
        const CalendarService service(folder(), true);
        try {
            return std::string(
                service.addCalendar(QDir(folder()).filePath(QStringLiteral("Quelbin.ics")))
                    ? "added"
                    : "already there");
        } catch (const CalendarServiceError&) {
            return std::string("refused");
        }
    });
    ASSERT_TRUE(outcome.has_value()) << "the add waited past the deadline";
    EXPECT_NE(*outcome, "already there");
}

INSTANTIATE_TEST_SUITE_P(Each, CalendarIsNotRegular, testing::ValuesIn(AllNonRegularFiles),
                         NonRegularFileCaseName);

} // namespace
