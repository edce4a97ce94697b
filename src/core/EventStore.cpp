#include "core/EventStore.h"

#include "core/EventFile.h"
#include "core/KeptCalendar.h"
#include "core/RescueFile.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/RegionalSettings.h"

#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

QString EventFileInUseText(const QString& path) {
    return QStringLiteral("Il file eventi %1 è in uso in un altro Quelbin: riprova quando avrà "
                          "finito")
        .arg(path);
}

EventStore::EventStore(const platform::Formats& formats, const platform::Clock& clock)
    : formats_(formats), clock_(clock) {}

bool EventStore::holdsFile(const QString& path) const {
    return listed_ && listed_->path == path && platform::IdentityOf(path) == listed_->identity;
}

void EventStore::reset() {
    list_.clear();
    list_.markWritten();
    listed_.reset();
}

void EventStore::load(const QString& path) {
    // Emptied before the file is opened: nothing of the list's old events is left, however the
    // read ends. Until the whole file is read, the list does not hold it.
    list_.clear();
    listed_.reset();
    EventFileRead read = ReadEventFile(path, formats_.current());
    // The events read before a failure are kept: a save after a failed load then keeps them
    // too. Every event then in the list came from the file: nothing the user typed is left that
    // the file lacks.
    list_.replaceAll(std::move(read.events));
    list_.markWritten();
    if (read.failure)
        std::rethrow_exception(read.failure);
    if (read.identity)
        listed_ = ListedFile{path, *read.identity};
}

void EventStore::claimEventFile(const QString& path) {
    const QString folder = FolderOf(path);
    if (claimed_.holds(folder))
        return;
    if (claimed_.tryLock(folder) == platform::FolderLock::Outcome::HeldElsewhere)
        throw platform::Error(EventFileInUseText(path));
}

bool EventStore::catchUpWith(const QString& path) {
    if (hasUnwrittenChanges() || !listed_ || listed_->path != path || holdsFile(path) ||
        !ValidateEventFile(path))
        return false;
    load(path);
    return true;
}

void EventStore::save(const QString& path) {
    // Every record is built before the file is touched, so a date column that does not parse
    // leaves the old file as it was.
    const QByteArray content = fileBytes();
    // Another writer in the middle of its own load and save would undo this save, or this one
    // its: the save waits for nobody, it is refused.
    platform::FolderLock forThisSave;
    const QString folder = FolderOf(path);
    if (!claimed_.holds(folder) &&
        forThisSave.tryLock(folder) == platform::FolderLock::Outcome::HeldElsewhere)
        throw platform::Error(EventFileInUseText(path));
    platform::WithInOutErrors(platform::FileAccess::Write, [&] {
        // Refused before anything is written beside it.
        platform::CheckMayRewrite(platform::WriteTarget(path));
        // Events that only the file holds are kept beside it instead of being lost to the
        // save: the list was never loaded, its load failed, or the file was written since.
        if (!holdsFile(path))
            platform::KeepCopy(path, path + QStringLiteral(".bak"));
        platform::ReplaceFileAtomically(path, content);
    });
    list_.markWritten();
    // The file and the list agree again, so the next save keeps no second backup.
    const std::optional<platform::FileIdentity> identity = platform::IdentityOf(path);
    if (identity)
        listed_ = ListedFile{path, *identity};
    else
        listed_.reset();
    if (calendar_)
        calendar_->follow(list_.events(), clock_.now(), formats_.current());
}

QByteArray EventStore::fileBytes() const {
    return EventFileBytes(list_, formats_.current(), clock_.today().year());
}

QString EventStore::rescue(const QString& folder) const {
    return WriteRescueFile(fileBytes(), folder, clock_.now());
}
