#include "core/VCardImport.h"

#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/EventFileLetters.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/EventStore.h"
#include "core/KeptCalendar.h"
#include "core/Options.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/PosixFile.h"
#include "platform/ProfileService.h"
#include "platform/ProgramLock.h"
#include "platform/RegionalSettings.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTextStream>

#include <cstring>
#include <optional>

namespace {

// A row of the list as the check for rows already there compares it.
QString RowKey(const QString& name, const QString& type, int month, int day) {
    return name + u'\n' + type + u'\n' + QString::number(month * 100 + day);
}

// The rows of the list, each looked up in constant time: built once, grown with every row
// added, so that an import costs time in proportion to the contacts and the rows.
class ListedRows {
public:
    ListedRows(const EventList& events, const platform::FormatSettings& settings) {
        keys_.reserve(static_cast<qsizetype>(events.count()));
        for (const Event& event : events.events())
            insertEvent(event, settings);
    }

    bool contains(const QString& key) const { return keys_.contains(key); }
    void insert(const QString& key) { keys_.insert(key); }

private:
    void insertEvent(const Event& event, const platform::FormatSettings& settings) {
        try {
            // The shown date is read even for an event of the file: a row whose date column
            // does not read matches no day.
            const platform::DateValue shown = ShownDate(event, settings, ReferenceYear);
            const platform::CalendarDate day = platform::DecodeDate(event.fileDate.value_or(shown));
            keys_.insert(RowKey(NameColumn(event).trimmed(), TypeColumn(event).trimmed(), day.month,
                                day.day));
        } catch (const platform::ConvertError&) {
            // A row whose date does not read is no match for any day.
        }
    }

    // Day and month of a two-digit year's date do not depend on its century.
    static constexpr int ReferenceYear = 2000;
    QSet<QString> keys_;
};

QString DateFaultReason(const vcard::UnreadDay& day) {
    if (day.fault == vcard::DateFault::NoSuchDay)
        return QStringLiteral("%1: il calendario non ha la data \"%2\"").arg(day.type, day.text);
    return QStringLiteral("%1: data \"%2\" non riconosciuta").arg(day.type, day.text);
}

// Why a contact that carries a date is not added at all, or nothing.
std::optional<QString> NameReason(const vcard::Contact& contact, const QString& stored) {
    if (!contact.unknownNameCharset.isEmpty())
        return QStringLiteral("non aggiunto: nome in un set di caratteri sconosciuto (%1)")
            .arg(contact.unknownNameCharset);
    if (contact.name.isEmpty())
        return QStringLiteral("non aggiunto: manca il nome");
    if (stored.isEmpty())
        return QStringLiteral("non aggiunto: il nome non ha lettere che il file eventi possa "
                              "contenere");
    return std::nullopt;
}

class GivenFolder final : public platform::SettingsFolder {
public:
    explicit GivenFolder(QString path) : path_(std::move(path)) {}
    QString path() const override { return path_; }

private:
    QString path_;
};

// What one import works with: the settings file of the folder given, the system's clock and
// regional settings under the program's separators, and the events.
struct ImportState {
    explicit ImportState(const QString& settingsFolder)
        : formats(regional), folder(settingsFolder), profile(folder), options(profile),
          events(formats, clock) {
        // The separators the main window sets, in which the event lines are made.
        platform::UseProgramSeparators(formats.current());
    }

    platform::SystemClock clock;
    platform::SystemRegionalSettings regional;
    platform::Formats formats;
    GivenFolder folder;
    platform::ProfileService profile;
    Options options;
    EventStore events;
};

// Why the file at path could not be read, as one line.
QString UnreadableLine(const QString& path, const QString& why) {
    return QStringLiteral("quelbin: impossibile leggere %1: %2").arg(path, why);
}

// The whole file at path when it is a regular file of at most limit bytes, read in pieces so
// that memory follows what the file holds; nothing, with a line on err, otherwise. A pipe or
// a device named by mistake is refused at once rather than waited on, with the lock held.
std::optional<QByteArray> ReadCardFile(const QString& path, qsizetype limit, QTextStream& err) {
    std::optional<QByteArray> bytes;
    try {
        bytes = platform::ReadWholeUpTo(platform::OpenRegularFile(QFile::encodeName(path)), limit);
    } catch (const platform::NotRegularFileError&) {
        err << UnreadableLine(path, QStringLiteral("non è un file normale")) << '\n';
        return std::nullopt;
    } catch (const platform::FileSystemError& error) {
        err << UnreadableLine(path, QString::fromLocal8Bit(std::strerror(error.error()))) << '\n';
        return std::nullopt;
    }
    if (!bytes)
        err << UnreadableLine(path,
                              QStringLiteral("il file supera %1 MB").arg(limit / (1024 * 1024)))
            << '\n';
    return bytes;
}

// Reads every file before anything is written, so that one unreadable file leaves the event
// file untouched.
bool ReadAll(const QStringList& files, int currentYear, std::vector<vcard::Contact>& contacts,
             QStringList& fileOf, QTextStream& err) {
    for (const QString& path : files) {
        const std::optional<QByteArray> bytes = ReadCardFile(path, LargestVCardFile, err);
        if (!bytes)
            return false;
        const std::vector<vcard::Contact> read = vcard::ReadVCards(*bytes, currentYear);
        contacts.insert(contacts.end(), read.begin(), read.end());
        for (std::size_t each = 0; each < read.size(); ++each)
            fileOf << path;
    }
    return true;
}

} // namespace

QString StoredContactName(const QString& name) {
    return CutAtWord(FitForEventFile(name.trimmed()), NameColumnWidth);
}

QString StoredContactType(const QString& type) {
    const QString stored = CutAtWord(FitForEventFile(type.trimmed()), TypeColumnWidth);
    return stored.isEmpty() ? vcard::OtherDayType : stored;
}

VCardImportCount AddContacts(EventList& events, const std::vector<vcard::Contact>& contacts,
                             const platform::FormatSettings& settings) {
    VCardImportCount count;
    ListedRows listed(events, settings);
    for (std::size_t index = 0; index < contacts.size(); ++index) {
        const vcard::Contact& contact = contacts[index];
        const QString name = StoredContactName(contact.name);
        const bool dated = !contact.days.empty() || !contact.unreadDays.empty();
        if (const std::optional<QString> reason = NameReason(contact, name); dated && reason) {
            count.notAdded.push_back({index, *reason});
            ++count.skipped;
            continue;
        }
        for (const vcard::UnreadDay& day : contact.unreadDays)
            count.notAdded.push_back({index, DateFaultReason(day)});
        if (contact.days.empty() || name.isEmpty()) {
            ++count.skipped;
            continue;
        }
        const QString normalised = contact.name.normalized(QString::NormalizationForm_C);
        if (name != CutAtWord(normalised, NameColumnWidth))
            ++count.namesChanged;
        for (const vcard::ContactDay& day : contact.days) {
            const QString type = StoredContactType(day.type);
            const QString key = RowKey(name, type, day.date.month(), day.date.day());
            if (listed.contains(key)) {
                ++count.alreadyPresent;
                continue;
            }
            const platform::DateValue date =
                platform::EncodeDate(day.date.year(), day.date.month(), day.date.day());
            events.add({name, EventDateText(date, settings), type, date});
            listed.insert(key);
            ++count.added;
        }
    }
    return count;
}

QString ImportSummary(const VCardImportCount& count) {
    return QStringLiteral("Eventi aggiunti: %1; già presenti: %2; contatti saltati: %3; nomi "
                          "cambiati: %4.")
        .arg(count.added)
        .arg(count.alreadyPresent)
        .arg(count.skipped)
        .arg(count.namesChanged);
}

QString NotAddedLine(const QString& file, const vcard::Contact& contact, const QString& reason) {
    // One pass of arg(), so that a "%1" in a file's or a contact's name is printed as it is.
    if (contact.name.isEmpty())
        return QStringLiteral("quelbin: %1, contatto %2 senza nome: %3")
            .arg(file, QString::number(contact.card), reason);
    return QStringLiteral("quelbin: %1, contatto %2 \"%3\": %4")
        .arg(file, QString::number(contact.card), contact.name, reason);
}

int ImportVCardFiles(const QStringList& files, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err) {
    // A running window keeps its own copy of the events and would write it over the import.
    // Holding the lock for the import also keeps a window from starting in the middle of it.
    platform::ProgramLock lock(settingsFolder);
    switch (lock.tryLock()) {
    case platform::ProgramLock::Outcome::Taken:
        break;
    case platform::ProgramLock::Outcome::HeldByAnother:
        err << QStringLiteral("quelbin: Quelbin è aperto (processo %1): chiudilo e ripeti "
                              "l'importazione. Nessun evento aggiunto.")
                   .arg(lock.holder())
            << '\n';
        return 1;
    case platform::ProgramLock::Outcome::NotMade:
        err << QStringLiteral("quelbin: impossibile creare il blocco (%1): l'importazione "
                              "procede senza sapere se Quelbin è aperto.")
                   .arg(lock.problem())
            << '\n';
        break;
    }
    ImportState import(settingsFolder);
    // A calendar kept for the calendar programs follows the import's save as it follows the
    // window's.
    const KeptCalendar calendar = KeptCalendar::OfThisUser();
    import.events.keepCalendar(&calendar);
    try {
        const QString eventFile = EventFilePath(import.options.dataDirectory());
        // From the load to the save, so that no window of another copy (another user's, or one
        // with another settings folder) writes its own list over the import.
        try {
            import.events.claimEventFile(eventFile);
        } catch (const platform::Error& error) {
            err << "quelbin: " << error.message() << QStringLiteral(". Nessun evento aggiunto.")
                << '\n';
            return 1;
        }
        if (!ValidateEventFile(eventFile)) {
            err << EventFileFaultText() << '\n';
            return 1;
        }
        std::vector<vcard::Contact> contacts;
        QStringList fileOf;
        if (!ReadAll(files, import.clock.today().year(), contacts, fileOf, err))
            return 1;
        try {
            import.events.load(eventFile);
        } catch (const platform::Error&) {
            err << EventFileFaultText() << '\n';
            return 1;
        }
        const VCardImportCount count =
            AddContacts(import.events.list(), contacts, import.formats.current());
        if (count.added > 0)
            import.events.save(eventFile);
        out << ImportSummary(count) << '\n';
        for (const NotAddedContact& notAdded : count.notAdded) {
            const auto index = static_cast<qsizetype>(notAdded.contact);
            err << NotAddedLine(fileOf.at(index), contacts[notAdded.contact], notAdded.reason)
                << '\n';
        }
        return 0;
    } catch (const platform::Error& error) {
        err << "quelbin: " << error.message() << '\n';
        return 1;
    }
}
