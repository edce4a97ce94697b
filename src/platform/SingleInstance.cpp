#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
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

int Milliseconds(const QDeadlineTimer& deadline) {
    return static_cast<int>(deadline.remainingTime());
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

SingleInstance::~SingleInstance() {
    // Closing the server removes its socket file by name; once the lock is gone a new copy may
    // have put its own there, so the server goes first.
    delete server_;
    server_ = nullptr;
    lock_.reset();
}

QString SingleInstance::lockFilePath() const {
    return QDir(folder_).filePath(QStringLiteral("Quelbin.lock"));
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
                              .arg(serverPath_, server_->errorString());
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
    // that died.
    QLocalServer::removeServer(serverPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serveNextConnection);
    return server_->listen(serverPath_);
}

SingleInstance::Answer SingleInstance::askRunningCopy(std::chrono::milliseconds timeout) const {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(serverPath_);
    if (!socket.waitForConnected(Milliseconds(deadline))) {
        const auto error = socket.error();
        return (error == QLocalSocket::ServerNotFoundError ||
                error == QLocalSocket::ConnectionRefusedError)
                   ? Answer::NoServer
                   : Answer::Silent;
    }
    socket.write(ActivationRequest);
    if (!socket.waitForBytesWritten(Milliseconds(deadline)))
        return Answer::Silent;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= LongestRequest) {
        if (!socket.waitForReadyRead(Milliseconds(deadline)))
            return Answer::Silent;
        answer += socket.readAll();
    }
    return answer == ActivationAnswer ? Answer::Given : Answer::Silent;
}

void SingleInstance::serveNextConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection())
        serve(socket);
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(SilentCallerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > LongestRequest) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        if (socket->readLine(LongestRequest + 1) == ActivationRequest) {
            emit activationRequested();
            socket->write(ActivationAnswer);
        }
        socket->disconnectFromServer();
    });
}

QString SingleInstance::lockHolderText() const {
    qint64 pid = 0;
    if (lock_ && lock_->getLockInfo(&pid, nullptr, nullptr))
        return QStringLiteral("process %1").arg(pid);
    return QStringLiteral("lock file %1").arg(lockFilePath());
}

} // namespace platform
