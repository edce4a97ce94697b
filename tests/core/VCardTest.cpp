/*
 * Tests vcard::ReadVCards and vcard::ParseVCardDate on files as address books and phones write
 * them. The cases cover line ends and folding, quoted-printable, character sets and Unicode
 * encodings, cards left open, and each maker's own date properties and labels. Described prints
 * every reading as one string, so a mismatch shows the whole result. The current year is fixed at
 * ThisYear, which the reader uses for days given without a year, so the expected dates do not
 * depend on the clock.
 */
#include "core/VCard.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Given to the reader as the current year. A year-less day falls in this year, and a year-less 29
// February falls in the last leap year not after it.
constexpr int ThisYear = 2026;

// Gives each fault a word, so a mismatch prints a name instead of a number; the empty string after
// the switch covers any value outside the enum.
QString FaultName(vcard::DateFault fault) {
    switch (fault) {
    case vcard::DateFault::None:
        return QStringLiteral("none");
    case vcard::DateFault::NotUnderstood:
        return QStringLiteral("not understood");
    case vcard::DateFault::NoSuchDay:
        return QStringLiteral("no such day");
    }
    return {};
}

// Each contact as "name|type yyyy-MM-dd|!type "text" fault|?charset", so a failure shows the
// whole reading.
QString Described(const std::vector<vcard::Contact>& contacts) {
    QStringList shown;
    for (const vcard::Contact& contact : contacts) {
        QString text = contact.name;
        // Days and unread days are listed in the order the reader keeps them, so that order is
        // part of each expected string.
        for (const vcard::ContactDay& day : contact.days)
            text += u'|' + day.type + u' ' + day.date.toString(Qt::ISODate);
        for (const vcard::UnreadDay& day : contact.unreadDays)
            text += QStringLiteral("|!%1 \"%2\" %3").arg(day.type, day.text, FaultName(day.fault));
        // Only a name that was left undecoded carries its set, shown as "?x-nessuno".
        if (!contact.unknownNameCharset.isEmpty())
            text += u'?' + contact.unknownNameCharset;
        shown << text;
    }
    return shown.join(QStringLiteral(" / "));
}

// The cards' places in their file, "1 2 3".
QString Places(const std::vector<vcard::Contact>& contacts) {
    QStringList places;
    for (const vcard::Contact& contact : contacts)
        places << QString::number(contact.card);
    return places.join(u' ');
}

// One named file of cards and the Described text it must read as.
struct ReadingRow {
    const char* what;
    QByteArray file;
    const char* expected;
};

void ExpectReadings(const std::vector<ReadingRow>& rows) {
    for (const ReadingRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Described(vcard::ReadVCards(row.file, ThisYear)),
                  QString::fromUtf8(row.expected));
    }
}

// Encodes UTF-8 text as UTF-16 in the given byte order, with a byte order mark only when asked, so
// the reader is checked both with and without one.
QByteArray Utf16(const char* text, QStringConverter::Encoding encoding, bool byteOrderMark) {
    QStringEncoder encoder(encoding, byteOrderMark ? QStringConverter::Flag::WriteBom
                                                   : QStringConverter::Flag::Default);
    return encoder.encode(QString::fromUtf8(text));
}

TEST(VCardTest, EachExportFormGivesTheNameAndTheDays) {
    struct Row {
        const char* exporter;
        const char* card;
        const char* expected;
    };
    // Year-less days take ThisYear, so "--0415" reads as 2026-04-15. "--0229" falls back to 2024,
    // the last leap year not after 2026, while "--0529" keeps its day in 2026. From N, with FN
    // missing, the given name comes before the family name and escaped commas and semicolons are
    // kept as text. A folded line joins the line before it without its leading blank or tab.
    const Row rows[] = {
        {"Thunderbird 3.0, CRLF, ISO date",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Sample//Address book//IT\r\n"
         "N:Rossi;Mario;;;\r\nFN:Mario Rossi\r\nEMAIL;TYPE=home:mario@example.org\r\n"
         "BDAY:1990-05-17\r\nEND:VCARD\r\n",
         "Mario Rossi|Compleanno 1990-05-17"},
        {"basic date without dashes, LF",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Giulia Bianchi\nBDAY:19880203\nEND:VCARD\n",
         "Giulia Bianchi|Compleanno 1988-02-03"},
        {"web address book, date-time in UTC",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Luca Verdi\r\nBDAY:1975-12-31T00:00:00Z\r\n"
         "END:VCARD\r\n",
         "Luca Verdi|Compleanno 1975-12-31"},
        {"Evolution, VALUE parameter and its own anniversary",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Neri\r\nN:Neri;Anna;;;\r\n"
         "BDAY;VALUE=date:1985-11-02\r\nX-EVOLUTION-ANNIVERSARY:2010-06-19\r\nEND:VCARD\r\n",
         "Anna Neri|Compleanno 1985-11-02|Anniversario 2010-06-19"},
        {"vCard 4 year-less day",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Paolo Gialli\r\nBDAY:--0415\r\nEND:VCARD\r\n",
         "Paolo Gialli|Compleanno 2026-04-15"},
        {"vCard 4 year-less day with dash",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Paolo Gialli\r\nBDAY;VALUE=date:--04-15\r\n"
         "ANNIVERSARY:20150912T120000\r\nEND:VCARD\r\n",
         "Paolo Gialli|Compleanno 2026-04-15|Anniversario 2015-09-12"},
        {"year-less 29 February falls in the last leap year",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Bisestile\nBDAY:--0229\nEND:VCARD\n",
         "Bisestile|Compleanno 2024-02-29"},
        {"year-less 29th of another month stays on its day this year",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Maggio\nBDAY:--0529\nEND:VCARD\n",
         "Maggio|Compleanno 2026-05-29"},
        {"phone 2.1, quoted-printable UTF-8 with soft line break",
         "BEGIN:VCARD\r\nVERSION:2.1\r\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;B=C3=A9n=C3=A9=\r\n"
         "dicte;;;\r\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:B=C3=A9n=C3=A9dicte M=C3=BC=\r\n"
         "ller\r\nTEL;CELL:+39333000000\r\nBDAY:1992-07-08\r\nEND:VCARD\r\n",
         "Bénédicte Müller|Compleanno 1992-07-08"},
        {"phone 2.1, Latin-1 and the bare QUOTED-PRINTABLE parameter",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
         "BDAY:19600101\r\nEND:VCARD\r\n",
         "Jürgen Müller|Compleanno 1960-01-01"},
        {"folded lines with blank and tab",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Maria Lu\r\n isa Fer\r\n\trari\r\nBDAY:1999-\r\n"
         " 09-09\r\nEND:VCARD\r\n",
         "Maria Luisa Ferrari|Compleanno 1999-09-09"},
        {"name from N when FN is missing, escapes undone",
         "BEGIN:VCARD\nVERSION:3.0\nN:De Luca\\, jr.;Carlo\\;Alberto;;;\nBDAY:1970-03-03\n"
         "END:VCARD\n",
         "Carlo;Alberto De Luca, jr.|Compleanno 1970-03-03"},
        {"FN escapes and blanks around",
         "BEGIN:VCARD\nVERSION:3.0\nFN:  Rossi\\, Mario  \nBDAY:1990-05-17\nEND:VCARD\n",
         "Rossi, Mario|Compleanno 1990-05-17"},
        {"grouped property and X-ANNIVERSARY",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Elena Russo\r\nitem1.X-ANNIVERSARY:2001-04-21\r\n"
         "item1.X-ABLabel:_$!<Anniversary>!$_\r\nEND:VCARD\r\n",
         "Elena Russo|Anniversario 2001-04-21"},
        {"Apple's year-less day",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Sara Galli\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-08-30\r\n"
         "END:VCARD\r\n",
         "Sara Galli|Compleanno 2026-08-30"},
        {"Apple's year-less 29 February falls in the last leap year",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Leo Bisesto\r\n"
         "BDAY;X-APPLE-OMIT-YEAR=1604:1604-02-29\r\nEND:VCARD\r\n",
         "Leo Bisesto|Compleanno 2024-02-29"},
        {"GNOME Contacts, no date", "BEGIN:VCARD\nVERSION:3.0\nFN:Senza Data\nEND:VCARD\n",
         "Senza Data"},
        {"old Mac line ends (CR only)",
         "BEGIN:VCARD\rVERSION:3.0\rFN:Marco Conti\rBDAY:1980-10-10\rEND:VCARD\r",
         "Marco Conti|Compleanno 1980-10-10"},
        {"line break in a name becomes a blank",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Riga\\nDue\nBDAY:1980-10-10\nEND:VCARD\n",
         "Riga Due|Compleanno 1980-10-10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exporter);
        EXPECT_EQ(Described(vcard::ReadVCards(QByteArray(row.card), ThisYear)),
                  QString::fromUtf8(row.expected));
    }
}

TEST(VCardTest, AFileGivesEveryCardInOrderAlsoThoseLeftOpen) {
    // Text before the first BEGIN is dropped, and the AGENT card inside Primo gives neither a
    // contact nor its date to Primo. Secondo keeps its first BDAY, not the second, and Troncato is
    // still read though it has no END.
    const QByteArray file = "garbage before the first card\r\n"
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Primo\r\nBDAY:2000-01-01\r\n"
                            "AGENT:\r\nBEGIN:VCARD\r\nFN:Agente\r\nBDAY:1950-01-01\r\nEND:VCARD\r\n"
                            "END:VCARD\r\n\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Secondo\r\nBDAY:2000-02-02\r\n"
                            "BDAY:1900-01-01\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nFN:Troncato\r\nBDAY:2000-03-03\r\n";
    const std::vector<vcard::Contact> contacts = vcard::ReadVCards(file, ThisYear);
    EXPECT_EQ(Described(contacts), QStringLiteral("Primo|Compleanno 2000-01-01 / "
                                                  "Secondo|Compleanno 2000-02-02 / "
                                                  "Troncato|Compleanno 2000-03-03"));
    // Places count only the top-level cards, so the agent card takes no number.
    EXPECT_EQ(Places(contacts), QStringLiteral("1 2 3"));
}

TEST(VCardTest, ACardLeftOpenEndsWhereTheNextBegins) {
    // "END:VCARD." is no END, so each such card closes at the next BEGIN. An empty AGENT value
    // opens a card inside; when that inner card is left open, the next BEGIN closes both, so Capo
    // gets no date from it. An AGENT with a value of its own opens nothing, so the next BEGIN
    // starts a card of its own.
    ExpectReadings({
        {"an old phone's damaged END",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Ivanov;Ivan\r\nBDAY:19800101\r\nEND:VCARD.\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Petrov;Petr\r\nBDAY:19810202\r\nEND:VCARD.\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Sidorov;Sidor\r\nEND:VCARD\r\n",
         "Ivan Ivanov|Compleanno 1980-01-01 / Petr Petrov|Compleanno 1981-02-02 / Sidor Sidorov"},
        {"END missing in the middle",
         "BEGIN:VCARD\nFN:Uno\nBDAY:1990-01-01\nBEGIN:VCARD\nFN:Due\nBDAY:1990-02-02\nEND:VCARD\n",
         "Uno|Compleanno 1990-01-01 / Due|Compleanno 1990-02-02"},
        {"an AGENT card left open ends at the next BEGIN, and its card with it",
         "BEGIN:VCARD\nVERSION:2.1\nFN:Capo\nAGENT:\nBEGIN:VCARD\nFN:Agente\nBDAY:1950-01-01\n"
         "BEGIN:VCARD\nFN:Dopo\nBDAY:1990-03-03\nEND:VCARD\n",
         "Capo / Dopo|Compleanno 1990-03-03"},
        {"an AGENT with a value opens no card inside",
         "BEGIN:VCARD\nFN:Capo\nAGENT:CID:x@example.org\nBEGIN:VCARD\nFN:Altro\nEND:VCARD\n",
         "Capo / Altro"},
    });
    // Cards closed only by the next BEGIN, or by the end of the file, still take places 1, 2 and
    // 3.
    const std::vector<vcard::Contact> contacts = vcard::ReadVCards(
        "BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\nBEGIN:VCARD\nFN:C\n", ThisYear);
    EXPECT_EQ(Places(contacts), QStringLiteral("1 2 3"));
}

TEST(VCardTest, EveryCharacterSetTheConvertersKnowIsDecoded) {
    // Each card names its set in CHARSET, quoted or not, with or without quoted-printable. A set
    // that no converter knows leaves FN out. With no N to fall back on, the name stays empty and
    // the set is reported.
    ExpectReadings({
        {"windows-1250",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=windows-1250:Dvo\xf8\xe1k;Anton\xedn\n"
         "BDAY:18410908\nEND:VCARD\n",
         "Antonín Dvořák|Compleanno 1841-09-08"},
        {"ISO-8859-2 quoted-printable",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-2;ENCODING=QUOTED-PRINTABLE:"
         "=A3ukasz Wi=B6niewski\nBDAY:19700101\nEND:VCARD\n",
         "Łukasz Wiśniewski|Compleanno 1970-01-01"},
        {"KOI8-R",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=KOI8-R:\xe1\xce\xce\xc1\nBDAY:19900517\n"
         "END:VCARD\n",
         "Анна|Compleanno 1990-05-17"},
        {"windows-1251 in quotes",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=\"windows-1251\":"
         "\xc2\xe5\xf0\xe0\nBDAY:19900517\nEND:VCARD\n",
         "Вера|Compleanno 1990-05-17"},
        {"Shift_JIS",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=Shift_JIS:\x89\xa4\x88\xcc\n"
         "BDAY:19900517\nEND:VCARD\n",
         "王偉|Compleanno 1990-05-17"},
        {"windows-1252 through the program's own table",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=windows-1252:Fran\xe7ois \x80\nBDAY:19900517\n"
         "END:VCARD\n",
         "François €|Compleanno 1990-05-17"},
        {"an unknown set: FN falls back on N",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=x-nessuno:\xff\xfe\nN:Rossi;Mario\n"
         "BDAY:19900517\nEND:VCARD\n",
         "Mario Rossi|Compleanno 1990-05-17"},
        {"an unknown set and no other name: no guess",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=x-nessuno:\xff\xfe\nBDAY:19900517\nEND:VCARD\n",
         "|Compleanno 1990-05-17?x-nessuno"},
    });
}

TEST(VCardTest, UnicodeFilesAreReadInTheirEncoding) {
    // The same card is encoded in each form. Both UTF-16 byte orders must be found even without a
    // byte order mark, and a UTF-8 mark before BEGIN is dropped.
    const char* card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoë Ελένη\r\nBDAY:1990-05-17\r\n"
                       "END:VCARD\r\n";
    const char* expected = "Zoë Ελένη|Compleanno 1990-05-17";
    ExpectReadings({
        {"UTF-16 big-endian without byte order mark (Entourage)",
         Utf16(card, QStringConverter::Utf16BE, false), expected},
        {"UTF-16 little-endian without byte order mark",
         Utf16(card, QStringConverter::Utf16LE, false), expected},
        {"UTF-16 big-endian with byte order mark", Utf16(card, QStringConverter::Utf16BE, true),
         expected},
        {"UTF-16 little-endian with byte order mark", Utf16(card, QStringConverter::Utf16LE, true),
         expected},
        {"UTF-8 byte order mark before the first card", QByteArray("\xef\xbb\xbf") + card,
         expected},
    });
}

// Property names are read in any case, as Entourage's lower-case card shows. Of several dates of
// one type, the first good one is kept and earlier bad ones leave no fault. With no good
// anniversary, only the 1990-02-30 fault is kept, not the later "circa 1800". An empty value gives
// neither a date nor a fault.
TEST(VCardTest, TheMakersOwnDatesAreRead) {
    // Apple and Google labels join a date through its group, whether they come before or after it.
    // The two marked labels become Anniversario and Ricorrenza, any other label is the type as
    // written, and an X-ABDATE with no label is left out. In Android's contact_event lines the
    // third field picks the kind: 1 anniversary, 2 Ricorrenza, 3 birthday, and 0 takes the label
    // in the next field. A relation line gives no day. The year 1604 is dropped only on a card
    // whose PRODID is Apple's.
    ExpectReadings({
        {"Outlook", "BEGIN:VCARD\nVERSION:3.0\nFN:Mike\nx-ms-anniversary:20120801\nEND:VCARD\n",
         "Mike|Anniversario 2012-08-01"},
        {"KDE",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Konqi\nX-KADDRESSBOOK-X-Anniversary:1996-04-15\n"
         "END:VCARD\n",
         "Konqi|Anniversario 1996-04-15"},
        {"Apple, label after the date, and the other labels",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Sara\nitem1.X-ABDATE;type=pref:2013-03-12\n"
         "item1.X-ABLabel:_$!<Anniversary>!$_\nitem2.X-ABDATE:2012-03-12\n"
         "item2.X-ABLabel:_$!<Other>!$_\nitem3.X-ABDATE:2006-03-12\n"
         "item3.X-ABLabel:Onomastico di Sara\nitem4.X-ABDATE:2001-01-01\nEND:VCARD\n",
         "Sara|Anniversario 2013-03-12|Ricorrenza 2012-03-12|Onomastico di Sara 2006-03-12"},
        {"Google, label before the date",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Gina\nitem1.X-ABLabel:Anniversary\n"
         "item1.X-ABDATE:1999-06-19\nEND:VCARD\n",
         "Gina|Anniversario 1999-06-19"},
        {"Android contact events of each kind",
         "BEGIN:VCARD\nVERSION:2.1\nFN:Droid\n"
         "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;2015-03-04;1;;;;;;;;;;;;;\n"
         "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;2015-03-05;2;;;;;;;;;;;;;\n"
         "X-ANDROID-CUSTOM:vnd.android.cursor.item/contact_event;1980-07-07;3;;;;;;;;;;;;;\n"
         "X-ANDROID-CUSTOM;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:vnd.android.cursor.item/"
         "contact_event;=32=30=31=35=2D=30=33=2D=30=36;=30;=44=61=74=65=20=C3=A9;;;;;;;;;;;;\n"
         "X-ANDROID-CUSTOM:vnd.android.cursor.item/relation;Brother;2;;;;;;;;;;;;;\n"
         "END:VCARD\n",
         "Droid|Anniversario 2015-03-04|Ricorrenza 2015-03-05|Compleanno 1980-07-07|"
         "Date é 2015-03-06"},
        {"iOS writes a year-less birthday as 1604",
         "BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iOS 8.1.2//EN\nFN:Testé\n"
         "BDAY;value=date:1604-02-02\nEND:VCARD\n",
         "Testé|Compleanno 2026-02-02"},
        {"1604 of a card from elsewhere is a year",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Antico\nBDAY:1604-02-02\nEND:VCARD\n",
         "Antico|Compleanno 1604-02-02"},
        {"Entourage's mail date",
         "begin:vcard\nversion:3.0\nfn:Firstname\nbday:Tue, 22 Dec 2009\n"
         "end:vcard\n",
         "Firstname|Compleanno 2009-12-22"},
        {"the first good date of a type counts, a bad one before it is no fault",
         "BEGIN:VCARD\nFN:Due date\nBDAY:00719\nBDAY:1990-07-19\nANNIVERSARY:1990-02-30\n"
         "X-ANNIVERSARY:circa 1800\nEND:VCARD\n",
         "Due date|Compleanno 1990-07-19|!Anniversario \"1990-02-30\" no such day"},
        {"an empty value is no date", "BEGIN:VCARD\nFN:Vuoto\nBDAY:\nEND:VCARD\n", "Vuoto"},
    });
}

TEST(VCardTest, ADateIsReadOrSaysWhyNot) {
    struct Row {
        const char* value;
        const char* date;
        vcard::DateFault fault;
    };
    using vcard::DateFault;
    // A value is trimmed, and any time and zone after T are dropped. A mail date's weekday must be
    // that date's own, or the value is not understood. NoSuchDay is for a value of the right form
    // that names a day the calendar lacks, such as month 13, 30 February or year 0. NotUnderstood
    // is for every other form, the empty value included.
    const Row rows[] = {
        {"1990-05-17", "1990-05-17", DateFault::None},
        {"19900517", "1990-05-17", DateFault::None},
        {" 1990-05-17T10:22:00+02:00 ", "1990-05-17", DateFault::None},
        {"--0415", "2026-04-15", DateFault::None},
        {"--04-15", "2026-04-15", DateFault::None},
        {"Tue, 22 Dec 2009", "2009-12-22", DateFault::None},
        {"22 Dec 2009", "2009-12-22", DateFault::None},
        {"Tue, 22 Dec 2009 10:00:00 +0100", "2009-12-22", DateFault::None},
        // The weekday is not that day's.
        {"Mon, 22 Dec 2009", "", DateFault::NotUnderstood},
        {"1990-13-01", "", DateFault::NoSuchDay},
        {"1990-02-30", "", DateFault::NoSuchDay},
        {"0000-01-01", "", DateFault::NoSuchDay},
        {"--1345", "", DateFault::NoSuchDay},
        {"--02-30", "", DateFault::NoSuchDay},
        {"31 Feb 2009", "", DateFault::NoSuchDay},
        // An old phone's birthday, a month without a day, text and other near misses.
        {"00719", "", DateFault::NotUnderstood},
        {"1985-04", "", DateFault::NotUnderstood},
        {"", "", DateFault::NotUnderstood},
        {"circa 1800", "", DateFault::NotUnderstood},
        {"1990-5-17", "", DateFault::NotUnderstood},
        {"199005", "", DateFault::NotUnderstood},
        {"---17", "", DateFault::NotUnderstood},
        {"T102200", "", DateFault::NotUnderstood},
        {"1990-05-17x", "", DateFault::NotUnderstood},
        {"22 Foo 2009", "", DateFault::NotUnderstood},
        {"\xef\xbc\x91\xef\xbc\x99\xef\xbc\x99\xef\xbc\x90"
         "0517",
         "", DateFault::NotUnderstood},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // A failed read gives an invalid QDate, whose ISO text is empty, matching the rows' empty
        // date.
        const vcard::VCardDate read = vcard::ParseVCardDate(QString::fromUtf8(row.value), ThisYear);
        EXPECT_EQ(read.date.toString(Qt::ISODate), QString::fromUtf8(row.date));
        EXPECT_EQ(FaultName(read.fault), FaultName(row.fault));
    }
}

// Folded lines ending in a soft break on a property line that never reaches its colon: each
// further line once cost a scan of all the line before it. Two hundred thousand of them took
// minutes that way; read in proportion to their length they take a fraction of a second, so
// the bound below holds on any machine without being near either.
TEST(VCardTest, ALongRunOfFoldedSoftBreaksIsReadInLinearTime) {
    constexpr int FoldedLines = 200'000;
    struct Case {
        const char* what;
        QByteArray property;
        QByteArray fold;
    };
    // In the first case the property never reaches its colon before the run of folded lines. In
    // the second, the colon comes first and each line continues an empty quoted-printable value.
    const Case cases[] = {
        {"no colon", "NOTE;ENCODING=QUOTED-PRINTABLE=\r\n", " a=\r\n"},
        {"a colon at the end", "NOTE;ENCODING=QUOTED-PRINTABLE:=\r\n", "a=\r\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        QByteArray card = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Mario Rossi\r\n" + row.property;
        for (int line = 0; line < FoldedLines; ++line)
            card += row.fold;
        card += "BDAY:19900517\r\nEND:VCARD\r\n";
        QElapsedTimer took;
        took.start();
        const std::vector<vcard::Contact> contacts = vcard::ReadVCards(card, 2026);
        // Twenty seconds, in milliseconds.
        EXPECT_LT(took.elapsed(), 20'000);
        // The long property ends before BDAY, so the file still reads as one card with its FN
        // intact.
        ASSERT_EQ(contacts.size(), 1U);
        EXPECT_EQ(contacts.front().name, QStringLiteral("Mario Rossi"));
    }
}

} // namespace
