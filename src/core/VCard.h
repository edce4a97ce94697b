#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

// Contacts of an address-book export (vCard 2.1, 3.0 and 4.0), as much of them as the events
// list can use: a name and the days worth remembering. Pure: bytes in, contacts out; bad input
// gives fewer contacts or contacts without dates, never an exception.

namespace vcard {

inline const QString BirthdayType = QStringLiteral("Compleanno");
inline const QString AnniversaryType = QStringLiteral("Anniversario");

struct ContactDay {
    QDate date;
    // "Compleanno" or "Anniversario".
    QString type;
};

struct Contact {
    // FN, else given and family name of N; unescaped, trimmed, without line breaks. May be
    // empty.
    QString name;
    // At most one birthday and one anniversary, the first each card gives; a day without a
    // year is given in currentYear (a 29 February in the last leap year up to it).
    std::vector<ContactDay> days;
};

// Every card of the bytes, in order. Lines may end in CRLF, LF or CR; a line starting with a
// blank or tab continues the one before. Values are UTF-8 unless a CHARSET parameter says
// otherwise; quoted-printable values (with their soft line breaks) are decoded.
std::vector<Contact> ReadVCards(const QByteArray& bytes, int currentYear);

// The date of a BDAY or anniversary value: YYYY-MM-DD, YYYYMMDD, the same with a time after
// "T", or the year-less --MMDD and --MM-DD (in currentYear). An invalid date when the value
// is none of these or names no day of the years 1 to 9999.
QDate ParseVCardDate(const QString& value, int currentYear);

} // namespace vcard
