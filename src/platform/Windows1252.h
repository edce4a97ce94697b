#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The event file stores its texts in Windows-1252, the 8-bit character set of the systems
// that wrote the first files. Qt 6 has no codec for it, so the program carries its own.
//
// Bytes 0x00-0x7F and 0xA0-0xFF are Latin-1; 0x80-0x9F hold the euro sign, typographic quotes
// and a few letters. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) stand for the C1 control of the same code both ways, so every byte sequence survives a
// decode and encode unchanged.

// One character per byte.
QString DecodeWindows1252(const QByteArray& bytes);
// One byte per character; a character the code page lacks becomes '?' (one '?' for a
// character outside the Basic Multilingual Plane, not one per UTF-16 unit).
QByteArray EncodeWindows1252(const QString& text);
// Whether the file can hold the text exactly, with nothing replaced by '?'.
bool CanEncodeWindows1252(const QString& text);

} // namespace platform
