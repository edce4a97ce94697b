#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

// Helpers shared by the fuzz targets. A property that does not hold ends the run through
// abort(), which libFuzzer reports as a crash and keeps the input of.

namespace fuzz {

// Prints what failed and aborts.
[[noreturn]] void PropertyFailed(const char* property, const QString& detail = {});

inline void Require(bool holds, const char* property, const QString& detail = {}) {
    if (!holds)
        PropertyFailed(property, detail);
}

// The fuzzer's bytes as they came.
inline QByteArray BytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A text of the provider's next bytes (at most maxBytes), read as UTF-8 as a file or a user's
// typing would give it.
QString ConsumeText(FuzzedDataProvider& provider, std::size_t maxBytes);

// The text for a message: printable, quoted, with escapes for everything else.
QString Shown(const QString& text);
QString Shown(const QByteArray& bytes);

// Writes bytes over a file; false when that fails.
bool WriteFile(const QString& path, const QByteArray& bytes);
// The bytes of a file; an empty array with ok false when it cannot be read.
QByteArray ReadFile(const QString& path, bool* ok = nullptr);

// A temporary folder for the whole run, created once.
const QTemporaryDir& WorkFolder();

} // namespace fuzz
