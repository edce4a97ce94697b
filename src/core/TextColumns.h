#pragma once

#include <QString>

// Fixed-column text helpers of the event lines. Characters of code 0 to 32 are blanks for the
// trims; characters above 127 never are.
QString PadOrCut(const QString& text, quint16 width);
QString TrimText(const QString& text);
QString TrimLeading(const QString& text);
QString TrimTrailing(const QString& text);
