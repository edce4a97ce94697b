#pragma once

#include <QString>

// Texts from outside made fit for the event file, which holds Windows-1252.

// The text in the letters the file holds: normalised (NFC) first, so that a letter and its
// combining accent are the one letter; each run of characters Windows-1252 lacks becomes its
// usual Latin transliteration (Анна → Anna, Łukasz → Lukasz, 王伟 → Wang Wei), and what has no
// Latin form (an emoji) is left out. Letters Windows-1252 has stay as they are (è, ü, ñ).
QString FitForEventFile(const QString& text);

// The text cut to width characters, at the last blank of its last third where there is one.
QString CutAtWord(const QString& text, int width);
