#pragma once

#include "platform/DateValue.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One remembered event: its 52-character line (name, date and type in fixed columns, see
// EventLayouts.h), as the events window shows it and the editor made it, and the whole date
// the event file gave it. The date column shows two digits of the year only, and an event typed
// in the editor keeps its date as typed, so the line alone cannot hold the year of a loaded
// event.
struct Event {
    QString line;
    // Nothing for an event typed in the editor: its date is read from the date column, in the
    // current century, when the event is written.
    std::optional<platform::DateValue> fileDate;
};

// The events list, the program's only working copy of the events, as a model for a list view
// (one row per event, its line as the display text). While sorting is on the events stand in
// alphabetical order of their lines (letter case ignored, by the user's locale) and an added
// event goes to its sorted place. Every change goes through the model's signals, so views keep
// their current and selected rows on the events that stay.
class EventList final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EventList(QObject* parent = nullptr);

    int count() const { return static_cast<int>(events_.size()); }
    // The empty text for a row that does not exist.
    QString line(int index) const;
    QStringList lines() const;
    const std::vector<Event>& events() const { return events_; }
    void clear();
    // Appends a line, or puts it at its sorted place while sorting is on.
    void add(const QString& line);
    // Puts a line at index, moving the lines from there down by one; never sorts.
    void insert(int index, const QString& line);
    void remove(int index);
    // Empties the list and adds each line in turn.
    void replaceAll(const QStringList& lines);
    // The same for events read from the event file, each keeping its file date.
    void replaceAllEvents(std::vector<Event> events);
    // The date the event file gave the row; it stays with its row, through sorting too, until
    // the row is replaced. Nothing for a row entered in the editor.
    std::optional<platform::DateValue> storedDate(int index) const;
    void setStoredDate(int index, platform::DateValue date);
    // On: the lines are sorted at once and later adds go to their sorted place.
    void setSorted(bool sorted);
    bool isSorted() const { return sorted_; }

    // Whether the lines changed since markWritten.
    bool hasUnwrittenChanges() const { return changes_ != changesWritten_; }
    // Called when the list holds nothing that the event file lacks: after a save, and after a
    // load, which leaves only lines read from the file.
    void markWritten() { changesWritten_ = changes_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int sortedRowFor(const QString& line) const;
    void insertEvent(int row, Event event);
    void resetTo(std::vector<Event> events);

    std::vector<Event> events_;
    bool sorted_ = false;
    // Bumped at every change of the rows, their texts or their order.
    quint64 changes_ = 0;
    quint64 changesWritten_ = 0;
};
