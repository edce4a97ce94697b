#pragma once

#include "platform/PosixFile.h"

#include <QString>

namespace platform {

// An exclusive advisory lock (flock) on a folder, for the time of a load-modify-save of a file
// in it. The lock is on the folder rather than on the file because every save replaces the file
// by a new one: a lock on the old file would not keep out a writer who opened the new one. It
// needs only read access to the folder, so every user who may replace the file can take it,
// and leaves nothing behind. A lock is held by this object alone: a second FolderLock on the
// same folder, also in the same process, finds it taken.
class FolderLock {
public:
    enum class Outcome {
        Taken,
        // Another holder has it.
        HeldElsewhere,
        // The folder could not be opened or the file system refuses locks: nothing is held.
        NotMade,
    };

    FolderLock() = default;

    // Takes the lock of folder without waiting, giving up any other this object held.
    Outcome tryLock(const QString& folder);
    void unlock() { folder_ = Descriptor(); }

    bool isLocked() const { return folder_.isOpen(); }
    // Whether the lock held is that of folder (the same folder by any name).
    bool holds(const QString& folder) const;

private:
    Descriptor folder_;
};

} // namespace platform
