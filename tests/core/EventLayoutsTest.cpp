/*
 * Tests the event layouts: a fixed-width text line showing an event as name, date and type
 * columns, and the short date text written in the user's date order. They also cover a binary
 * record and file header holding length-prefixed Windows-1252 texts and little-endian doubles.
 * Most tests walk a table of cases, and SCOPED_TRACE labels each one so a failure names its case.
 * The last group converts events to records and back, and checks whether a date comes from the
 * typed date column or from the day read from the file.
 */
#include "core/EventLayouts.h"

#include "core/TextColumns.h"
#include "platform/Errors.h"
#include "platform/TextConversions.h"
#include "support/EventLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using platform::DateOrder;
using platform::EncodeDate;
using platform::FormatSettings;

namespace {

// ---- Text helpers -----------------------------------------------------------------------

struct PadCase {
    QString text;
    quint16 width;
    QString expected;
};

TEST(TextHelpersTest, PadOrCutPadsWithBlanksOrKeepsTheFirstCharacters) {
    // Width counts QChars, so "Niccolò" is 7 and fits exactly. Cutting keeps the first characters,
    // so " a " at width 2 keeps its leading blank, and width 0 gives an empty string.
    const PadCase cases[] = {
        {"Anna", 6, "Anna  "}, {"Anna", 4, "Anna"}, {"Annalisa", 4, "Anna"},   {"Anna", 0, ""},
        {"", 0, ""},           {"", 3, "   "},      {"Niccolò", 7, "Niccolò"}, {" a ", 2, " a"},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text.toStdString() << "\" to " << c.width);
        EXPECT_EQ(PadOrCut(c.text, c.width), c.expected);
    }
}

struct TrimCase {
    const char* label;
    QString text;
    QString both;
    QString leading;
    QString trailing;
};

TEST(TextHelpersTest, TrimsRemoveOnlyCharactersUpToBlank) {
    // Codes 0, 31 and 32 are all at or below blank and are trimmed. The no-break space, 127 and
    // 128 in the cases below lie above blank and must stay.
    const QString controls = QString(QChar(0)) + QChar(31) + QChar(32);
    const QString nbsp(QChar(0xA0));
    const TrimCase cases[] = {
        {"empty", "", "", "", ""},
        {"blanks and tabs only", " \t \t", "", "", ""},
        {"type name between blanks", " Compleanno ", "Compleanno", "Compleanno ", " Compleanno"},
        {"inner blanks stay", "\tAnna  Maria\r\n", "Anna  Maria", "Anna  Maria\r\n",
         "\tAnna  Maria"},
        {"codes 0, 31 and 32", controls + "x" + controls, "x", "x" + controls, controls + "x"},
        {"no-break space and DEL are not blanks", nbsp + "è" + QChar(127), nbsp + "è" + QChar(127),
         nbsp + "è" + QChar(127), nbsp + "è" + QChar(127)},
        {"code 128 at the ends", QString(QChar(128)) + " " + QChar(128),
         QString(QChar(128)) + " " + QChar(128), QString(QChar(128)) + " " + QChar(128),
         QString(QChar(128)) + " " + QChar(128)},
    };
    // Each case checks all three trims, so one table shows both ends are handled independently.
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TrimText(c.text), c.both);
        EXPECT_EQ(TrimLeading(c.text), c.leading);
        EXPECT_EQ(TrimTrailing(c.text), c.trailing);
    }
}

// ---- Event lines ------------------------------------------------------------------------

struct LineCase {
    const char* label;
    QString name;
    QString date;
    QString type;
    QString expected;
};

TEST(EventLineTest, ColumnsArePaddedOrCutToTheirWidths) {
    // Thirty characters is the name column width; the ASSERT stops the cases that depend on that
    // count from running with a wrong literal.
    const QString thirty = QStringLiteral("Bartolomeo Ferdinando Rossini ");
    ASSERT_EQ(thirty.size(), 30);
    // Each expected line is name 30, blank, date 8, blank, type 12, which is 52 characters. For
    // example, "Nozze" plus 25 blanks makes 30, and "Anniversario" fills the 12 exactly.
    const LineCase cases[] = {
        {"name of 31 keeps 30", thirty + "X", "24/12/26", "Compleanno",
         thirty + " 24/12/26 Compleanno  "},
        {"name of exactly 30", "Bartolomeo Ferdinando Rossinis", "24/12/26", "Compleanno",
         "Bartolomeo Ferdinando Rossinis 24/12/26 Compleanno  "},
        {"empty name", "", "24/12/26", "Ricordarsi", QString(30, ' ') + " 24/12/26 Ricordarsi  "},
        {"Anniversario fills the type", "Nozze", "01/06/90", "Anniversario",
         "Nozze                          01/06/90 Anniversario"},
        {"long type is cut", "Nozze", "01/06/90", "Anniversario di nozze",
         "Nozze                          01/06/90 Anniversario"},
        {"short date padded, long date cut", "A", "1/6/90", "X",
         "A                              1/6/90   X           "},
        {"long date cut", "A", "01/06/1990", "X",
         "A                              01/06/19 X           "},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const QString line = MakeEventLine(c.name, c.date, c.type);
        EXPECT_EQ(line, c.expected);
        // Every line has the same length whatever the input, so positions alone can split it.
        EXPECT_EQ(line.size(), EventLineLength);
    }
}

TEST(EventLineTest, ALineReadsBackByColumnPosition) {
    // Reading by position keeps all blanks. The 17-character name comes back padded to 30, and the
    // 11-character type with its leading blank comes back as 12. A line carries no file date, so
    // fileDate stays empty.
    const Event event =
        EventFromLine(MakeEventLine("Anna Maria  Rossi", "24/12/26", " Compleanno"));
    EXPECT_EQ(event.name, "Anna Maria  Rossi             ");
    EXPECT_EQ(event.dateText, "24/12/26");
    EXPECT_EQ(event.type, " Compleanno ");
    EXPECT_EQ(event.fileDate, std::nullopt);
}

// Only the short date format and separator are set; every other setting keeps its default.
FormatSettings SettingsWith(const char* shortDateFormat, char separator) {
    FormatSettings settings;
    settings.shortDateFormat = QString::fromLatin1(shortDateFormat);
    settings.dateSeparator = QLatin1Char(separator);
    return settings;
}

struct DateTextCase {
    const char* shortDateFormat;
    char separator;
    int year, month, day;
    const char* expected;
};

TEST(EventDateTextTest, TwoDigitFieldsInTheUsersOrderThatReadBack) {
    // Fields are always two digits in the format's order, joined by the settings' separator, not
    // the format's slash. For example, "yyyy/mm/dd" with '-' gives "26-01-05", and "d/m/yy" still
    // writes "05/01/26".
    const DateTextCase cases[] = {
        {"dd/mm/yyyy", '/', 2026, 12, 24, "24/12/26"}, {"d/m/yy", '/', 2026, 1, 5, "05/01/26"},
        {"dd/mm/yyyy", '.', 2000, 3, 1, "01.03.00"},   {"m/d/yyyy", '/', 2026, 1, 5, "01/05/26"},
        {"yyyy/mm/dd", '-', 2026, 1, 5, "26-01-05"},   {"dd/mm/yyyy", '/', 2009, 2, 28, "28/02/09"},
    };
    for (const DateTextCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shortDateFormat << ' ' << c.expected);
        const FormatSettings settings = SettingsWith(c.shortDateFormat, c.separator);
        const platform::DateValue date = EncodeDate(c.year, c.month, c.day);
        const QString text = EventDateText(date, settings);
        EXPECT_EQ(text, c.expected);
        // The text padded to the date column must parse back to the same date when the case's year
        // is passed as StrToDate's third argument.
        EXPECT_EQ(platform::StrToDate(PadOrCut(text, DateColumnWidth), settings, c.year), date);
    }
}

TEST(EventDateTextTest, AFractionShowsAsItsDayAlone) {
    const FormatSettings settings = SettingsWith("dd/mm/yyyy", '/');
    // The fraction is dropped rather than rounded, so even 0.999 stays on the 24th; -1.25 likewise
    // shows the day 29/12/99.
    EXPECT_EQ(EventDateText(EncodeDate(2026, 12, 24) + 0.75, settings), "24/12/26");
    EXPECT_EQ(EventDateText(EncodeDate(2026, 12, 24) + 0.999, settings), "24/12/26");
    EXPECT_EQ(EventDateText(-1.25, settings), "29/12/99");
}

// ---- Records ----------------------------------------------------------------------------

RecordBytes ToArray(const QByteArray& bytes) {
    // The size mismatch is reported but the copy is capped at the record size. A shorter input
    // leaves the rest zero from the value-initialised array.
    RecordBytes result{};
    EXPECT_EQ(bytes.size(), static_cast<qsizetype>(result.size()));
    std::memcpy(result.data(), bytes.constData(),
                std::min(result.size(), static_cast<std::size_t>(bytes.size())));
    return result;
}

QByteArray ToByteArray(const RecordBytes& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// 24 December 2026 is day 46380: 46380.0 as a little-endian double.
const QByteArray ChristmasEve2026 = QByteArray::fromHex("0000000080a5e640");

TEST(EventRecordTest, SerializesFieldByFieldLittleEndianWithZeroFill) {
    const EventRecord record{EncodeDate(2026, 12, 24), "Anna", "Compleanno"};
    // The layout is an 8-byte date, a length byte with a 30-byte name field, then a length byte
    // with a 12-byte type field. Unused field bytes are zero, for example "Anna" then 26 zeros.
    const QByteArray expected = ChristmasEve2026 + '\x04' + "Anna" + QByteArray(26, '\0') + '\x0A' +
                                "Compleanno" + QByteArray(2, '\0');
    EXPECT_EQ(ToByteArray(SerializeEventRecord(record)).toHex(), expected.toHex());
}

TEST(EventRecordTest, TextsLongerThanTheirFieldAreCut) {
    // The 40-character name is cut to 30 with length 0x1E. "Anniversario di nozze" is cut to its
    // first 12 characters with length 0x0C, so no padding is needed.
    const EventRecord record{1.0, QString(40, 'n'), "Anniversario di nozze"};
    const QByteArray expected = QByteArray::fromHex("000000000000f03f") + '\x1E' +
                                QByteArray(30, 'n') + '\x0C' + "Anniversario";
    EXPECT_EQ(ToByteArray(SerializeEventRecord(record)).toHex(), expected.toHex());
}

TEST(EventRecordTest, ParsesTextsInWindows1252) {
    // Length 0x0B reads exactly the 11 bytes of the name, and the 'J' filler past it is ignored.
    // The bytes are decoded as Windows-1252, giving the expected ò, € and œ.
    const QByteArray bytes = ChristmasEve2026 + '\x0B' + "Niccol\xF2 \x80 5" + QByteArray(19, 'J') +
                             '\x05' + "\x9Cuvre" + QByteArray(7, 'J');
    const EventRecord record = ParseEventRecord(ToArray(bytes));
    EXPECT_EQ(record.Date, EncodeDate(2026, 12, 24));
    EXPECT_EQ(record.Name, QStringLiteral("Niccolò € 5"));
    EXPECT_EQ(record.Type, QStringLiteral("œuvre"));
}

TEST(EventRecordTest, ALengthByteBeyondTheFieldReadsTheFieldOnly) {
    // Lengths 200 and 255 exceed the 30- and 12-byte fields, and parsing stops at each field's end
    // instead of running into the next one.
    const QByteArray bytes =
        ChristmasEve2026 + '\xC8' + QByteArray(30, 'n') + '\xFF' + QByteArray(12, 't');
    const EventRecord record = ParseEventRecord(ToArray(bytes));
    EXPECT_EQ(record.Name, QString(30, 'n'));
    EXPECT_EQ(record.Type, QString(12, 't'));
}

TEST(EventRecordTest, RoundTripsThroughItsBytes) {
    // The cases are the extreme EncodeDate days, a negative fractional date, and full-width texts
    // made of characters Windows-1252 can encode. The record keeps the date's fraction exactly,
    // unlike the text column.
    const EventRecord records[] = {
        {EncodeDate(1, 1, 1), "", ""},
        {EncodeDate(9999, 12, 31), QStringLiteral("Zoë ‰ „Ž“ ™"), "Onomastico"},
        {-1.25, QString(30, QChar(0xFF)), QString(12, QChar(0x20AC))},
    };
    for (const EventRecord& record : records) {
        SCOPED_TRACE(record.Name.toStdString());
        const EventRecord back = ParseEventRecord(SerializeEventRecord(record));
        EXPECT_EQ(back.Date, record.Date);
        EXPECT_EQ(back.Name, record.Name);
        EXPECT_EQ(back.Type, record.Type);
    }
}

TEST(EventFileHeaderTest, SerializesMakerVersionAndStamp) {
    const EventFileHeader header{"Maker", "Quelbin 2.37.0", EncodeDate(1999, 5, 17)};
    // A header is a length byte with a 20-byte maker field, a length byte with a 22-byte version
    // field, then the 8-byte stamp. That is 52 bytes, which is why it shares RecordBytes with
    // event records.
    const QByteArray expected = '\x05' + QByteArray("Maker") + QByteArray(15, '\0') + '\x0E' +
                                "Quelbin 2.37.0" + QByteArray(8, '\0') +
                                QByteArray::fromHex("0000000020b9e140");
    const RecordBytes bytes = SerializeEventFileHeader(header);
    EXPECT_EQ(ToByteArray(bytes).toHex(), expected.toHex());

    const EventFileHeader back = ParseEventFileHeader(bytes);
    EXPECT_EQ(back.Maker, header.Maker);
    EXPECT_EQ(back.Version, header.Version);
    EXPECT_EQ(back.Stamp, header.Stamp);
}

TEST(EventFileHeaderTest, LengthBytesBeyondTheFieldsStopAtTheirEnds) {
    // Length 0xFF exceeds the 20-byte maker and 0x17 (23) the 22-byte version, so both are clamped
    // and the stamp is still read from its fixed place.
    const QByteArray bytes = '\xFF' + QByteArray(20, 'm') + '\x17' + QByteArray(22, 'v') +
                             QByteArray::fromHex("0000000020b9e140");
    const EventFileHeader header = ParseEventFileHeader(ToArray(bytes));
    EXPECT_EQ(header.Maker, QString(20, 'm'));
    EXPECT_EQ(header.Version, QString(22, 'v'));
    EXPECT_EQ(header.Stamp, EncodeDate(1999, 5, 17));
}

// ---- Between events and records ---------------------------------------------------------

TEST(EventAndRecordTest, ARecordKeepsItsDayAndWritesBackItsColumnsWithTrailingBlanks) {
    const FormatSettings settings = SettingsWith("dd/mm/yyyy", '/');
    // The half-day fraction is dropped from fileDate, and the column shows the two-digit year 26.
    // Writing back uses fileDate, not the column read in 2026, and the name and type keep the
    // blanks padded into their columns.
    const EventRecord read{EncodeDate(1926, 12, 24) + 0.5, "Anna Bianchi", "Compleanno"};
    const Event event = EventFromRecord(read, settings);
    EXPECT_EQ(EventLine(event), "Anna Bianchi" + QString(18, ' ') + " 24/12/26 Compleanno  ");
    EXPECT_EQ(event.fileDate, std::optional<platform::DateValue>(EncodeDate(1926, 12, 24)));

    const EventRecord written = EventRecordOf(event, settings, 2026);
    EXPECT_EQ(written.Name, "Anna Bianchi" + QString(18, ' '));
    EXPECT_EQ(written.Type, "Compleanno  ");
    EXPECT_EQ(written.Date, EncodeDate(1926, 12, 24));
}

TEST(EventAndRecordTest, ATypedEventIsWrittenWithItsDateColumnReadInTheGivenCentury) {
    const FormatSettings settings = SettingsWith("dd/mm/yyyy", '/');
    // With no file date, the blank-padded column " 4/ 5/26" is parsed on each write. The given
    // year picks the century, so 2026 gives 2026 and 1950 gives 1926.
    const Event typed = MakeEvent("Anna", " 4/ 5/26", "Compleanno");
    EXPECT_EQ(EventRecordOf(typed, settings, 2026).Date, EncodeDate(2026, 5, 4));
    EXPECT_EQ(EventRecordOf(typed, settings, 1950).Date, EncodeDate(1926, 5, 4));
}

TEST(EventAndRecordTest, TheShownDateIsTheColumnsEvenForAnEventOfTheFile) {
    const FormatSettings settings = SettingsWith("dd/mm/yyyy", '/');
    // ShownDate always reads the column, while EventDate prefers the file's day when there is one,
    // so the two differ by a century here.
    const Event loaded = MakeEvent("Anna", "24/12/26", "Compleanno", EncodeDate(1926, 12, 24));
    EXPECT_EQ(ShownDate(loaded, settings, 2026), EncodeDate(2026, 12, 24));
    EXPECT_EQ(EventDate(loaded, settings, 2026), EncodeDate(1926, 12, 24));
}

TEST(EventAndRecordTest, ADateColumnThatDoesNotParseGivesTheConversionError) {
    const FormatSettings settings = SettingsWith("dd/mm/yyyy", '/');
    try {
        // 31 April does not exist, so conversion throws. FAIL runs only if nothing was thrown, and
        // the message quotes the column text.
        EventRecordOf(MakeEvent("Anna", "31/04/26", "Compleanno"), settings, 2026);
        FAIL() << "no error";
    } catch (const platform::ConvertError& error) {
        EXPECT_EQ(error.message(), "'31/04/26' is not a valid date");
    }
}

} // namespace
