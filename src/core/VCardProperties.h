#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

// The lines and properties of a vCard file, below the cards: the reader's own parts, shared
// with nothing else.

namespace vcard::detail {

// One property of a card: "[group.]NAME;PARAM=VALUE;...:value", with folding undone.
struct Property {
    QByteArray group; // upper case, may be empty
    QByteArray name;  // upper case, without group
    QByteArrayList parameters;
    QByteArray value;
};

// The file's bytes as UTF-8: a UTF-16 file (Entourage and old Apple address books write them,
// with or without a byte order mark) converted, a UTF-8 byte order mark removed.
QByteArray AsUtf8(const QByteArray& file);

// The logical lines: folded lines joined, and quoted-printable soft line breaks undone.
QByteArrayList LogicalLines(const QByteArray& bytes);

std::optional<Property> ParseProperty(const QByteArray& line);

// The value of a parameter "KEY=value" (quotes removed), or nothing.
std::optional<QByteArray> Parameter(const Property& property, const char* key);

// The CHARSET the property names, trimmed; empty when it names none.
QByteArray CharsetOf(const Property& property);

// The value as text: quoted-printable decoded, in its character set, still escaped. Nothing
// when the character set is one no converter knows.
std::optional<QString> RawText(const Property& property);

QString Unescape(QStringView text);

// The components of a structured value, split at every ';' that is not escaped, unescaped.
QStringList Components(const QString& text);

} // namespace vcard::detail
