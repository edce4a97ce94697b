#include "core/VCard.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

constexpr int ThisYear = 2026;

// Each contact as "name|type yyyy-MM-dd|...", so a failure shows the whole reading.
QString Described(const std::vector<vcard::Contact>& contacts) {
    QStringList shown;
    for (const vcard::Contact& contact : contacts) {
        QString text = contact.name;
        for (const vcard::ContactDay& day : contact.days)
            text += u'|' + day.type + u' ' + day.date.toString(Qt::ISODate);
        shown << text;
    }
    return shown.join(QStringLiteral(" / "));
}

TEST(VCardTest, EachExportFormGivesTheNameAndTheDays) {
    struct Row {
        const char* exporter;
        const char* card;
        const char* expected;
    };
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

TEST(VCardTest, AFileGivesEveryCardInOrderAndOnlyWholeOnes) {
    const QByteArray file = "garbage before the first card\r\n"
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Primo\r\nBDAY:2000-01-01\r\n"
                            "AGENT:\r\nBEGIN:VCARD\r\nFN:Agente\r\nBDAY:1950-01-01\r\nEND:VCARD\r\n"
                            "END:VCARD\r\n\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Secondo\r\nBDAY:2000-02-02\r\n"
                            "BDAY:1900-01-01\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nFN:Troncato\r\nBDAY:2000-03-03\r\n";
    EXPECT_EQ(Described(vcard::ReadVCards(file, ThisYear)),
              QStringLiteral("Primo|Compleanno 2000-01-01 / Secondo|Compleanno 2000-02-02"));
}

TEST(VCardTest, ValuesThatNameNoDayGiveNoDate) {
    for (const char* value :
         {"", "1990-13-01", "1990-02-30", "0000-01-01", "circa 1800", "1990-5-17", "199005",
          "--1345", "--02-30", "---17", "T102200", "1990-05-17x",
          "\xef\xbc\x91\xef\xbc\x99\xef\xbc\x99\xef\xbc\x90"
          "0517"}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(vcard::ParseVCardDate(QString::fromUtf8(value), ThisYear).isValid());
    }
}

} // namespace
