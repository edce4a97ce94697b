#pragma once

// Unix-domain stream sockets, with what the single-instance check needs of them and nothing
// more. Qt's own local sockets live in Qt Network, which with its dependencies (Kerberos,
// libproxy) would add nine shared libraries to every start of the program.

#include "platform/PosixFile.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <optional>

#include <sys/types.h>

namespace platform::local {

// Listens at path, non-blocking, the socket file readable and writable by this user only
// (made in a private folder beside path and renamed into place, so that no one else can
// connect in between). A file already at path is replaced. Gives an empty descriptor and sets
// error when that fails.
Descriptor Listen(const QString& path, QString& error);

// The next waiting caller of a listening socket, non-blocking; empty when none waits.
Descriptor Accept(const Descriptor& listener);

enum class ConnectResult { Connected, NoServer, Failed };

// Connects to the socket at path. NoServer: no socket there, or nobody listens on it.
ConnectResult Connect(const QString& path, Descriptor& socket);

// Sends all of bytes before the deadline; false when it cannot.
bool SendAll(const Descriptor& socket, const QByteArray& bytes, const QDeadlineTimer& deadline);

// Reads until a line ends, the other side closes, more than limit bytes came, or the deadline
// passes; gives what came.
QByteArray ReceiveLine(const Descriptor& socket, qsizetype limit, const QDeadlineTimer& deadline);

// What a non-blocking read finds now: the bytes, and whether the other side has closed.
struct Received {
    QByteArray bytes;
    bool closed = false;
};
Received ReceiveAvailable(const Descriptor& socket);

// The user id of the process at the other end of a connected socket, as the kernel recorded
// it when the connection was made; nothing when the kernel cannot tell.
std::optional<uid_t> PeerUserId(const Descriptor& socket);

} // namespace platform::local
