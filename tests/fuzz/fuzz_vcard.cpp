// Address-book exports as the vCard reader takes them: any bytes give contacts whose names fit
// one line and whose days are real days of the years 1 to 9999; adding them to the events list
// gives well-formed lines that a second import finds all there, and every contact with a date
// that was not added, or a date not read, is named with a reason.

#include "FuzzSupport.h"

#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/VCard.h"
#include "core/VCardImport.h"
#include "platform/DateValue.h"
#include "platform/RegionalSettings.h"
#include "platform/Windows1252.h"
#include "support/EventLines.h"

#include <QCoreApplication>
#include <QSet>

namespace {

// A fixed year is passed to the reader, so the same bytes always give the same contacts whatever
// the real date.
constexpr int ThisYear = 2026;

// Other_Control covers the C0 and C1 controls, including CR, LF and tab. The line and paragraph
// separators belong to other categories, so they are tested one by one.
bool HasLineBreakOrControl(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    return false;
}

void CheckContact(const vcard::Contact& contact) {
    fuzz::Require(!HasLineBreakOrControl(contact.name), "a name holds no line break",
                  fuzz::Shown(contact.name));
    fuzz::Require(contact.name == contact.name.trimmed(), "a name is trimmed",
                  fuzz::Shown(contact.name));
    QSet<QString> types;
    for (const vcard::ContactDay& day : contact.days) {
        fuzz::Require(day.date.isValid() && day.date.year() >= platform::MinYear &&
                          day.date.year() <= platform::MaxYear,
                      "every day is a real day of the years 1 to 9999",
                      day.date.toString(Qt::ISODate));
        fuzz::Require(!day.type.isEmpty() && day.type == day.type.trimmed() &&
                          !HasLineBreakOrControl(day.type),
                      "a type is one trimmed line", fuzz::Shown(day.type));
        // The set collects each type as it is seen, so a second day of the same type fails here.
        fuzz::Require(!types.contains(day.type), "at most one day of each type",
                      fuzz::Shown(day.type));
        types.insert(day.type);
        // The stored type must be non-empty, fit TypeColumnWidth, and be encodable in
        // Windows-1252, because the event file holds only those characters.
        const QString storedType = StoredContactType(day.type);
        fuzz::Require(!storedType.isEmpty() && storedType.size() <= TypeColumnWidth &&
                          platform::CanEncodeWindows1252(storedType),
                      "a stored type fits the type column and the event file",
                      fuzz::Shown(storedType));
    }
    for (const vcard::UnreadDay& day : contact.unreadDays) {
        fuzz::Require(day.fault != vcard::DateFault::None, "an unread day says why");
        fuzz::Require(!HasLineBreakOrControl(day.text), "an unread value is shown on one line",
                      fuzz::Shown(day.text));
    }
    // Checked even for a name that stores as empty. Such a contact's days are then not counted and
    // must be reported as not added.
    const QString stored = StoredContactName(contact.name);
    fuzz::Require(stored.size() <= NameColumnWidth && platform::CanEncodeWindows1252(stored),
                  "a stored name fits the name column and the event file", fuzz::Shown(stored));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Made once, before any input, and kept for the process through the static.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::BytesOf(data, size);
    const std::vector<vcard::Contact> contacts = vcard::ReadVCards(bytes, ThisYear);
    // Every contact comes from card lines, which hold a colon, so an input without ':' must give
    // no contacts.
    fuzz::Require(contacts.empty() || bytes.contains(':'), "a contact comes from a card's lines");
    qsizetype days = 0;
    for (const vcard::Contact& contact : contacts) {
        CheckContact(contact);
        // Only contacts whose name stores as non-empty can add rows, so only their days count
        // toward the totals checked below.
        if (!StoredContactName(contact.name).isEmpty())
            days += static_cast<qsizetype>(contact.days.size());
    }

    // Default-constructed settings, so the outcome does not depend on the machine's locale.
    const platform::FormatSettings settings;
    EventList events;
    const VCardImportCount first = AddContacts(events, contacts, settings);
    // The indices of the contacts that the import reported as not added, each with a reason.
    QSet<std::size_t> named;
    for (const NotAddedContact& notAdded : first.notAdded) {
        fuzz::Require(notAdded.contact < contacts.size() && !notAdded.reason.isEmpty(),
                      "a reason names a contact given");
        named.insert(notAdded.contact);
    }
    for (std::size_t index = 0; index < contacts.size(); ++index) {
        const vcard::Contact& contact = contacts[index];
        // A dated contact whose name stores as empty cannot be added, so it must be named. An
        // undated one has nothing to add and need not be.
        const bool unstorable = !contact.days.empty() && StoredContactName(contact.name).isEmpty();
        if (!contact.unreadDays.empty() || unstorable)
            fuzz::Require(named.contains(index),
                          "a dated contact not added, or a date not read, is named",
                          fuzz::Shown(contact.name));
    }
    // A day that repeats one already in the list, or one added earlier in the same import, counts
    // as already present, so the two counts together cover every counted day.
    fuzz::Require(first.added + first.alreadyPresent == days,
                  "each day of a named contact is added or found");
    // The list started empty, so the rows are exactly the days added.
    fuzz::Require(first.added == events.count(), "every added day is one row");
    for (int row = 0; row < events.count(); ++row) {
        fuzz::Require(LineAt(events, row).size() == EventLineLength,
                      "every row is a 52-character line", fuzz::Shown(LineAt(events, row)));
        fuzz::Require(events.at(row).fileDate.has_value(), "every row keeps its whole date");
    }
    // The same contacts imported again into the filled list must add nothing and find every
    // counted day.
    const VCardImportCount second = AddContacts(events, contacts, settings);
    fuzz::Require(second.added == 0 && second.alreadyPresent == days,
                  "a second import finds every day there");
    return 0;
}
