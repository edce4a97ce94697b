/*
 * Wraps the raw Unix-domain socket calls used by the single-instance check. On the running copy's
 * side these are Listen and Accept; on a later start's side they are Connect, SendAll and
 * ReceiveLine. ReceiveAvailable reads what is waiting, and PeerUserId checks who is at the other
 * end. Each socket made here is non-blocking and close-on-exec, so a call that would block fails
 * with EAGAIN and is waited out with poll against a QDeadlineTimer. AddressOf turns a path into
 * the address each call needs and refuses a path that does not fit.
 */
#include "instance/LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::local {
namespace {

// Refuses an empty path and one whose encoded bytes would fill all of sun_path, so the memset
// always leaves a zero byte after the copied name.
bool AddressOf(const QString& path, sockaddr_un& address) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

Descriptor NewSocket() {
    // Close-on-exec keeps the socket out of programs this process starts; non-blocking is what
    // WaitFor and the EAGAIN checks rely on.
    return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Waits until the socket is ready for events, or the deadline passes.
bool WaitFor(const Descriptor& socket, short events, const QDeadlineTimer& deadline) {
    // A deadline that never expires gives a negative remaining time, which poll takes as no limit;
    // an expired one gives 0, so poll only looks.
    const int ready = RetryInterrupted([&] {
        pollfd entry{socket.get(), events, 0};
        const qint64 remaining = deadline.remainingTime();
        return ::poll(&entry, 1, remaining < 0 ? -1 : static_cast<int>(remaining));
    });
    return ready > 0;
}

// A folder of this user alone beside path, removed with what is left in it.
class PrivateFolder {
public:
    // mkdtemp replaces the six X's and makes the folder with mode 0700; on failure path_ stays
    // empty, exists() is false and errno is left for the caller.
    explicit PrivateFolder(const QString& besidePath) {
        QByteArray pattern = QFile::encodeName(QFileInfo(besidePath).absolutePath() +
                                               QStringLiteral("/.quelbin-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            path_ = QFile::decodeName(pattern);
    }
    // After a successful Listen the socket file has been renamed away and the folder is empty;
    // after a failure the bound socket file goes with it.
    ~PrivateFolder() {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool exists() const { return !path_.isEmpty(); }
    QString path() const { return path_; }

private:
    QString path_;
};

} // namespace

Descriptor Listen(const QString& path, QString& error) {
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        error = QStringLiteral("the path is too long for a socket");
        return {};
    }
    // Being beside path keeps the rename below within one file system, where rename can move the
    // file.
    const PrivateFolder folder(path);
    if (!folder.exists()) {
        error = SystemError(errno);
        return {};
    }
    // For example, for /tmp/q/quelbin-k the socket is bound at /tmp/q/.quelbin-Ab12Cd/socket and
    // then renamed to /tmp/q/quelbin-k.
    const QString privatePath = folder.path() + QStringLiteral("/socket");
    sockaddr_un privateAddress{};
    Descriptor socket = NewSocket();
    // Each step runs only if the ones before succeeded, and the first failure's errno becomes the
    // error. chmod restricts the file to its owner before listen and rename make it reachable at
    // path, and rename replaces any file already there in one step. The socket keeps listening on
    // the renamed file.
    if (!socket.isOpen() || !AddressOf(privatePath, privateAddress) ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&privateAddress),
               sizeof(privateAddress)) != 0 ||
        ::chmod(privateAddress.sun_path, S_IRUSR | S_IWUSR) != 0 ||
        ::listen(socket.get(), SOMAXCONN) != 0 ||
        ::rename(privateAddress.sun_path, address.sun_path) != 0) {
        error = SystemError(errno);
        return {};
    }
    return socket;
}

// With nobody waiting, accept4 fails with EAGAIN and an empty descriptor comes back; the accepted
// socket gets its own close-on-exec and non-blocking flags.
Descriptor Accept(const Descriptor& listener) {
    return Descriptor(RetryInterrupted(
        [&] { return ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }));
}

ConnectResult Connect(const QString& path, Descriptor& socket) {
    sockaddr_un address{};
    if (!AddressOf(path, address))
        return ConnectResult::Failed;
    // The socket is open afterwards only when Connected is given; every failure below leaves it
    // empty.
    socket = NewSocket();
    if (!socket.isOpen())
        return ConnectResult::Failed;
    // A local connect completes at once or fails at once; EAGAIN means a full backlog, a
    // running copy too busy to answer.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return ConnectResult::Connected;
    // ENOENT means no file at path, and ECONNREFUSED a file nobody listens on, as after a copy
    // died; any other error, EAGAIN included, gives Failed.
    const int error = errno;
    socket = Descriptor();
    return (error == ENOENT || error == ECONNREFUSED) ? ConnectResult::NoServer
                                                      : ConnectResult::Failed;
}

bool SendAll(const Descriptor& socket, const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, and sent counts how far it got. MSG_NOSIGNAL makes
        // a closed peer an EPIPE failure instead of a SIGPIPE that would end the process.
        const ssize_t count = RetryInterrupted([&] {
            return ::send(socket.get(), bytes.constData() + sent,
                          static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        });
        if (count > 0) {
            sent += count;
            continue;
        }
        // A full socket buffer is waited out until the deadline; send giving 0, any other error,
        // or an expired wait gives false.
        if (count < 0 && errno == EAGAIN && WaitFor(socket, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

Received ReceiveAvailable(const Descriptor& socket) {
    Received received;
    // Reads in 256-byte pieces until nothing more is there: for example, 600 waiting bytes take
    // three reads, and a fourth ends the loop.
    char buffer[256];
    for (;;) {
        const ssize_t count =
            RetryInterrupted([&] { return ::recv(socket.get(), buffer, sizeof(buffer), 0); });
        if (count > 0) {
            received.bytes.append(buffer, static_cast<qsizetype>(count));
            continue;
        }
        // Nothing more for now (EAGAIN), or the other side closed or failed.
        received.closed = count == 0 || errno != EAGAIN;
        return received;
    }
}

QByteArray ReceiveLine(const Descriptor& socket, qsizetype limit, const QDeadlineTimer& deadline) {
    QByteArray line;
    // Stops once a newline is in or more than limit bytes came: with limit 64, 65 bytes without a
    // newline end it. Bytes after the newline stay in the result.
    while (!line.contains('\n') && line.size() <= limit) {
        // A timeout or a poll failure ends the loop with what came so far.
        if (!WaitFor(socket, POLLIN, deadline))
            break;
        const Received received = ReceiveAvailable(socket);
        line += received.bytes;
        if (received.closed)
            break;
    }
    return line;
}

std::optional<uid_t> PeerUserId(const Descriptor& socket) {
    // SO_PEERCRED gives the credentials the kernel stored at connect; a failure or a short size is
    // treated as unknown.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return std::nullopt;
    return credentials.uid;
}

} // namespace platform::local
