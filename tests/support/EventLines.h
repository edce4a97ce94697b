#pragma once

#include "core/Event.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Events written as the lines the events list shows, which read best in a test and in its
// failure report.

inline Event MakeEvent(const QString& name, const QString& dateText, const QString& type,
                       std::optional<platform::DateValue> fileDate = std::nullopt) {
    return Event{name, dateText, type, fileDate};
}

inline QString MakeEventLine(const QString& name, const QString& dateText, const QString& type) {
    return EventLine(MakeEvent(name, dateText, type));
}

inline QStringList LinesOf(const EventList& events) {
    QStringList lines;
    for (const Event& event : events.events())
        lines << EventLine(event);
    return lines;
}

inline std::vector<Event> EventsFromLines(const QStringList& lines) {
    std::vector<Event> events;
    for (const QString& line : lines)
        events.push_back(EventFromLine(line));
    return events;
}

inline void ReplaceLines(EventList& events, const QStringList& lines) {
    events.replaceAll(EventsFromLines(lines));
}

// The names as the events hold them.
inline QStringList NamesOf(const EventList& events) {
    QStringList names;
    for (const Event& event : events.events())
        names << event.name;
    return names;
}

// The line of a row that exists.
inline QString LineAt(const EventList& events, int row) {
    return EventLine(events.at(row));
}
