#pragma once

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <array>

class QListWidget;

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
