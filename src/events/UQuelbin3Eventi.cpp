#include "events/UQuelbin3Eventi.h"

#include "platform/WindowLook.h"

TEventi::TEventi(AppState& state) : state_(state) {
    setObjectName(QStringLiteral("Eventi"));
    setWindowTitle(QStringLiteral("Gestione Eventi"));
    platform::SetFixedWindow(this, QSize(614, 336), platform::TitleButtons::Close);
}
