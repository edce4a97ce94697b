// The kept calendar's source in the desktop's calendar service: the keys the service reads,
// the file's address as it decodes it, and what the user chose for the source kept.

#include "core/CalendarService.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The value of a key in a group of a key file, read by hand: QSettings would decode
// percent signs and commas of its own.
QString KeyValue(const QByteArray& keyFile, const QByteArray& group, const QByteArray& key) {
    QByteArray current;
    for (const QByteArray& line : keyFile.split('\n')) {
        if (line.startsWith('['))
            current = line.mid(1, line.indexOf(']') - 1);
        else if (current == group && line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return QStringLiteral("(missing)");
}

TEST(CalendarService, TheSourceIsAReadOnlyLocalCalendarOfTheFile) {
    const QByteArray text = CalendarSourceText("/home/anna/.local/share/quelbin/Quelbin.ics");
    struct Row {
        const char* group;
        const char* key;
        const char* value;
    };
    const Row rows[] = {
        {"Data Source", "DisplayName", "Quelbin"},
        {"Data Source", "Parent", "local-stub"},
        {"Calendar", "BackendName", "local"},
        {"Local Backend", "CustomFile", "file:///home/anna/.local/share/quelbin/Quelbin.ics"},
        {"Local Backend", "Writable", "false"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(KeyValue(text, row.group, row.key), QString::fromUtf8(row.value));
    }
}

// A plain path, or one with a blank or a letter outside ASCII left as it is, gives the service
// an empty calendar: the address is percent-encoded and decodes to the path again.
TEST(CalendarService, TheFileIsNamedByAnEncodedAddress) {
    struct Row {
        const char* path;
        const char* uri;
    };
    const Row rows[] = {
        {"/home/anna/Quelbin.ics", "file:///home/anna/Quelbin.ics"},
        {"/home/anna maria/Quelbin.ics", "file:///home/anna%20maria/Quelbin.ics"},
        {"/home/nicolò/Quelbin.ics", "file:///home/nicol%C3%B2/Quelbin.ics"},
        {"/home/a#b/100%/Quelbin.ics", "file:///home/a%23b/100%25/Quelbin.ics"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const QString path = QString::fromUtf8(row.path);
        const QString uri = CalendarFileUri(path);
        EXPECT_EQ(uri, QString::fromUtf8(row.uri));
        EXPECT_EQ(QUrl(uri).toLocalFile(), path);
        EXPECT_EQ(KeyValue(CalendarSourceText(path), "Local Backend", "CustomFile"), uri);
    }
}

class CalendarServiceFolder : public ::testing::Test {
protected:
    QString sources() const { return home.path() + "/.config/evolution/sources"; }

    QTemporaryDir home;
    const CalendarService service{sources(), true};
    const QString calendar = home.path() + "/dati utente/Quelbin.ics";
};

TEST_F(CalendarServiceFolder, AddingWritesTheSourceOnceAndRemovingTakesItAway) {
    EXPECT_EQ(service.sourcePath(), sources() + "/quelbin.source");
    EXPECT_TRUE(service.addCalendar(calendar)) << "the folder is made";
    EXPECT_EQ(ReadBytes(service.sourcePath()), CalendarSourceText(calendar));

    // What the user chose for the calendar in GNOME Calendar or Evolution stays.
    const QByteArray chosen = CalendarSourceText(calendar) + "Color=#8ae234\nSelected=false\n";
    WriteBytes(service.sourcePath(), chosen);
    EXPECT_FALSE(service.addCalendar(calendar));
    EXPECT_EQ(ReadBytes(service.sourcePath()), chosen);

    // A source that follows another file follows this one from now on.
    WriteBytes(service.sourcePath(), CalendarSourceText(home.path() + "/vecchio.ics"));
    EXPECT_TRUE(service.addCalendar(calendar));
    EXPECT_EQ(ReadBytes(service.sourcePath()), CalendarSourceText(calendar));

    EXPECT_TRUE(service.removeCalendar());
    EXPECT_FALSE(QFile::exists(service.sourcePath()));
    EXPECT_FALSE(service.removeCalendar());
    EXPECT_EQ(EntriesOf(sources()), QStringList()) << "nothing left beside it";
}

TEST_F(CalendarServiceFolder, ASourcesFolderThatCannotBeMadeIsTold) {
    WriteBytes(home.path() + "/.config", "un file, non una cartella");
    EXPECT_THROW(service.addCalendar(calendar), CalendarServiceError);
}

TEST(CalendarServicePlace, TheSourcesFolderLiesInTheConfigHomeOrItsStandIn) {
    struct Row {
        const char* xdgConfigHome;
        const char* expected;
    };
    const Row rows[] = {
        {"/conf", "/conf/evolution/sources"},
        {"", "/home/anna/.config/evolution/sources"},
        {"relativa", "/home/anna/.config/evolution/sources"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.xdgConfigHome);
        EXPECT_EQ(CalendarService::SourcesFolderFor(row.xdgConfigHome, "/home/anna"), row.expected);
    }
}

} // namespace
