/*
 * Implements the helpers the fuzz targets share: fuzzer bytes turned into text, text and bytes
 * quoted for failure messages, whole-file writes and reads, and one temporary folder per process.
 * A failed property prints to stderr and aborts, so any failed check stops the run at that point.
 */
#include "FuzzSupport.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

void PropertyFailed(const char* property, const QString& detail) {
    std::fprintf(stderr, "\n*** Property failed: %s\n", property);
    if (!detail.isEmpty())
        std::fprintf(stderr, "    %s\n", detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

QString ConsumeText(FuzzedDataProvider& provider, std::size_t maxBytes) {
    const std::string bytes = provider.ConsumeRandomLengthString(maxBytes);
    // Invalid UTF-8 does not fail here, because QString::fromUtf8 replaces bad sequences with
    // U+FFFD.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString Shown(const QString& text) {
    QString shown = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            shown += u'\\' + QString(c);
        else if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            shown += c;
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown + u'"';
}

QString Shown(const QByteArray& bytes) {
    return QStringLiteral("bytes ") + QString::fromLatin1(bytes.toHex(' '));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

QByteArray ReadFile(const QString& path, bool* ok) {
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

const QTemporaryDir& WorkFolder() {
    static const QTemporaryDir folder;
    if (!folder.isValid())
        PropertyFailed("a temporary folder can be created", folder.errorString());
    return folder;
}

} // namespace fuzz
