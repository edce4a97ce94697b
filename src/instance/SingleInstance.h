#pragma once

#include "instance/LocalSocket.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

#include <sys/types.h>

class QLockFile;
class QSocketNotifier;

namespace platform {

// One running copy per settings folder. Two copies would run two clocks over the same files,
// and whichever wrote last would undo the other's changes, so a second start only asks the
// copy that runs to come to the front and ends.
//
// The running copy holds a lock file in the settings folder for its whole run and listens on a
// local socket whose name comes from that folder, so runs with another settings folder are
// separate programs. A lock left by a copy that died is taken over, and the socket file it left
// is removed by the copy that then holds the lock.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This copy holds the lock and listens for later starts: it is the running copy.
        Taken,
        // Another copy runs and has answered the request to come to the front.
        HandedOver,
        // Another copy holds the lock but did not answer in time (hung, or busy too long).
        NoAnswer,
        // The lock could not be made at all (the folder cannot be created or written): this
        // copy runs without knowing of others.
        Unguarded,
    };

    explicit SingleInstance(const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Decides whether this start becomes the running copy. Blocks for at most answerTimeout
    // while another copy is asked; needs the application object but no event loop.
    Claim claim(std::chrono::milliseconds answerTimeout = std::chrono::seconds(5));

    // For main: claims, tells on stderr what the user must know, and gives the exit status
    // when this start has to end here.
    std::optional<int> claimForThisStart();

    // What the user should be told after a claim that gave NoAnswer or Unguarded.
    QString report() const { return report_; }

    QString lockFilePath() const;
    // The local socket's full path; empty until claim() has been called.
    QString serverPath() const { return serverPath_; }

signals:
    // A later start asks this running copy to come to the front.
    void activationRequested();

private:
    bool prepareFolder();
    bool listen();
    enum class Answer { Given, NoServer, Silent, AnotherUser };
    Answer askRunningCopy(std::chrono::milliseconds timeout) const;
    struct Caller;
    void serveNextConnection();
    void serve(Descriptor socket);
    void hearFrom(Caller* caller);
    void dropLater(Caller* caller);
    QString lockHolderText() const;

    QString folder_;
    QString serverPath_;
    QString report_;
    std::unique_ptr<QLockFile> lock_;
    Descriptor listener_;
    std::unique_ptr<QSocketNotifier> listenerWatch_;
    QString listenError_;
    QString serverFolderProblem_;
    std::list<std::unique_ptr<Caller>> callers_;
};

// The local socket path for a settings folder, in a folder where no one else can put a file:
// $XDG_RUNTIME_DIR when it is set and only this user can enter it, else quelbin-<uid> in the
// temporary folder, made for the purpose and closed to others; where another user has taken
// that name, the settings folder itself when it is this user's and no one else can write in
// it. Empty, with the reasons in problem, when none is usable.
QString SingleInstanceServerPath(const QString& canonicalSettingsFolder,
                                 QString* problem = nullptr);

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

} // namespace platform
