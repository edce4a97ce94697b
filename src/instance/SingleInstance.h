#pragma once

#include "instance/LocalSocket.h"
#include "platform/ProgramLock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <list>
#include <memory>
#include <optional>

#include <sys/types.h>

class QSocketNotifier;

namespace platform {

// One running copy per settings folder. Two copies would run two clocks over the same files,
// and whichever wrote last would undo the other's changes, so a second start only asks the
// copy that runs to come to the front and ends.
//
// The running copy holds the lock of the settings folder for its whole run (ProgramLock: in the
// folder, or beside the socket when the folder cannot be written) and listens on a local socket
// whose name comes from that folder, so runs with another settings folder are separate
// programs. A lock left by a copy that died is taken over, and the socket file it left is
// removed by the copy that then holds the lock.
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
        // No lock could be made anywhere (neither in the settings folder nor in a private
        // folder of this user's): this copy runs without knowing of others, and says so.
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

    // The lock file this copy holds or tried last.
    QString lockFilePath() const;
    // The local socket's full path; empty until claim() has been called.
    QString serverPath() const { return serverPath_; }

signals:
    // A later start asks this running copy to come to the front.
    void activationRequested();

private:
    void prepare();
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
    std::unique_ptr<ProgramLock> lock_;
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

} // namespace platform
