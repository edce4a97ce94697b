#include "murphy/UQuelbin3Murphy.h"

#include "platform/WindowLook.h"

TMurphyForm::TMurphyForm(AppState& state) : state_(state) {
    setObjectName(QStringLiteral("MurphyForm"));
    setWindowTitle(QStringLiteral("Murphy"));
    platform::SetFixedWindow(this, QSize(427, 399), platform::TitleButtons::Close);
}
