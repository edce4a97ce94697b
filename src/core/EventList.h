#pragma once

#include "core/Event.h"

#include <QAbstractListModel>
#include <QString>

#include <vector>

// The events list, the program's only working copy of the events, as a model for a list view
// (one row per event, its 52-character line as the display text). While sorting is on the
// events stand in alphabetical order of their lines (letter case ignored, by the user's locale)
// and an added event goes to its sorted place. Every change goes through the model's signals, so
// views keep their current and selected rows on the events that stay.
class EventList final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EventList(QObject* parent = nullptr);

    int count() const { return static_cast<int>(events_.size()); }
    // The event at a row that exists.
    const Event& at(int row) const { return events_.at(static_cast<std::size_t>(row)); }
    const std::vector<Event>& events() const { return events_; }
    void clear();
    // Appends an event, or puts it at its sorted place while sorting is on.
    void add(Event event);
    // Puts the event in the row's place; never sorts. Nothing for a row that does not exist.
    void replace(int row, Event event);
    void remove(int row);
    // Empties the list and adds each event in turn.
    void replaceAll(std::vector<Event> events);
    // On: the events are sorted at once and later adds go to their sorted place.
    void setSorted(bool sorted);
    bool isSorted() const { return sorted_; }

    // Whether the events changed since markWritten.
    bool hasUnwrittenChanges() const { return changes_ != changesWritten_; }
    // Called when the list holds nothing that the event file lacks: after a save, and after a
    // load, which leaves only events read from the file.
    void markWritten() { changesWritten_ = changes_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int sortedRowFor(const Event& event) const;
    void insertEvent(int row, Event event);
    void resetTo(std::vector<Event> events);

    std::vector<Event> events_;
    bool sorted_ = false;
    // Bumped at every change of the rows, their events or their order.
    quint64 changes_ = 0;
    quint64 changesWritten_ = 0;
};
