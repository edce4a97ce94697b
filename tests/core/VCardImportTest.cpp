#include "core/VCardImport.h"

#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "platform/DateValue.h"
#include "support/EventLines.h"
#include "support/StateFixture.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

namespace {

vcard::Contact Contact(const QString& name, std::vector<vcard::ContactDay> days) {
    return vcard::Contact{name, std::move(days)};
}

vcard::ContactDay Birthday(int year, int month, int day) {
    return {QDate(year, month, day), vcard::BirthdayType};
}

vcard::ContactDay Anniversary(int year, int month, int day) {
    return {QDate(year, month, day), vcard::AnniversaryType};
}

// Each row as "name|type|yyyy-MM-dd" of its whole stored date.
QStringList Rows(const EventList& events) {
    QStringList rows;
    for (int row = 0; row < events.count(); ++row) {
        const std::optional<platform::DateValue> date = events.at(row).fileDate;
        QString shown = QStringLiteral("no stored date");
        if (date) {
            const platform::CalendarDate day = platform::DecodeDate(*date);
            shown = QDate(day.year, day.month, day.day).toString(Qt::ISODate);
        }
        rows << NameColumn(events.at(row)).trimmed() + u'|' + TypeColumn(events.at(row)).trimmed() +
                    u'|' + shown;
    }
    return rows;
}

TEST(VCardImportTest, NamesAreMadeFitForTheEventFile) {
    struct Row {
        const char* name;
        const char* stored;
    };
    const Row rows[] = {
        // Windows-1252 holds these as they are.
        {"Zoë Café", "Zoë Café"},
        {"Søren Œhlenschläger", "Søren Œhlenschläger"},
        // Accents it lacks are dropped from their letter.
        {"Antonín Dvořák", "Antonín Dvorák"},
        {"Ştefan Ţiriac", "Stefan Tiriac"},
        {"Nguyễn Thị Minh", "Nguyen Thi Minh"},
        // No letter under it: '?', one per character, also outside the BMP.
        {"Łukasz", "?ukasz"},
        {"王小明", "???"},
        {"Anna 🎂", "Anna ?"},
        // Cut to the name column.
        {"Maria Antonietta Giuseppina Bianchi", "Maria Antonietta Giuseppina Bi"},
        {"Ancora una prova di nome lungo ccc", "Ancora una prova di nome lungo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StoredContactName(QString::fromUtf8(row.name)), QString::fromUtf8(row.stored));
    }
}

class AddContactsTest : public StateFixture {
protected:
    EventList& events() { return state().events.list(); }
    const platform::FormatSettings& settings() { return formats.current(); }
};

TEST_F(AddContactsTest, AddsEachDayOnceKeepingItsYearAndCountsWhatItDid) {
    AddContacts(events(), {Contact(QStringLiteral("Mario Rossi"), {Birthday(1990, 5, 17)})},
                settings());
    ASSERT_EQ(events().count(), 1);

    const VCardImportCount count =
        AddContacts(events(),
                    {
                        // Same name, day, month and type in another year: already there.
                        Contact(QStringLiteral("Mario Rossi"),
                                {Birthday(1991, 5, 17), Anniversary(2015, 5, 17)}),
                        // No date, or no name: skipped.
                        Contact(QStringLiteral("Senza Data"), {}),
                        Contact(QString(), {Birthday(2000, 1, 1)}),
                        // A year outside the century of the date column stays whole.
                        Contact(QStringLiteral("Nonna Ştefania"), {Birthday(1899, 12, 30)}),
                        Contact(QStringLiteral("Mario Rossi"), {Birthday(1990, 5, 18)}),
                        // The same contact twice in one import is added once.
                        Contact(QStringLiteral("Dvořák"), {Birthday(2001, 2, 3)}),
                        Contact(QStringLiteral("Dvořák"), {Birthday(2001, 2, 3)}),
                    },
                    settings());

    EXPECT_EQ(Rows(events()), QStringList({
                                  "Mario Rossi|Compleanno|1990-05-17",
                                  "Mario Rossi|Anniversario|2015-05-17",
                                  "Nonna Stefania|Compleanno|1899-12-30",
                                  "Mario Rossi|Compleanno|1990-05-18",
                                  "Dvorák|Compleanno|2001-02-03",
                              }));
    EXPECT_EQ(count.added, 4);
    EXPECT_EQ(count.alreadyPresent, 2);
    EXPECT_EQ(count.skipped, 2);
    EXPECT_EQ(count.namesChanged, 3);
    for (const QString& line : LinesOf(events()))
        EXPECT_EQ(line.size(), EventLineLength) << line.toStdString();
}

TEST_F(AddContactsTest, ANameOnlyCutToTheColumnDoesNotCountAsChanged) {
    const VCardImportCount count = AddContacts(
        events(),
        {
            // Longer than the name column, every letter kept: cut only.
            Contact(QStringLiteral("Maria Antonietta Giuseppina Bianchi"), {Birthday(1950, 1, 2)}),
            // Exactly as wide as the column.
            Contact(QStringLiteral("Maria Antonietta Giuseppina Bi"), {Birthday(1950, 1, 3)}),
            // Longer, and a letter changed within the part kept.
            Contact(QStringLiteral("Dvořák Maria Antonietta Giuseppina"), {Birthday(1950, 1, 4)}),
        },
        settings());
    EXPECT_EQ(count.added, 3);
    EXPECT_EQ(count.namesChanged, 1);
}

TEST_F(AddContactsTest, ARowTypedInTheEditorCountsByItsDateColumn) {
    // A row without a stored date, as the editor leaves it.
    events().add(MakeEvent(QStringLiteral("Mario Rossi"),
                           EventDateText(platform::EncodeDate(1990, 5, 17), settings()),
                           vcard::BirthdayType));
    const VCardImportCount count = AddContacts(
        events(), {Contact(QStringLiteral("Mario Rossi"), {Birthday(1950, 5, 17)})}, settings());
    EXPECT_EQ(count.alreadyPresent, 1);
    EXPECT_EQ(events().count(), 1);
}

// The whole import against files on disk: an event file written as the program writes it, the
// settings file naming its folder.
class ImportVCardFilesTest : public StateFixture {
protected:
    ImportVCardFilesTest() {
        dataDir = dataFolder.path() + u'/';
        state().options.setDataDirectory(dataDir);
        state().inForce.DataDir = dataDir;
        // As loaded from a file, so that the row keeps its year.
        const platform::DateValue birthday = platform::EncodeDate(1990, 5, 17);
        std::vector<Event> rows;
        rows.push_back(Event{QStringLiteral("Mario Rossi"),
                             EventDateText(birthday, formats.current()), vcard::BirthdayType,
                             birthday});
        state().events.list().replaceAll(std::move(rows));
        state().events.save(EventFilePath(state().inForce.DataDir));
        eventFileBefore = Bytes(EventFilePath(dataDir));
    }

    QString WriteCard(const QString& fileName, const QByteArray& bytes) {
        const QString path = dataFolder.filePath(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int Import(const QStringList& files) {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return ImportVCardFiles(files, settingsDir.path(), outStream, errStream);
    }

    QTemporaryDir dataFolder;
    QString dataDir;
    QByteArray eventFileBefore;
    QString out;
    QString err;
};

const QByteArray TwoCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mario Rossi\r\nBDAY:1990-05-17\r\n"
                            "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:Łucja Nowak\r\n"
                            "BDAY:1887-03-04\r\nANNIVERSARY:20100619\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Senza Data\r\nEND:VCARD\r\n";

TEST_F(ImportVCardFilesTest, AddsTheContactsToTheEventFileAndSaysWhatItDid) {
    const QString cards = WriteCard(QStringLiteral("rubrica.vcf"), TwoCards);
    ASSERT_EQ(Import({cards}), 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Eventi aggiunti: 2; già presenti: 1; contatti saltati: 1; "
                                  "nomi cambiati: 1.\n"));
    EXPECT_EQ(err, QString());

    EventList reread;
    EventFileRead read = ReadEventFile(EventFilePath(dataDir), formats.current());
    ASSERT_TRUE(read.whole());
    reread.replaceAll(std::move(read.events));
    EXPECT_EQ(Rows(reread),
              QStringList({"Mario Rossi|Compleanno|1990-05-17", "?ucja Nowak|Compleanno|1887-03-04",
                           "?ucja Nowak|Anniversario|2010-06-19"}));
    // The list agreed with the file it loaded, so no backup was kept.
    EXPECT_FALSE(QFile::exists(EventFilePath(dataDir) + QStringLiteral(".bak")));

    // A second import of the same file finds everything there and writes nothing.
    const QByteArray afterFirst = Bytes(EventFilePath(dataDir));
    ASSERT_EQ(Import({cards}), 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Eventi aggiunti: 0; già presenti: 3; contatti saltati: 1; "
                                  "nomi cambiati: 1.\n"));
    EXPECT_EQ(Bytes(EventFilePath(dataDir)), afterFirst);
}

TEST_F(ImportVCardFilesTest, RefusesWithOneLineAndWritesNothing) {
    const QString cards = WriteCard(QStringLiteral("rubrica.vcf"), TwoCards);
    struct Row {
        const char* what;
        std::function<void()> arrange;
        QStringList files;
        const char* message;
    };
    QLockFile windowLock(QDir(settingsDir.path()).filePath(QStringLiteral("Quelbin.lock")));
    const Row rows[] = {
        {"an unreadable file among readable ones", [] {},
         QStringList{cards, dataFolder.filePath(QStringLiteral("manca.vcf"))}, "manca.vcf"},
        {"a window holds the lock", [&] { ASSERT_TRUE(windowLock.tryLock(0)); }, QStringList{cards},
         "Quelbin è aperto"},
        {"no event file",
         [&] {
             windowLock.unlock();
             QFile::remove(EventFilePath(dataDir));
         },
         QStringList{cards}, "File eventi mancante o errato."},
        {"an event file of another program",
         [&] {
             QFile file(EventFilePath(dataDir));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(52, 'x'));
         },
         QStringList{cards}, "File eventi mancante o errato."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.arrange();
        const QByteArray before = Bytes(EventFilePath(dataDir));
        EXPECT_EQ(Import(row.files), 1);
        EXPECT_EQ(out, QString());
        EXPECT_TRUE(err.contains(QString::fromUtf8(row.message))) << err.toStdString();
        EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
        EXPECT_EQ(Bytes(EventFilePath(dataDir)), before);
    }
}

} // namespace
