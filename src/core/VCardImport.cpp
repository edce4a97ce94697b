#include "core/VCardImport.h"

#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "core/EventStore.h"
#include "core/Options.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/ProfileService.h"
#include "platform/RegionalSettings.h"
#include "platform/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTextStream>

namespace {

QString WithoutAccents(const QString& character) {
    QString plain;
    for (const QChar c : character.normalized(QString::NormalizationForm_D))
        if (!c.isMark())
            plain += c;
    return plain;
}

// Whether the event file's list already has this day of this name and type; the year does not
// count, as it does not for the reminders.
bool Listed(const EventList& events, const QString& name, const QDate& date, const QString& type,
            const platform::FormatSettings& settings) {
    for (const Event& event : events.events()) {
        if (NameColumn(event).trimmed() != name || TypeColumn(event).trimmed() != type)
            continue;
        try {
            // The shown date is read even for an event of the file: a row whose date column
            // does not read matches no day.
            const platform::DateValue shown = ShownDate(event, settings, date.year());
            const platform::DateValue value = event.fileDate.value_or(shown);
            const platform::CalendarDate day = platform::DecodeDate(value);
            if (day.month == date.month() && day.day == date.day())
                return true;
        } catch (const platform::ConvertError&) {
            // A row whose date does not read is no match for any day.
        }
    }
    return false;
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

// Reads every file before anything is written, so that one unreadable file leaves the event
// file untouched.
bool ReadAll(const QStringList& files, int currentYear, std::vector<vcard::Contact>& contacts,
             QTextStream& err) {
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << QStringLiteral("quelbin: impossibile leggere %1: %2")
                       .arg(path, file.errorString())
                << '\n';
            return false;
        }
        const std::vector<vcard::Contact> read = vcard::ReadVCards(file.readAll(), currentYear);
        contacts.insert(contacts.end(), read.begin(), read.end());
    }
    return true;
}

} // namespace

QString StoredContactName(const QString& name) {
    QString stored;
    for (const uint code : name.toUcs4()) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        if (platform::CanEncodeWindows1252(character)) {
            stored += character;
            continue;
        }
        const QString plain = WithoutAccents(character);
        stored += (!plain.isEmpty() && platform::CanEncodeWindows1252(plain)) ? plain
                                                                              : QStringLiteral("?");
    }
    return stored.left(NameColumnWidth).trimmed();
}

VCardImportCount AddContacts(EventList& events, const std::vector<vcard::Contact>& contacts,
                             const platform::FormatSettings& settings) {
    VCardImportCount count;
    for (const vcard::Contact& contact : contacts) {
        const QString name = StoredContactName(contact.name);
        if (contact.days.empty() || name.isEmpty()) {
            ++count.skipped;
            continue;
        }
        if (name != contact.name.left(NameColumnWidth).trimmed())
            ++count.namesChanged;
        for (const vcard::ContactDay& day : contact.days) {
            if (Listed(events, name, day.date, day.type, settings)) {
                ++count.alreadyPresent;
                continue;
            }
            const platform::DateValue date =
                platform::EncodeDate(day.date.year(), day.date.month(), day.date.day());
            events.add({name, EventDateText(date, settings), day.type, date});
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

int ImportVCardFiles(const QStringList& files, const QString& settingsFolder, QTextStream& out,
                     QTextStream& err) {
    // A running window keeps its own copy of the events and would write it over the import.
    // Holding the lock for the import also keeps a window from starting in the middle of it.
    QLockFile lock(QDir(settingsFolder).filePath(QLatin1String(platform::LockFileName)));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        lock.getLockInfo(&pid, nullptr, nullptr);
        err << QStringLiteral("quelbin: Quelbin è aperto (processo %1): chiudilo e ripeti "
                              "l'importazione. Nessun evento aggiunto.")
                   .arg(pid)
            << '\n';
        return 1;
    }
    ImportState import(settingsFolder);
    try {
        const QString eventFile = EventFilePath(import.options.dataDirectory());
        if (!ValidateEventFile(eventFile)) {
            err << EventFileFaultText() << '\n';
            return 1;
        }
        std::vector<vcard::Contact> contacts;
        if (!ReadAll(files, import.clock.today().year(), contacts, err))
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
        return 0;
    } catch (const platform::Error& error) {
        err << "quelbin: " << error.message() << '\n';
        return 1;
    }
}
