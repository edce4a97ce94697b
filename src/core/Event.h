#pragma once

#include "platform/DateValue.h"

#include <QString>

#include <optional>

// One remembered event. The texts are kept as they came: the editor gives the name trimmed and
// the date as typed (blanks the mask allows included), the event file gives its fields as
// stored (trailing blanks included). The list shows them cut or padded to their columns
// (EventLayouts.h), and a save writes those columns.
struct Event {
    QString name;
    // The date as the date column shows it: for an event of the file, its day in the short date
    // form of the moment it was read, two-digit year; for one typed in the editor, the text as
    // typed, which is read as a date, in the current century, only when it is written.
    QString dateText;
    QString type;
    // The whole date the event file gave, which the date column cannot show: the year of a
    // birthday a century back. Nothing for an event typed in the editor.
    std::optional<platform::DateValue> fileDate;
};
