#include "platform/Windows1252.h"

#include <array>
#include <optional>

namespace platform {

namespace {

constexpr char16_t FirstSpecialByte = 0x80;
constexpr char16_t LastSpecialByte = 0x9F;

// The characters of bytes 0x80-0x9F; the undefined bytes keep their C1 control.
constexpr std::array<char16_t, 32> SpecialCharacters = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80-0x87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88-0x8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90-0x97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98-0x9F
};

QChar CharacterOf(unsigned char byte) {
    if (byte >= FirstSpecialByte && byte <= LastSpecialByte)
        return QChar(SpecialCharacters[byte - FirstSpecialByte]);
    return QChar(static_cast<char16_t>(byte));
}

bool IsSpecialByte(char16_t code) {
    return code >= FirstSpecialByte && code <= LastSpecialByte;
}

// The byte of one UTF-16 unit; nullopt when the code page has no such character.
std::optional<unsigned char> ByteOf(QChar character) {
    const char16_t code = character.unicode();
    if (code <= 0xFF && !IsSpecialByte(code))
        return static_cast<unsigned char>(code);
    for (std::size_t i = 0; i < SpecialCharacters.size(); ++i) {
        if (SpecialCharacters[i] == code)
            return static_cast<unsigned char>(FirstSpecialByte + i);
    }
    return std::nullopt;
}

bool StartsSurrogatePair(const QString& text, qsizetype index) {
    return text[index].isHighSurrogate() && index + 1 < text.size() &&
           text[index + 1].isLowSurrogate();
}

} // namespace

QString DecodeWindows1252(const QByteArray& bytes) {
    // Filled in place: the event file decodes two texts for each of possibly many records.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = CharacterOf(static_cast<unsigned char>(byte));
    return text;
}

QByteArray EncodeWindows1252(const QString& text) {
    // At most one byte for each UTF-16 unit; filled in place and cut to what was written.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (StartsSurrogatePair(text, i)) {
            *out++ = '?';
            ++i;
            continue;
        }
        const auto byte = ByteOf(text[i]);
        *out++ = byte ? static_cast<char>(*byte) : '?';
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

bool CanEncodeWindows1252(const QString& text) {
    for (const QChar character : text) {
        if (!ByteOf(character))
            return false;
    }
    return true;
}

} // namespace platform
