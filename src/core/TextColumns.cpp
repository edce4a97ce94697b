#include "core/TextColumns.h"

namespace {

// Blank and the control characters; letters above 127 (accented names) are never blanks.
bool IsBlank(QChar character) {
    return character.unicode() <= 32;
}

qsizetype FirstNonBlank(const QString& text) {
    qsizetype index = 0;
    while (index < text.size() && IsBlank(text[index]))
        ++index;
    return index;
}

// One past the last character that is not a blank; 0 when all are blanks.
qsizetype EndOfNonBlank(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return end;
}

} // namespace

QString PadOrCut(const QString& text, quint16 width) {
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString TrimText(const QString& text) {
    const qsizetype start = FirstNonBlank(text);
    if (start == text.size())
        return {};
    return text.mid(start, EndOfNonBlank(text) - start);
}

QString TrimLeading(const QString& text) {
    return text.mid(FirstNonBlank(text));
}

QString TrimTrailing(const QString& text) {
    return text.left(EndOfNonBlank(text));
}
