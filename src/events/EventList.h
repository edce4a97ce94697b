#pragma once

#include "platform/DateValue.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class QListWidget;

// A line read from the event file, with the date the file gave it.
struct LoadedEvent {
    QString line;
    platform::DateValue date = 0;
};

// The events list: the lines of the events window's list box, the program's only working copy
// of the events. While sorting is on the lines stand in alphabetical order (letter case
// ignored, by the user's locale) and an added line goes to its sorted place.
class EventList {
public:
    explicit EventList(QListWidget& box);
    ~EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    int count() const;
    QString line(int index) const;
    QStringList lines() const;
    void clear();
    // Appends a line, or puts it at its sorted place while sorting is on.
    void add(const QString& line);
    // Puts a line at index, moving the lines from there down by one; never sorts.
    void insert(int index, const QString& line);
    void remove(int index);
    // Empties the list and adds each line in turn.
    void replaceAll(const QStringList& lines);
    // The same for lines read from the event file, each row keeping its file date.
    void replaceAllLoaded(const std::vector<LoadedEvent>& events);
    // The date the event file gave the row, of which the date column shows two digits of the
    // year only. It stays with its row, through sorting too, until the row is replaced;
    // nothing for a row entered in the editor.
    std::optional<platform::DateValue> storedDate(int index) const;
    void setStoredDate(int index, platform::DateValue date);
    // -1 when no line is selected.
    int selectedIndex() const;
    void setSelectedIndex(int index);
    // On: the lines are sorted at once and later adds go to their sorted place.
    void setSorted(bool sorted);
    bool isSorted() const { return sorted_; }

    QListWidget& box() { return box_; }

    // Whether the lines changed since markWritten. Every change counts, also one made through
    // box() directly.
    bool hasUnwrittenChanges() const { return changes_ != changesWritten_; }
    // Called when the list holds nothing that the event file lacks: after a save, and after a
    // load, which leaves only lines read from the file.
    void markWritten() { changesWritten_ = changes_; }

private:
    QListWidget& box_;
    bool sorted_ = false;
    // Bumped by the list box's model at every change of its rows, their texts or order.
    quint64 changes_ = 0;
    quint64 changesWritten_ = 0;
    std::array<QMetaObject::Connection, 5> changeWatches_;
};
