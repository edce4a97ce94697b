/*
 * Checks the Windows-1252 conversion functions three ways: against a table of single bytes in both
 * directions, by a round trip of all 256 byte values, and with sample texts that either fit the
 * encoding or get '?' in place of what they cannot hold. Each table-driven test uses SCOPED_TRACE,
 * so a failing row names its byte or its label.
 */
#include "platform/Windows1252.h"

#include <gtest/gtest.h>

using platform::CanEncodeWindows1252;
using platform::DecodeWindows1252;
using platform::EncodeWindows1252;

namespace {

// The cast keeps a value above 0x7F as the same bit pattern in the array's char, so Byte(0x80)
// holds the single byte 0x80.
QByteArray Byte(unsigned char value) {
    return QByteArray(1, static_cast<char>(value));
}

// One row of the byte table: a byte and the one UTF-16 unit it must decode to and encode back
// from.
struct ByteCase {
    unsigned char byte;
    char16_t character;
};

// The bytes where Windows-1252 differs from Latin-1, and both ends of the Latin-1 halves.
const ByteCase ByteCases[] = {
    {0x00, 0x0000}, {0x41, u'A'},   {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A},
    {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6},
    {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D},
    {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D},
    {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161},
    {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D}, {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0},
    {0xE8, u'è'},   {0xF2, u'ò'},   {0xFF, 0x00FF},
};

// Each row is checked both ways, so for {0x80, 0x20AC} decoding 0x80 must give U+20AC and encoding
// U+20AC must give 0x80.
TEST(Windows1252Test, EachByteMapsToItsCharacterBothWays) {
    for (const ByteCase& c : ByteCases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{c.byte});
        EXPECT_EQ(DecodeWindows1252(Byte(c.byte)), QString(QChar(c.character)));
        EXPECT_EQ(EncodeWindows1252(QString(QChar(c.character))), Byte(c.byte));
    }
}

// Decoding must give one character per byte, every one of them encodable, and encoding them must
// give back all 256 bytes in order, so no byte is lost or merged in a round trip.
TEST(Windows1252Test, EveryByteSurvivesDecodeAndEncode) {
    QByteArray all;
    for (int value = 0; value < 256; ++value)
        all += static_cast<char>(value);
    const QString decoded = DecodeWindows1252(all);
    EXPECT_EQ(decoded.size(), 256);
    EXPECT_TRUE(CanEncodeWindows1252(decoded));
    EXPECT_EQ(EncodeWindows1252(decoded), all);
}

// One sample text: whether CanEncodeWindows1252 accepts it and the exact bytes EncodeWindows1252
// must give, '?' standing for each character it cannot hold.
struct TextCase {
    const char* label;
    QString text;
    bool encodable;
    QByteArray encoded;
};

TEST(Windows1252Test, TellsWhichTextsTheFileCanHold) {
    const TextCase cases[] = {
        {"accented name", QStringLiteral("Niccolò"), true, QByteArray("Niccol\xF2")},
        {"euro sign", QStringLiteral("€ 5"), true, QByteArray("\x80 5")},
        {"ligature", QStringLiteral("œuvre"), true, QByteArray("\x9Cuvre")},
        {"empty", QString(), true, QByteArray()},
        // U+0080 is a C1 control whose byte holds the euro sign: not encodable.
        {"C1 control of a defined byte", QString(QChar(0x0080)), false, QByteArray("?")},
        {"Cyrillic", QStringLiteral("Ж"), false, QByteArray("?")},
        {"Japanese between Latin", QStringLiteral("a日b"), false, QByteArray("a?b")},
        // One character outside the BMP is one '?', not one per UTF-16 unit.
        {"emoji", QStringLiteral("x\U0001F600y"), false, QByteArray("x?y")},
        {"lone surrogate", QString(QChar(0xD800)), false, QByteArray("?")},
    };
    // Both functions are checked for every case, because encoding still returns bytes, with '?'
    // substitutions, for a text that CanEncodeWindows1252 rejects.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CanEncodeWindows1252(c.text), c.encodable);
        EXPECT_EQ(EncodeWindows1252(c.text), c.encoded);
    }
}

} // namespace
