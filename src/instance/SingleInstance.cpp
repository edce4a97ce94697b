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

#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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

} // namespace

QString SingleInstanceServerPath(const QString& canonicalSettingsFolder) {
    const QString digest = Digest(canonicalSettingsFolder);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        const QString path = QDir::cleanPath(runtime) + QStringLiteral("/quelbin-") + digest;
        if (FitsSocketAddress(path))
            return path;
    }
    // The temporary folder is shared by every user: the user id keeps the names apart.
    return QDir::tempPath() + QStringLiteral("/quelbin-%1-").arg(::getuid()) + digest;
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
    for (;;) {
        if (lock_->tryLock(0)) {
            if (!listen())
                report_ = QStringLiteral("quelbin: cannot listen on %1 (%2); a later start will "
                                         "not reach this copy.")
                              .arg(serverPath_, listenError_);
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
    serverPath_ = SingleInstanceServerPath(canonical.isEmpty() ? folder_ : canonical);
    lock_ = std::make_unique<QLockFile>(lockFilePath());
    // The lock is held for the whole run, so its age says nothing: only a holder that is no
    // longer running makes it stale.
    lock_->setStaleLockTime(0);
    return true;
}

bool SingleInstance::listen() {
    // Only the holder of the lock gets here, so a socket file in the way was left by a copy
    // that died; Listen replaces it.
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
    Descriptor socket;
    switch (local::Connect(serverPath_, socket)) {
    case local::ConnectResult::NoServer:
        return Answer::NoServer;
    case local::ConnectResult::Failed:
        return Answer::Silent;
    case local::ConnectResult::Connected:
        break;
    }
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
