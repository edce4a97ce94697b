#include "events/EventList.h"

#include <QCollator>
#include <QListWidget>

#include <algorithm>
#include <vector>

namespace {

// Where a row keeps the date the event file gave it; the item carries it wherever it moves.
constexpr int StoredDateRole = Qt::UserRole;

// The order the user expects from an alphabetical list: the user's language, letter case
// ignored. Lines that compare equal keep the order in which they came.
QCollator LineCollator() {
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

EventList::EventList(QListWidget& box) : box_(box) {
    // The model sees every change, whichever function or caller makes it.
    const QAbstractItemModel* model = box_.model();
    const auto bump = [this] { ++changes_; };
    changeWatches_ = {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, bump),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, bump),
        QObject::connect(model, &QAbstractItemModel::modelReset, bump),
        QObject::connect(model, &QAbstractItemModel::dataChanged, bump),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, bump),
    };
}

// The list box outlives this object by a little, as its window destroys its children only
// after its own members: its model must not call into a list that is gone.
EventList::~EventList() {
    for (const QMetaObject::Connection& watch : changeWatches_)
        QObject::disconnect(watch);
}

int EventList::count() const {
    return box_.count();
}

QString EventList::line(int index) const {
    const QListWidgetItem* item = box_.item(index);
    return item ? item->text() : QString();
}

QStringList EventList::lines() const {
    QStringList result;
    result.reserve(box_.count());
    for (int i = 0; i < box_.count(); ++i)
        result << box_.item(i)->text();
    return result;
}

void EventList::clear() {
    box_.clear();
}

void EventList::add(const QString& line) {
    if (!sorted_) {
        box_.addItem(line);
        return;
    }
    // The first line that sorts after the new one; equal lines stay before it, so a line
    // added twice keeps its order of arrival.
    const QCollator collator = LineCollator();
    int row = 0;
    int end = box_.count();
    while (row < end) {
        const int middle = row + (end - row) / 2;
        if (collator.compare(line, box_.item(middle)->text()) < 0)
            end = middle;
        else
            row = middle + 1;
    }
    box_.insertItem(row, line);
}

void EventList::insert(int index, const QString& line) {
    box_.insertItem(index, line);
}

void EventList::remove(int index) {
    delete box_.takeItem(index);
}

void EventList::replaceAll(const QStringList& newLines) {
    box_.clear();
    QStringList ordered = newLines;
    // Adding the lines one by one at their sorted place gives the same order as a stable sort.
    if (sorted_) {
        const QCollator collator = LineCollator();
        std::stable_sort(ordered.begin(), ordered.end(), [&collator](const auto& a, const auto& b) {
            return collator.compare(a, b) < 0;
        });
    }
    box_.addItems(ordered);
}

void EventList::replaceAllLoaded(const std::vector<LoadedEvent>& loaded) {
    box_.clear();
    std::vector<const LoadedEvent*> ordered;
    ordered.reserve(loaded.size());
    for (const LoadedEvent& event : loaded)
        ordered.push_back(&event);
    if (sorted_) {
        const QCollator collator = LineCollator();
        std::stable_sort(ordered.begin(), ordered.end(), [&collator](const auto* a, const auto* b) {
            return collator.compare(a->line, b->line) < 0;
        });
    }
    for (const LoadedEvent* event : ordered) {
        auto* item = new QListWidgetItem(event->line);
        item->setData(StoredDateRole, event->date);
        box_.addItem(item);
    }
}

std::optional<platform::DateValue> EventList::storedDate(int index) const {
    const QListWidgetItem* item = box_.item(index);
    const QVariant date = item ? item->data(StoredDateRole) : QVariant();
    if (!date.isValid())
        return std::nullopt;
    return date.toDouble();
}

void EventList::setStoredDate(int index, platform::DateValue date) {
    if (QListWidgetItem* item = box_.item(index))
        item->setData(StoredDateRole, date);
}

int EventList::selectedIndex() const {
    return box_.currentRow();
}

void EventList::setSelectedIndex(int index) {
    box_.setCurrentRow(index);
}

void EventList::setSorted(bool sorted) {
    sorted_ = sorted;
    if (!sorted_ || box_.count() < 2)
        return;
    // Moves the items themselves, so the selected line stays selected at its new place.
    QListWidgetItem* const selected = box_.currentItem();
    // Each text is read once: an item gives its text only as a fresh copy, which inside the
    // comparison would be made twice for each of the n log n comparisons.
    struct Entry {
        QString text;
        QListWidgetItem* item;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(box_.count()));
    while (box_.count() > 0) {
        QListWidgetItem* const item = box_.takeItem(0);
        entries.push_back({item->text(), item});
    }
    const QCollator collator = LineCollator();
    std::stable_sort(entries.begin(), entries.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.text, b.text) < 0;
    });
    for (const Entry& entry : entries)
        box_.addItem(entry.item);
    if (selected)
        box_.setCurrentItem(selected);
}
