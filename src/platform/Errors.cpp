/*
 * Maps each kind of file failure to the fixed English text that an InOutError carries as its
 * message.
 */
#include "platform/Errors.h"

namespace platform {

QString InOutError::textFor(Kind kind) {
    switch (kind) {
    case Kind::FileNotFound:
        return QStringLiteral("File not found");
    case Kind::AccessDenied:
        return QStringLiteral("File access denied");
    case Kind::ReadBeyondEnd:
        return QStringLiteral("Read beyond end of file");
    case Kind::DiskFull:
        return QStringLiteral("Disk full");
    }
    // Reached only for a value outside the four enumerators.
    return QStringLiteral("I/O error");
}

} // namespace platform
