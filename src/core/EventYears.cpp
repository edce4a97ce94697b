/*
 * Derives year counts for birthday and anniversary events. YearsKindOf picks the kind from the
 * trimmed type column, and KnownYear takes the year from the event's file date. YearsNote and
 * StartYearText give empty text unless both the kind and the year are there.
 */
#include "core/EventYears.h"

#include "core/EventLayouts.h"
#include "core/TextColumns.h"
#include "platform/DateValue.h"

YearsKind YearsKindOf(const Event& event) {
    const QString type = TrimText(TypeColumn(event));
    if (type.compare(QStringLiteral("Compleanno"), Qt::CaseInsensitive) == 0)
        return YearsKind::Birthday;
    if (type.compare(QStringLiteral("Anniversario"), Qt::CaseInsensitive) == 0)
        return YearsKind::Anniversary;
    return YearsKind::None;
}

std::optional<int> KnownYear(const Event& event) {
    if (!event.fileDate)
        return std::nullopt;
    return platform::DecodeDate(*event.fileDate).year;
}

QString YearsNote(const Event& event, int occurrenceYear) {
    const YearsKind kind = YearsKindOf(event);
    const std::optional<int> year = KnownYear(event);
    if (kind == YearsKind::None || !year || occurrenceYear <= *year)
        return {};
    // For an event of 1987 seen in 2024, years is 37, which gives " (compie 37 anni)" for a
    // birthday. An occurrence in 1987 itself returned empty above, so years here is at least 1.
    const int years = occurrenceYear - *year;
    const QString count =
        years == 1 ? QStringLiteral("1 anno") : QStringLiteral("%1 anni").arg(years);
    if (kind == YearsKind::Birthday)
        return QStringLiteral(" (compie %1)").arg(count);
    return QStringLiteral(" (%1)").arg(count);
}

QString StartYearText(const Event& event, int lastYear) {
    const YearsKind kind = YearsKindOf(event);
    const std::optional<int> year = KnownYear(event);
    if (kind == YearsKind::None || !year || *year > lastYear)
        return {};
    if (kind == YearsKind::Birthday)
        return QStringLiteral("Anno di nascita: %1").arg(*year);
    return QStringLiteral("Dal %1").arg(*year);
}
