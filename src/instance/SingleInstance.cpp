#include "instance/SingleInstance.h"

#include "platform/ProfileService.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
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

QString Digest(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool FitsSocketAddress(const QString& path) {
    return static_cast<std::size_t>(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString PrivateFolderProblem(const QString& path, uid_t owner, FolderUse use) {
    const QByteArray native = QFile::encodeName(path);
    if (use == FolderUse::MakeOrTighten && ::mkdir(native.constData(), S_IRWXU) != 0 &&
        errno != EEXIST)
        return SystemError();
    // Opened without following a link, so that what is checked is what is used.
    const Descriptor folder(
        ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return errno == ELOOP || errno == ENOTDIR ? QStringLiteral("not a folder") : SystemError();
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0)
        return SystemError();
    if (status.st_uid != owner)
        return QStringLiteral("it belongs to another user");
    const mode_t othersRights =
        use == FolderUse::CheckNoOtherWriter ? (S_IWGRP | S_IWOTH) : (S_IRWXG | S_IRWXO);
    if ((status.st_mode & othersRights) == 0)
        return {};
    if (use == FolderUse::CheckOnly)
        return QStringLiteral("other users can enter it");
    if (use == FolderUse::CheckNoOtherWriter)
        return QStringLiteral("other users can write in it");
    // Our own folder, loosened by hand: only its owner could do that, and whatever another
    // user may have left in it meanwhile is never trusted (the socket is replaced, and a peer
    // of another user is not taken for the running copy), so closing it again is safe.
    if (::fchmod(folder.get(), S_IRWXU) != 0)
        return SystemError();
    return {};
}

QString SingleInstanceServerPath(const QString& canonicalSettingsFolder, QString* problem) {
    const QString name = QStringLiteral("/quelbin-") + Digest(canonicalSettingsFolder);
    QStringList problems;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString folder = QDir::cleanPath(runtime);
        const QString path = folder + name;
        const QString refused = PrivateFolderProblem(folder, ::getuid(), FolderUse::CheckOnly);
        if (refused.isEmpty() && FitsSocketAddress(path))
            return path;
        if (!refused.isEmpty())
            problems << QStringLiteral("%1: %2").arg(folder, refused);
    }
    // The temporary folder is shared by every user: the socket goes in a folder of this user
    // alone, whose name another user may have taken first.
    const QString folder = QDir::tempPath() + QStringLiteral("/quelbin-%1").arg(::getuid());
    const QString refused = PrivateFolderProblem(folder, ::getuid(), FolderUse::MakeOrTighten);
    if (refused.isEmpty() && FitsSocketAddress(folder + name))
        return folder + name;
    problems << QStringLiteral("%1: %2").arg(
        folder, refused.isEmpty() ? QStringLiteral("the path is too long for a socket") : refused);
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
    return QDir(folder_).filePath(QLatin1String(LockFileName));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds answerTimeout) {
    report_.clear();
    if (!prepareFolder()) {
        report_ = QStringLiteral("quelbin: cannot create the settings folder %1; starting without "
                                 "looking for a copy that runs already.")
                      .arg(QDir::toNativeSeparators(folder_));
        return Claim::Unguarded;
    }
    const QDeadlineTimer deadline(answerTimeout);
    bool anotherUsersSocket = false;
    for (;;) {
        if (lock_->tryLock(0)) {
            if (!listen())
                report_ = QStringLiteral("quelbin: cannot listen on %1 (%2); a later start will "
                                         "not reach this copy, and ends.")
                              .arg(serverPath_.isEmpty() ? QStringLiteral("a private folder")
                                                         : serverPath_,
                                   listenError_);
            return Claim::Taken;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            report_ = QStringLiteral("quelbin: cannot make the lock file %1; starting without "
                                     "looking for a copy that runs already.")
                          .arg(lockFilePath());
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

bool SingleInstance::prepareFolder() {
    if (lock_)
        return true;
    if (!QDir().mkpath(folder_))
        return false;
    // Two spellings of one folder (a symbolic link, a trailing slash) must meet on one socket.
    const QString canonical = QFileInfo(folder_).canonicalFilePath();
    serverPath_ =
        SingleInstanceServerPath(canonical.isEmpty() ? folder_ : canonical, &serverFolderProblem_);
    lock_ = std::make_unique<QLockFile>(lockFilePath());
    // The lock is held for the whole run, so its age says nothing: only a holder that is no
    // longer running makes it stale.
    lock_->setStaleLockTime(0);
    return true;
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
    qint64 pid = 0;
    if (lock_ && lock_->getLockInfo(&pid, nullptr, nullptr))
        return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("lock file %1").arg(lockFilePath());
}

} // namespace platform
