#include "core/EventList.h"

#include "core/EventLayouts.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <utility>

namespace {

// The order the user expects from an alphabetical list: the user's language, letter case
// ignored, over the whole line as shown. Events that compare equal keep the order in which they
// came.
QCollator LineCollator() {
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Each event with its line, made once for a sort rather than at every comparison, and its row
// before the sort.
struct SortEntry {
    QString line;
    int rowBefore = 0;
};

// The rows of events in sorted order, each given by its row before the sort.
std::vector<int> SortedOrder(const std::vector<Event>& events) {
    std::vector<SortEntry> entries;
    entries.reserve(events.size());
    for (std::size_t row = 0; row < events.size(); ++row)
        entries.push_back({EventLine(events[row]), static_cast<int>(row)});
    const QCollator collator = LineCollator();
    std::stable_sort(entries.begin(), entries.end(),
                     [&collator](const SortEntry& a, const SortEntry& b) {
                         return collator.compare(a.line, b.line) < 0;
                     });
    std::vector<int> order;
    order.reserve(entries.size());
    for (const SortEntry& entry : entries)
        order.push_back(entry.rowBefore);
    return order;
}

std::vector<Event> InOrder(std::vector<Event>& events, const std::vector<int>& order) {
    std::vector<Event> sorted;
    sorted.reserve(events.size());
    for (int row : order)
        sorted.push_back(std::move(events[static_cast<std::size_t>(row)]));
    return sorted;
}

} // namespace

EventList::EventList(QObject* parent) : QAbstractListModel(parent) {}

void EventList::clear() {
    resetTo({});
}

int EventList::sortedRowFor(const Event& event) const {
    // The first event that sorts after the new one; equal ones stay before it, so an event
    // added twice keeps its order of arrival.
    const QCollator collator = LineCollator();
    const QString line = EventLine(event);
    const auto place = std::upper_bound(events_.begin(), events_.end(), line,
                                        [&collator](const QString& added, const Event& listed) {
                                            return collator.compare(added, EventLine(listed)) < 0;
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

void EventList::add(Event event) {
    const int row = sorted_ ? sortedRowFor(event) : count();
    insertEvent(row, std::move(event));
}

void EventList::replace(int row, Event event) {
    if (row < 0 || row >= count())
        return;
    events_[static_cast<std::size_t>(row)] = std::move(event);
    ++changes_;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void EventList::remove(int row) {
    if (row < 0 || row >= count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    events_.erase(events_.begin() + row);
    ++changes_;
    endRemoveRows();
}

void EventList::resetTo(std::vector<Event> events) {
    beginResetModel();
    events_ = std::move(events);
    ++changes_;
    endResetModel();
}

void EventList::replaceAll(std::vector<Event> events) {
    // Adding the events one by one at their sorted place gives the same order as a stable sort.
    if (sorted_ && events.size() > 1)
        events = InOrder(events, SortedOrder(events));
    resetTo(std::move(events));
}

void EventList::setSorted(bool sorted) {
    sorted_ = sorted;
    if (!sorted_ || count() < 2)
        return;
    // A layout change, so that views keep their current and selected rows on the same events
    // at their new places.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const std::vector<int> order = SortedOrder(events_);
    std::vector<int> newRowOf(order.size());
    for (std::size_t row = 0; row < order.size(); ++row)
        newRowOf[static_cast<std::size_t>(order[row])] = static_cast<int>(row);
    events_ = InOrder(events_, order);
    QModelIndexList after;
    for (const QModelIndex& old : before)
        after << index(newRowOf[static_cast<std::size_t>(old.row())]);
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
        return EventLine(at(index.row()));
    return {};
}
