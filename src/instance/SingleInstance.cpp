#include "instance/SingleInstance.h"

#include "platform/ProfileService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

const QByteArray ActivationRequest = QByteArrayLiteral("activate\n");
const QByteArray ActivationAnswer = QByteArrayLiteral("ok\n");
// A caller that connects and says nothing is dropped after this long.
constexpr int SilentCallerMs = 5000;
// Longer requests are not ours.
constexpr qint64 LongestRequest = 64;
// How long a later start waits before asking again while the running copy is between taking
// the lock and listening.
constexpr std::chrono::milliseconds RetryPause{50};

bool FitsSocketAddress(const QString& path) {
    return static_cast<std::size_t>(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

} // namespace

QString SingleInstanceServerPath(const QString& canonicalSettingsFolder, QString* problem) {
    const QString name = QStringLiteral("/quelbin-") + SettingsFolderKey(canonicalSettingsFolder);
    QStringList problems;
    const QString runtime = PrivateRuntimeFolder(&problems);
    if (!runtime.isEmpty() && FitsSocketAddress(runtime + name))
        return runtime + name;
    const QString folder = PrivateTemporaryFolder(&problems);
    if (!folder.isEmpty() && FitsSocketAddress(folder + name))
        return folder + name;
    if (!folder.isEmpty())
        problems << QStringLiteral("%1: the path is too long for a socket").arg(folder);
    // Taken by another user (or unusable): the settings folder, where the lock lies, serves
    // when no one else can put or replace a file in it. Others may see the socket there, as
    // they see the lock, but cannot connect to it (it is this user's alone), and every later
    // start of this user finds the same name the same way.
    const QString unshared =
        PrivateFolderProblem(canonicalSettingsFolder, ::getuid(), FolderUse::CheckNoOtherWriter);
    if (unshared.isEmpty() && FitsSocketAddress(canonicalSettingsFolder + name))
        return canonicalSettingsFolder + name;
    problems << QStringLiteral("%1: %2").arg(
        canonicalSettingsFolder,
        unshared.isEmpty() ? QStringLiteral("the path is too long for a socket") : unshared);
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return {};
}

SingleInstance::SingleInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent), folder_(settingsFolder) {}

// One later start that has connected, until it has said what it wants.
struct SingleInstance::Caller {
    Descriptor socket;
    std::unique_ptr<QSocketNotifier> watch;
    QTimer silence;
    QByteArray received;
};

SingleInstance::~SingleInstance() {
    callers_.clear();
    listenerWatch_.reset();
    // The socket file goes while the lock is still held: once the lock is gone a new copy may
    // have put its own there.
    if (listener_.isOpen()) {
        listener_ = Descriptor();
        QFile::remove(serverPath_);
    }
    lock_.reset();
}

QString SingleInstance::lockFilePath() const {
    return lock_ ? lock_->path() : QDir(folder_).filePath(QLatin1String(LockFileName));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds answerTimeout) {
    report_.clear();
    prepare();
    const QDeadlineTimer deadline(answerTimeout);
    bool anotherUsersSocket = false;
    for (;;) {
        const ProgramLock::Outcome locked = lock_->tryLock();
        if (locked == ProgramLock::Outcome::Taken) {
            if (!listen())
                report_ = QStringLiteral("quelbin: cannot listen on %1 (%2); a later start will "
                                         "not reach this copy, and ends.")
                              .arg(serverPath_.isEmpty() ? QStringLiteral("a private folder")
                                                         : serverPath_,
                                   listenError_);
            return Claim::Taken;
        }
        if (locked == ProgramLock::Outcome::NotMade) {
            report_ = QStringLiteral("quelbin: no lock can be made (%1); starting without "
                                     "looking for a copy that runs already.")
                          .arg(lock_->problem());
            return Claim::Unguarded;
        }
        const Answer answer = askRunningCopy(
            std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        if (answer == Answer::Given)
            return Claim::HandedOver;
        if (answer == Answer::AnotherUser)
            anotherUsersSocket = true;
        if (answer == Answer::Silent || deadline.hasExpired())
            break;
        // Not listening yet, or gone since: the lock is tried again, which also takes over
        // the lock of a copy that has just died.
        QThread::msleep(static_cast<unsigned long>(
            std::min<qint64>(RetryPause.count(), std::max<qint64>(0, deadline.remainingTime()))));
    }
    report_ = QStringLiteral("quelbin: Quelbin is already running (%1) but does not answer; this "
                             "start ends, so that no second clock runs over the same files.")
                  .arg(lockHolderText());
    if (anotherUsersSocket)
        report_ += QStringLiteral(" The socket %1 belongs to another user's program and was not "
                                  "asked.")
                       .arg(serverPath_);
    return Claim::NoAnswer;
}

std::optional<int> SingleInstance::claimForThisStart() {
    const Claim claimed = claim();
    if (!report_.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(report_));
    switch (claimed) {
    case Claim::HandedOver:
        return 0;
    case Claim::NoAnswer:
        return 1;
    case Claim::Taken:
    case Claim::Unguarded:
        break;
    }
    return std::nullopt;
}

void SingleInstance::prepare() {
    if (lock_)
        return;
    // The lock makes the folder when it can; a folder that cannot be made still has a name.
    QDir().mkpath(folder_);
    // Two spellings of one folder (a symbolic link, a trailing slash) must meet on one socket.
    const QString canonical = QFileInfo(folder_).canonicalFilePath();
    serverPath_ = SingleInstanceServerPath(
        canonical.isEmpty() ? QDir::cleanPath(QDir(folder_).absolutePath()) : canonical,
        &serverFolderProblem_);
    lock_ = std::make_unique<ProgramLock>(folder_);
}

bool SingleInstance::listen() {
    // Only the holder of the lock gets here, so a socket file in the way was left by a copy
    // that died; Listen replaces it.
    if (serverPath_.isEmpty()) {
        // The lock alone still keeps a second copy from running: it ends with a report.
        listenError_ = serverFolderProblem_;
        return false;
    }
    listener_ = local::Listen(serverPath_, listenError_);
    if (!listener_.isOpen())
        return false;
    listenerWatch_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
    connect(listenerWatch_.get(), &QSocketNotifier::activated, this,
            &SingleInstance::serveNextConnection);
    return true;
}

SingleInstance::Answer SingleInstance::askRunningCopy(std::chrono::milliseconds timeout) const {
    const QDeadlineTimer deadline(timeout);
    if (serverPath_.isEmpty())
        return Answer::NoServer;
    Descriptor socket;
    switch (local::Connect(serverPath_, socket)) {
    case local::ConnectResult::NoServer:
        return Answer::NoServer;
    case local::ConnectResult::Failed:
        return Answer::Silent;
    case local::ConnectResult::Connected:
        break;
    }
    // Whoever listens there must be this user's own copy: another user's program would
    // otherwise end every start of ours and learn when we start.
    if (local::PeerUserId(socket) != ::getuid())
        return Answer::AnotherUser;
    if (!local::SendAll(socket, ActivationRequest, deadline))
        return Answer::Silent;
    const QByteArray answer = local::ReceiveLine(socket, LongestRequest, deadline);
    return answer == ActivationAnswer ? Answer::Given : Answer::Silent;
}

void SingleInstance::serveNextConnection() {
    for (;;) {
        Descriptor socket = local::Accept(listener_);
        if (!socket.isOpen())
            return;
        serve(std::move(socket));
    }
}

void SingleInstance::serve(Descriptor socket) {
    auto caller = std::make_unique<Caller>();
    Caller* const heard = caller.get();
    caller->socket = std::move(socket);
    caller->watch = std::make_unique<QSocketNotifier>(caller->socket.get(), QSocketNotifier::Read);
    connect(caller->watch.get(), &QSocketNotifier::activated, this,
            [this, heard] { hearFrom(heard); });
    caller->silence.setSingleShot(true);
    connect(&caller->silence, &QTimer::timeout, this, [this, heard] { dropLater(heard); });
    caller->silence.start(SilentCallerMs);
    callers_.push_back(std::move(caller));
}

void SingleInstance::hearFrom(Caller* caller) {
    const local::Received received = local::ReceiveAvailable(caller->socket);
    caller->received += received.bytes;
    if (caller->received.contains('\n')) {
        const QByteArray line = caller->received.left(caller->received.indexOf('\n') + 1);
        if (line == ActivationRequest) {
            emit activationRequested();
            local::SendAll(caller->socket, ActivationAnswer, QDeadlineTimer(SilentCallerMs));
        }
        dropLater(caller);
        return;
    }
    if (received.closed || caller->received.size() > LongestRequest)
        dropLater(caller);
}

// Not at once: the caller's own notifier may be the one calling.
void SingleInstance::dropLater(Caller* caller) {
    caller->watch->setEnabled(false);
    caller->silence.stop();
    QMetaObject::invokeMethod(
        this,
        [this, caller] {
            callers_.remove_if([caller](const auto& held) { return held.get() == caller; });
        },
        Qt::QueuedConnection);
}

QString SingleInstance::lockHolderText() const {
    if (const qint64 pid = lock_ ? lock_->holder() : 0)
        return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("lock file %1").arg(lockFilePath());
}

} // namespace platform
