#include "core/EventList.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <utility>

namespace {

// The order the user expects from an alphabetical list: the user's language, letter case
// ignored. Lines that compare equal keep the order in which they came.
QCollator LineCollator() {
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

void SortStably(std::vector<Event>& events) {
    const QCollator collator = LineCollator();
    std::stable_sort(events.begin(), events.end(), [&collator](const Event& a, const Event& b) {
        return collator.compare(a.line, b.line) < 0;
    });
}

} // namespace

EventList::EventList(QObject* parent) : QAbstractListModel(parent) {}

QString EventList::line(int index) const {
    if (index < 0 || index >= count())
        return {};
    return events_[static_cast<std::size_t>(index)].line;
}

QStringList EventList::lines() const {
    QStringList result;
    result.reserve(count());
    for (const Event& event : events_)
        result << event.line;
    return result;
}

void EventList::clear() {
    resetTo({});
}

int EventList::sortedRowFor(const QString& line) const {
    // The first line that sorts after the new one; equal lines stay before it, so a line added
    // twice keeps its order of arrival.
    const QCollator collator = LineCollator();
    const auto place = std::upper_bound(events_.begin(), events_.end(), line,
                                        [&collator](const QString& added, const Event& event) {
                                            return collator.compare(added, event.line) < 0;
                                        });
    return static_cast<int>(place - events_.begin());
}

void EventList::insertEvent(int row, Event event) {
    row = std::clamp(row, 0, count());
    beginInsertRows(QModelIndex(), row, row);
    events_.insert(events_.begin() + row, std::move(event));
    ++changes_;
    endInsertRows();
}

void EventList::add(const QString& line) {
    insertEvent(sorted_ ? sortedRowFor(line) : count(), Event{line, std::nullopt});
}

void EventList::insert(int index, const QString& line) {
    insertEvent(index, Event{line, std::nullopt});
}

void EventList::remove(int index) {
    if (index < 0 || index >= count())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    events_.erase(events_.begin() + index);
    ++changes_;
    endRemoveRows();
}

void EventList::resetTo(std::vector<Event> events) {
    beginResetModel();
    events_ = std::move(events);
    ++changes_;
    endResetModel();
}

void EventList::replaceAll(const QStringList& newLines) {
    std::vector<Event> events;
    events.reserve(static_cast<std::size_t>(newLines.size()));
    for (const QString& line : newLines)
        events.push_back(Event{line, std::nullopt});
    replaceAllEvents(std::move(events));
}

void EventList::replaceAllEvents(std::vector<Event> events) {
    // Adding the lines one by one at their sorted place gives the same order as a stable sort.
    if (sorted_)
        SortStably(events);
    resetTo(std::move(events));
}

std::optional<platform::DateValue> EventList::storedDate(int index) const {
    if (index < 0 || index >= count())
        return std::nullopt;
    return events_[static_cast<std::size_t>(index)].fileDate;
}

void EventList::setStoredDate(int index, platform::DateValue date) {
    if (index < 0 || index >= count())
        return;
    events_[static_cast<std::size_t>(index)].fileDate = date;
}

void EventList::setSorted(bool sorted) {
    sorted_ = sorted;
    if (!sorted_ || count() < 2)
        return;
    // A layout change, so that views keep their current and selected rows on the same events
    // at their new places.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    for (const QModelIndex& index : before)
        rowsBefore.push_back(index.row());
    // Each event carries its old row through the sort.
    std::vector<std::pair<Event, int>> tagged;
    tagged.reserve(events_.size());
    for (std::size_t row = 0; row < events_.size(); ++row)
        tagged.emplace_back(std::move(events_[row]), static_cast<int>(row));
    const QCollator collator = LineCollator();
    std::stable_sort(tagged.begin(), tagged.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.first.line, b.first.line) < 0;
    });
    std::vector<int> newRowOf(tagged.size());
    for (std::size_t row = 0; row < tagged.size(); ++row) {
        newRowOf[static_cast<std::size_t>(tagged[row].second)] = static_cast<int>(row);
        events_[row] = std::move(tagged[row].first);
    }
    QModelIndexList after;
    for (int oldRow : rowsBefore)
        after << index(newRowOf[static_cast<std::size_t>(oldRow)]);
    changePersistentIndexList(before, after);
    ++changes_;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int EventList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant EventList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return line(index.row());
    return {};
}
