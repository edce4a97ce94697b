#pragma once

#include "core/Event.h"

#include <QString>

#include <optional>

// What an event's year tells, where the year is known: the age a birthday reaches, the years an
// anniversary counts. The event file keeps the whole year; a date typed in the editor keeps two
// digits of it, which say nothing of the century, so its year counts as unknown.

enum class YearsKind { None, Birthday, Anniversary };

// A birthday ("Compleanno") or an anniversary ("Anniversario") by its type, in any case and
// with any blanks around it; any other type counts no years.
YearsKind YearsKindOf(const Event& event);

// The year of the event's own date, when the event file gave it.
std::optional<int> KnownYear(const Event& event);

// " (compie 37 anni)" for a birthday, " (37 anni)" for an anniversary ("1 anno" for one); the
// empty text for other types, an unknown year, or an occurrence no later than the event's year.
QString YearsNote(const Event& event, int occurrenceYear);

// "Anno di nascita: 1980" for a birthday, "Dal 1970" for an anniversary; the empty text for
// other types, an unknown year, or a year after lastYear (a date not yet come cannot have
// begun anything).
QString StartYearText(const Event& event, int lastYear);
