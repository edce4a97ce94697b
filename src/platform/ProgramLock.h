#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

class QLockFile;

namespace platform {

enum class FolderUse {
    // A folder someone else provides (the session's runtime folder): only looked at.
    CheckOnly,
    // The program's own folder: made when missing, closed to others when found open.
    MakeOrTighten,
    // A folder of the user's that others may enter but where only its owner may add, remove
    // or rename files (the settings folder): only looked at.
    CheckNoOtherWriter,
};

// Why the folder at path is not one only owner can enter, or with CheckNoOtherWriter write in
// (not a folder or a link to one, another owner, others may enter or write in it); empty when
// it is, after making or tightening it as use allows.
QString PrivateFolderProblem(const QString& path, uid_t owner, FolderUse use);

// $XDG_RUNTIME_DIR when it is set to a folder only this user can enter; empty otherwise, with
// the reason appended to problems when it is set but not such a folder.
QString PrivateRuntimeFolder(QStringList* problems);
// quelbin-<uid> in the temporary folder, made when missing and closed to others when found
// open; empty, with the reason appended to problems, when it is not this user's alone.
QString PrivateTemporaryFolder(QStringList* problems);

// A short name for a settings folder, the same for every spelling that canonicalises alike,
// under which the files of the copy that runs with it are kept outside it.
QString SettingsFolderKey(const QString& canonicalSettingsFolder);

// Where the lock of a settings folder goes when it cannot be made in the folder itself (a
// folder that cannot be written or made): a file named after the folder's key in a folder only
// this user can enter, $XDG_RUNTIME_DIR when it is such a folder, else quelbin-<uid> in the
// temporary folder, made for the purpose. Empty, with the reason in problem, when neither is
// usable.
QString SettingsLockPathElsewhere(const QString& canonicalSettingsFolder,
                                  QString* problem = nullptr);

// The lock that lets one copy of the program at a time work with a settings folder: the lock
// file in the folder, or, when it cannot be made there, the one SettingsLockPathElsewhere
// gives. Every copy that finds the folder as this one does tries the same file, so a read-only
// settings folder still keeps a second copy out. Released when the object goes.
class ProgramLock {
public:
    enum class Outcome {
        Taken,
        // Another live process holds it: its id is in holder().
        HeldByAnother,
        // No lock file could be made anywhere: problem() says why.
        NotMade,
    };

    explicit ProgramLock(QString settingsFolder);
    ~ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    // Takes the lock without waiting; a lock left by a process that no longer runs is taken
    // over. The settings folder is made when missing.
    Outcome tryLock();

    // The lock file this copy holds, or the last one it tried.
    QString path() const;
    // The process that holds the lock, 0 when not known.
    qint64 holder() const;
    QString problem() const { return problem_; }

private:
    Outcome tryFile(const QString& path);

    QString folder_;
    QString problem_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace platform
