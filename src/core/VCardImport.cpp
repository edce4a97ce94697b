#include "core/VCardImport.h"

#include "core/AppState.h"
#include "core/DataFiles.h"
#include "core/EventFile.h"
#include "core/EventLayouts.h"
#include "core/EventList.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/ErrorHandler.h"
#include "platform/Errors.h"
#include "platform/ProfileService.h"
#include "platform/RegionalSettings.h"
#include "platform/WavePlayer.h"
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

// What the import runs with in place of the desktop: no window is made and nothing sounds.
class TerminalDesktop final : public platform::DesktopServices {
public:
    explicit TerminalDesktop(QTextStream& err) : err_(err) {}
    platform::DialogButton messageDialog(platform::DialogKind, const QString& text,
                                         const QList<platform::DialogButton>&,
                                         platform::DialogButton defaultButton) override {
        reportOnStandardError(text);
        return defaultButton;
    }
    void showMessage(const QString& text) override { reportOnStandardError(text); }
    void showErrorBox(const QString& text) override { reportOnStandardError(text); }
    void beep() override {}
    void pause(int) override {}
    void setBusyCursor(bool) override {}
    QString applicationTitle() const override { return QStringLiteral("Quelbin"); }
    void setApplicationTitle(const QString&) override {}
    void minimizeApplication() override {}
    void restoreApplication() override {}
    void endApplication() override {}
    void reportOnStandardError(const QString& text) override {
        err_ << "quelbin: " << text << '\n';
    }

private:
    QTextStream& err_;
};

class SilentPlayer final : public platform::WavePlayer {
public:
    void open(const QString&) override {}
    bool play() override { return false; }
    void close() noexcept override {}
    bool isOpen() const override { return false; }
    QString lastErrorText() const override { return {}; }
};

class GivenFolder final : public platform::SettingsFolder {
public:
    explicit GivenFolder(QString path) : path_(std::move(path)) {}
    QString path() const override { return path_; }

private:
    QString path_;
};

// The state a window would have, made for one import.
struct TerminalState {
    TerminalState(const QString& settingsFolder, QTextStream& err)
        : desktop(err), formats(regional), folder(settingsFolder), profile(folder), errors(desktop),
          state(Services{desktop, clock, formats, player, profile, errors}) {
        // The separators the main window sets, in which the event lines are made.
        platform::UseProgramSeparators(formats.current());
    }

    TerminalDesktop desktop;
    platform::SystemClock clock;
    platform::SystemRegionalSettings regional;
    platform::Formats formats;
    SilentPlayer player;
    GivenFolder folder;
    platform::ProfileService profile;
    platform::ErrorHandler errors;
    AppState state;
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
    QLockFile lock(QDir(settingsFolder).filePath(QStringLiteral("Quelbin.lock")));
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
    TerminalState terminal(settingsFolder, err);
    AppState& state = terminal.state;
    try {
        state.inForce.takeDataDirectory(state.options);
        if (!ValidateEventFile(EventFilePath(state.inForce.DataDir))) {
            err << EventFileFaultText() << '\n';
            return 1;
        }
        std::vector<vcard::Contact> contacts;
        if (!ReadAll(files, terminal.clock.today().year(), contacts, err))
            return 1;
        try {
            LoadEventList(state);
        } catch (const platform::Error&) {
            err << EventFileFaultText() << '\n';
            return 1;
        }
        const VCardImportCount count =
            AddContacts(state.Events, contacts, terminal.formats.current());
        if (count.added > 0)
            SaveEventList(state);
        out << ImportSummary(count) << '\n';
        return 0;
    } catch (const platform::Error& error) {
        err << "quelbin: " << error.message() << '\n';
        return 1;
    }
}
