/*
 * Tests the path from read contacts into the event file. StoredContactName and CutAtWord turn a
 * contact's name and label into text that the file's fixed-width Windows-1252 columns can hold.
 * AddContacts merges contacts into an EventList and tallies what it did, and NotAddedLine words
 * each contact left out. ImportVCardFiles then runs whole against real files: an event file is
 * saved in a temporary data folder by the fixture's constructor, and standard output and error are
 * captured in strings. Each refusal must leave the event file's bytes as they were and write a
 * single line of error.
 */
#include "core/VCardImport.h"

#include "core/EventFile.h"
#include "core/EventFileLetters.h"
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

// Builds a contact from a name and its read days; every other field keeps its default.
vcard::Contact Contact(const QString& name, std::vector<vcard::ContactDay> days) {
    vcard::Contact contact;
    contact.name = name;
    contact.days = std::move(days);
    return contact;
}

// Same as Contact, plus dates the reader found but could not read, each with its type, raw text
// and fault.
vcard::Contact Unread(const QString& name, std::vector<vcard::ContactDay> days,
                      std::vector<vcard::UnreadDay> unread) {
    vcard::Contact contact = Contact(name, std::move(days));
    contact.unreadDays = std::move(unread);
    return contact;
}

// Each contact not added as "place: reason".
QStringList NotAdded(const VCardImportCount& count) {
    QStringList shown;
    // The contact field is the contact's place in the list given to AddContacts, counted from 0.
    for (const NotAddedContact& contact : count.notAdded)
        shown << QString::number(contact.contact) + QStringLiteral(": ") + contact.reason;
    return shown;
}

// A birthday on the given day, with the type the reader gives a BDAY.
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
        // A row with no stored date, as the editor leaves it, shows this text instead of a date.
        QString shown = QStringLiteral("no stored date");
        if (date) {
            const platform::CalendarDate day = platform::DecodeDate(*date);
            shown = QDate(day.year, day.month, day.day).toString(Qt::ISODate);
        }
        // Each column is trimmed so that only its text is compared, not the blanks that pad it.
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
    // The name column holds 30 characters. "Maria Antonietta Giuseppina Bianchi" is cut at the
    // blank after its 27th character, which lies in the last third of 30. "Bartolomeo
    // Abcdefghijklmnopqrstuvwxyz" has its only blank at 10, outside that third, so it is cut hard
    // at 30.
    const Row rows[] = {
        // Windows-1252 holds these as they are.
        {"Zoë Café", "Zoë Café"},
        {"Søren Œhlenschläger", "Søren Œhlenschläger"},
        // Accents it lacks are dropped from their letter.
        {"Antonín Dvořák", "Antonín Dvorák"},
        {"Ştefan Ţiriac", "Stefan Tiriac"},
        {"Nguyễn Thị Minh", "Nguyen Thi Minh"},
        // Letters of other scripts become their usual Latin transliteration.
        {"Łukasz", "Lukasz"},
        {"Đorđe Balašević", "Dorde Balaševic"},
        {"Анна", "Anna"},
        {"Юлия Ольга", "Yuliya Olga"},
        {"ЕЛЕНА", "YELENA"},
        {"Ελένη", "Eleni"},
        {"王伟", "Wang Wei"},
        {"王小明", "Wang Xiao Ming"},
        {"Zoë Ελένη Müller", "Zoë Eleni Müller"},
        // Normalised first: a letter and its combining accent are one letter.
        {"Rene\u0301e", "Renée"},
        {"Dvor\u030C\u00E1k", "Dvorák"},
        // What has no Latin form is left out.
        {"Anna 🎂", "Anna"},
        {"🎂 Anna 🎂 Maria", "Anna Maria"},
        {"🎂", ""},
        // Cut to the name column at a word of its last third where there is one.
        {"Maria Antonietta Giuseppina Bianchi", "Maria Antonietta Giuseppina"},
        {"Ancora una prova di nome lungo ccc", "Ancora una prova di nome lungo"},
        {"Bartolomeo Abcdefghijklmnopqrstuvwxyz", "Bartolomeo Abcdefghijklmnopqrs"},
        {"Анастасия Александровна Константинова", "Anastasiya Aleksandrovna"},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE puts the failing row's name in the message, since every row reports from
        // the same line.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StoredContactName(QString::fromUtf8(row.name)), QString::fromUtf8(row.stored));
    }
}

TEST(VCardImportTest, ATextIsCutAtAWordOfItsLastThird) {
    struct Row {
        const char* text;
        int width;
        const char* cut;
    };
    // With a width of 12, "Onomastico di Sara" is first cut to 12 characters and then back to the
    // blank at 10, which lies in the last third. In "Ab cdefghijklmnop" the only blank is at 2,
    // outside that third, so the text is cut at 12 whatever the word. "Anniversario" is exactly 12
    // and stays whole.
    const Row rows[] = {
        {"Onomastico di Sara", 12, "Onomastico"},      {"Anniversario", 12, "Anniversario"},
        {"Anniversario di nozze", 12, "Anniversario"}, {"Festa del papà", 12, "Festa del"},
        {"Ab cdefghijklmnop", 12, "Ab cdefghijk"},     {"Abcdefghijklmnop", 12, "Abcdefghijkl"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CutAtWord(QString::fromUtf8(row.text), row.width), QString::fromUtf8(row.cut));
    }
}

// Shortcuts to the fixture's event list and current date format; AddContacts needs the format to
// write the date column.
class AddContactsTest : public StateFixture {
protected:
    EventList& events() { return state().events.list(); }
    const platform::FormatSettings& settings() { return formats.current(); }
};

TEST_F(AddContactsTest, AddsEachDayOnceKeepingItsYearAndCountsWhatItDid) {
    // One row goes in first, so the second call can find a contact already there.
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
    // Four added: the anniversary, Ştefania, the birthday on the 18th and one Dvořák.
    EXPECT_EQ(count.added, 4);
    // Two already present: the 1991 birthday, which matches on day, month and type; and the second
    // Dvořák, which matches the row the first one just added.
    EXPECT_EQ(count.alreadyPresent, 2);
    // Skipped are the contact with no date and the one with no name.
    EXPECT_EQ(count.skipped, 2);
    // Three changed names: Ştefania once and Dvořák twice. A name counts as changed even for a
    // contact that is found already present.
    EXPECT_EQ(count.namesChanged, 3);
    // Every line written for the list has the fixed event line length, the long and unusual names
    // included.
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
    // Each contact is a distinct day, so all three are added.
    EXPECT_EQ(count.added, 3);
    // Only the Dvořák row counts. Dropping letters past the column is no change, but a letter made
    // to fit inside the kept part is.
    EXPECT_EQ(count.namesChanged, 1);
}

TEST_F(AddContactsTest, ARowTypedInTheEditorCountsByItsDateColumn) {
    // A row without a stored date, as the editor leaves it.
    events().add(MakeEvent(QStringLiteral("Mario Rossi"),
                           EventDateText(platform::EncodeDate(1990, 5, 17), settings()),
                           vcard::BirthdayType));
    // The 1950 birthday matches the typed row on the day and month of its date column, though the
    // row has no year to compare.
    const VCardImportCount count = AddContacts(
        events(), {Contact(QStringLiteral("Mario Rossi"), {Birthday(1950, 5, 17)})}, settings());
    EXPECT_EQ(count.alreadyPresent, 1);
    EXPECT_EQ(events().count(), 1);
}

TEST_F(AddContactsTest, OnlyAnEqualStoredRowIsAlreadyPresent) {
    const VCardImportCount count = AddContacts(
        events(),
        {
            // Two people of the same day whose names share no letter of cp1252.
            Contact(QStringLiteral("Анна"), {Birthday(1990, 5, 17)}),
            Contact(QStringLiteral("Вера"), {Birthday(1991, 5, 17)}),
            // Stored the same as the first: the same row.
            Contact(QStringLiteral("Anna"), {Birthday(1985, 5, 17)}),
            // Same name and day, other type.
            Contact(QStringLiteral("Anna"), {{QDate(2001, 5, 17), "Ricorrenza"}}),
            // A label type made fit and cut to the type column.
            Contact(QStringLiteral("Sara"),
                    {{QDate(2006, 3, 12), QStringLiteral("Onomastico di Sara")},
                     {QDate(2007, 3, 13), QStringLiteral("Годовщина")},
                     {QDate(2008, 3, 14), QStringLiteral("🎂")}}),
            Contact(QStringLiteral("Sara"), {{QDate(1999, 3, 12), QStringLiteral("Onomastico")}}),
        },
        settings());
    // "Годовщина" becomes the twelve letters "Godovshchina". A label with no Latin letters at all
    // becomes "Ricorrenza", and "Onomastico di Sara" is cut at a word to "Onomastico".
    EXPECT_EQ(Rows(events()), QStringList({
                                  "Anna|Compleanno|1990-05-17",
                                  "Vera|Compleanno|1991-05-17",
                                  "Anna|Ricorrenza|2001-05-17",
                                  "Sara|Onomastico|2006-03-12",
                                  "Sara|Godovshchina|2007-03-13",
                                  "Sara|Ricorrenza|2008-03-14",
                              }));
    EXPECT_EQ(count.added, 6);
    // Two are already present. The first is Anna of 1985, stored as the same "Anna" as Анна. The
    // second is Sara's 1999 Onomastico, which equals the label cut to "Onomastico". Вера makes a
    // row of its own because its stored name differs.
    EXPECT_EQ(count.alreadyPresent, 2);
}

TEST_F(AddContactsTest, EveryDatedContactNotAddedIsNamedWithItsReason) {
    using vcard::DateFault;
    // A name in a character set the reader could not decode; the reason names that set.
    vcard::Contact unknownSet = Contact(QString(), {Birthday(1990, 1, 1)});
    unknownSet.unknownNameCharset = QStringLiteral("x-nessuno");
    const VCardImportCount count = AddContacts(
        events(),
        {
            Contact(QString(), {Birthday(2000, 1, 1)}),
            Contact(QStringLiteral("🎂"), {Birthday(2000, 1, 2)}),
            unknownSet,
            Unread(QStringLiteral("Vecchio telefono"), {},
                   {{vcard::BirthdayType, QStringLiteral("00719"), DateFault::NotUnderstood}}),
            // The good date is added, the bad one named.
            Unread(QStringLiteral("Mezzo"), {Birthday(1980, 3, 3)},
                   {{vcard::AnniversaryType, QStringLiteral("1990-02-30"), DateFault::NoSuchDay}}),
            // No date at all: skipped, with nothing to say.
            Contact(QStringLiteral("Senza Data"), {}),
            Contact(QString(), {}),
            Unread(QString(), {},
                   {{vcard::BirthdayType, QStringLiteral("circa"), DateFault::NotUnderstood}}),
        },
        settings());
    // Each entry gives the contact's place and its reason. A nameless or letterless contact is
    // named as not added, while a named one is named by the type and text of each date it could
    // not read. Contacts 5 and 6 have no date of any kind and get no entry. Contact 7 has an
    // unread date, so its missing name is reported.
    EXPECT_EQ(NotAdded(count),
              QStringList({
                  "0: non aggiunto: manca il nome",
                  "1: non aggiunto: il nome non ha lettere che il file eventi possa contenere",
                  "2: non aggiunto: nome in un set di caratteri sconosciuto (x-nessuno)",
                  "3: Compleanno: data \"00719\" non riconosciuta",
                  "4: Anniversario: il calendario non ha la data \"1990-02-30\"",
                  "7: non aggiunto: manca il nome",
              }));
    EXPECT_EQ(Rows(events()), QStringList({"Mezzo|Compleanno|1980-03-03"}));
    EXPECT_EQ(count.added, 1);
    // Seven skipped, all but Mezzo: a contact with no good date is skipped whatever its reason.
    // Mezzo has an entry yet is counted as added.
    EXPECT_EQ(count.skipped, 7);
}

TEST(VCardImportTest, TheLineOfAContactNotAddedNamesFileCardAndReason) {
    vcard::Contact named = Contact(QStringLiteral("Zio %1 Pino"), {});
    named.card = 12;
    vcard::Contact nameless = Contact(QString(), {});
    nameless.card = 3;
    // The file name, the name and the reason hold %1 and %2, so the line must insert each one
    // verbatim, with no placeholder filled by another value.
    EXPECT_EQ(NotAddedLine(QStringLiteral("rubrica %2.vcf"), named, QStringLiteral("motivo %1")),
              QStringLiteral("quelbin: rubrica %2.vcf, contatto 12 \"Zio %1 Pino\": motivo %1"));
    // An empty name is shown as "senza nome" instead of a quoted name; the number is the card's
    // place in its file.
    EXPECT_EQ(NotAddedLine(QStringLiteral("a.vcf"), nameless, QStringLiteral("manca")),
              QStringLiteral("quelbin: a.vcf, contatto 3 senza nome: manca"));
}

// The whole import against files on disk: an event file written as the program writes it, the
// settings file naming its folder.
class ImportVCardFilesTest : public StateFixture {
protected:
    // Points both the saved options and the settings in force at the temporary folder, with a
    // trailing slash. It then saves an event file holding one Mario Rossi birthday, for imports to
    // find already there.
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
        // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal gtest assertion cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Gives an empty array for a file that cannot be opened, so a removed event file compares
    // equal before and after a refusal.
    static QByteArray Bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Clears the captured text first so each call's output is read on its own. The streams are
    // destroyed on return, which flushes them into out and err before the caller looks.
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

// Three cards. Mario Rossi is already in the event file; Łucja Nowak has a 4.0 birthday before
// 1900 and an anniversary in basic form; the last card has no date.
const QByteArray TwoCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mario Rossi\r\nBDAY:1990-05-17\r\n"
                            "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:Łucja Nowak\r\n"
                            "BDAY:1887-03-04\r\nANNIVERSARY:20100619\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Senza Data\r\nEND:VCARD\r\n";

TEST_F(ImportVCardFilesTest, AddsTheContactsToTheEventFileAndSaysWhatItDid) {
    const QString cards = WriteCard(QStringLiteral("rubrica.vcf"), TwoCards);
    ASSERT_EQ(Import({cards}), 0) << err.toStdString();
    // Two added (Łucja's two days), one already present (Mario), one skipped (no date), and one
    // name changed, from Ł.
    EXPECT_EQ(out, QStringLiteral("Eventi aggiunti: 2; già presenti: 1; contatti saltati: 1; "
                                  "nomi cambiati: 1.\n"));
    EXPECT_EQ(err, QString());

    // Read back from disk rather than from the list in memory, so the test checks what was saved;
    // whole() fails if any part of the file could not be read.
    EventList reread;
    EventFileRead read = ReadEventFile(EventFilePath(dataDir), formats.current());
    ASSERT_TRUE(read.whole());
    reread.replaceAll(std::move(read.events));
    EXPECT_EQ(Rows(reread),
              QStringList({"Mario Rossi|Compleanno|1990-05-17", "Lucja Nowak|Compleanno|1887-03-04",
                           "Lucja Nowak|Anniversario|2010-06-19"}));
    // The list agreed with the file it loaded, so no backup was kept.
    EXPECT_FALSE(QFile::exists(EventFilePath(dataDir) + QStringLiteral(".bak")));

    // A second import of the same file finds everything there and writes nothing.
    const QByteArray afterFirst = Bytes(EventFilePath(dataDir));
    // The second run counts all three days as present and leaves the file's bytes unchanged.
    ASSERT_EQ(Import({cards}), 0) << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Eventi aggiunti: 0; già presenti: 3; contatti saltati: 1; "
                                  "nomi cambiati: 1.\n"));
    EXPECT_EQ(Bytes(EventFilePath(dataDir)), afterFirst);
}

TEST_F(ImportVCardFilesTest, NamesOnStandardErrorEachDatedContactNotAdded) {
    // The first card's END is damaged and its birthday unreadable. The second has a date but no
    // name. The third has a good birthday and an anniversary on a day that does not exist.
    const QString cards =
        WriteCard(QStringLiteral("telefono.vcf"),
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Ivanov;Ivan\r\nBDAY:00719\r\nEND:VCARD.\r\n"
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nTEL:123\r\nBDAY:19800101\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Анна\r\nBDAY:19900517\r\n"
                  "ANNIVERSARY:20100230\r\nEND:VCARD\r\n");
    ASSERT_EQ(Import({cards}), 0) << err.toStdString();
    // Only Анна's birthday is added. The first two cards are skipped, and Анна counts as a changed
    // name.
    EXPECT_EQ(out, QStringLiteral("Eventi aggiunti: 1; già presenti: 0; contatti saltati: 2; "
                                  "nomi cambiati: 1.\n"));
    const QString file = QStringLiteral("quelbin: ") + cards;
    // Each line carries the file path as given, the card's place counted from 1, and the name as
    // the card has it rather than as stored. Ivan Ivanov is put together from N with the given
    // name first.
    EXPECT_EQ(err, file +
                       QStringLiteral(", contatto 1 \"Ivan Ivanov\": Compleanno: data "
                                      "\"00719\" non riconosciuta\n") +
                       file +
                       QStringLiteral(", contatto 2 senza nome: non aggiunto: manca il nome\n") +
                       file +
                       QStringLiteral(", contatto 3 \"Анна\": Anniversario: il calendario non "
                                      "ha la data \"20100230\"\n"));
}

TEST_F(ImportVCardFilesTest, RefusesWithOneLineAndWritesNothing) {
    // The rows run in order and share state. Each arrange releases what the row before it took,
    // and the last two rows work on the event file that earlier rows left alone.
    const QString cards = WriteCard(QStringLiteral("rubrica.vcf"), TwoCards);
    struct Row {
        const char* what;
        std::function<void()> arrange;
        QStringList files;
        const char* message;
    };
    // Held, this lock stands for an open window; it lies in the same settings folder that Import
    // passes on.
    QLockFile windowLock(QDir(settingsDir.path()).filePath(QStringLiteral("Quelbin.lock")));
    platform::FolderLock otherWriter;
    // The first row fails on a missing file, so nothing is imported, not even the readable cards
    // file listed before it.
    const Row rows[] = {
        {"an unreadable file among readable ones", [] {},
         QStringList{cards, dataFolder.filePath(QStringLiteral("manca.vcf"))}, "manca.vcf"},
        // Read in bounded memory: a file past the bound (sparse, so that it costs no disk); a
        // device that never ends is no file of cards at all.
        {"a file one byte past the largest read",
         [&] {
             QFile big(dataFolder.filePath(QStringLiteral("grande.vcf")));
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             ASSERT_TRUE(big.resize(LargestVCardFile + 1));
         },
         QStringList{cards, dataFolder.filePath(QStringLiteral("grande.vcf"))},
         "grande.vcf: il file supera 64 MB"},
        {"an endless device", [] {}, QStringList{QStringLiteral("/dev/zero")},
         "/dev/zero: non è un file normale"},
        {"a window holds the lock", [&] { ASSERT_TRUE(windowLock.tryLock(0)); }, QStringList{cards},
         "Quelbin è aperto"},
        // Another user's copy, or one with another settings folder, writing the same folder.
        {"another writer holds the event file's folder",
         [&] {
             // Released first, so the folder lock is the only reason left to refuse.
             windowLock.unlock();
             ASSERT_EQ(otherWriter.tryLock(dataFolder.path()),
                       platform::FolderLock::Outcome::Taken);
         },
         QStringList{cards}, "è in uso in un altro Quelbin: riprova quando avrà finito. Nessun"},
        {"no event file",
         [&] {
             // With the folder free, the missing event file is the only reason left.
             otherWriter.unlock();
             QFile::remove(EventFilePath(dataDir));
         },
         QStringList{cards}, "File eventi mancante o errato."},
        {"an event file of another program",
         [&] {
             QFile file(EventFilePath(dataDir));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Fifty-two bytes that are no event file, in place of the removed one.
             file.write(QByteArray(52, 'x'));
         },
         QStringList{cards}, "File eventi mancante o errato."},
    };
    // Every refusal must return 1, write nothing to standard output, write exactly one line
    // holding its message to standard error, and leave the event file's bytes as they were.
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
