#include "platform/ErrorHandler.h"

#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/WavePlayer.h"

#include <QString>

namespace platform {

QString MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (const MediaError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ErrorHandler::handle(std::exception_ptr error) noexcept {
    try {
        desktop_.showErrorBox(MessageOf(error) + QLatin1Char('.'));
    } catch (...) {
        // Showing the box failed too: there is no one left to tell, and the event loop must
        // go on.
    }
}

} // namespace platform
