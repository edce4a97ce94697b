#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

// Contacts of an address-book export (vCard 2.1, 3.0 and 4.0), as much of them as the events
// list can use: a name and the days worth remembering, and what of them could not be read.
// Pure: bytes in, contacts out; bad input gives fewer contacts or contacts without dates,
// never an exception.

namespace vcard {

inline const QString BirthdayType = QStringLiteral("Compleanno");
inline const QString AnniversaryType = QStringLiteral("Anniversario");
// A dated day of a contact that its address book gives no kind of its own ("Other").
inline const QString OtherDayType = QStringLiteral("Ricorrenza");

struct ContactDay {
    QDate date;
    // "Compleanno", "Anniversario", "Ricorrenza", or the label the address book gave the day;
    // one trimmed line, not yet made fit for the type column.
    QString type;
};

enum class DateFault {
    None,
    // The value is no date form of the exporters this reader knows (an old phone's "00719").
    NotUnderstood,
    // A date form whose day the calendar does not have ("1990-02-30").
    NoSuchDay,
};

// A date value as read: the day, or why there is none.
struct VCardDate {
    QDate date;
    DateFault fault = DateFault::None;
};

// A date the card gives that could not be read.
struct UnreadDay {
    QString type;
    // The value as the card gives it, on one line.
    QString text;
    DateFault fault = DateFault::NotUnderstood;
};

struct Contact {
    // FN, else given and family name of N; unescaped, trimmed, without line breaks. May be
    // empty.
    QString name;
    // The first day of each type that the card gives; a day without a year is given in
    // currentYear (a 29 February in the last leap year up to it).
    std::vector<ContactDay> days;
    // The types whose every date failed to read, with the first such value.
    std::vector<UnreadDay> unreadDays;
    // The character set of a name that could not be decoded, when the card has no other name.
    QString unknownNameCharset;
    // The card's place among the file's cards, from 1.
    int card = 0;
};

// Every card of the bytes, in order. Lines may end in CRLF, LF or CR; a line starting with a
// blank or tab continues the one before. The file may be UTF-16 (with or without a byte order
// mark); values are UTF-8 unless a CHARSET parameter names another character set.
// Quoted-printable values (with their soft line breaks) are decoded. A card left open ends at
// the next BEGIN:VCARD (except the card of an empty AGENT property) or at the end of the file.
std::vector<Contact> ReadVCards(const QByteArray& bytes, int currentYear);

// The date of a BDAY or anniversary value: YYYY-MM-DD, YYYYMMDD, the same with a time after
// "T", the year-less --MMDD and --MM-DD (in currentYear), and the "Tue, 22 Dec 2009" of
// RFC 2822 whose weekday is that day's.
VCardDate ParseVCardDate(const QString& value, int currentYear);

} // namespace vcard
