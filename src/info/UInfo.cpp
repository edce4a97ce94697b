/*
 * Names the info dialog and fixes its size at 260 by 348, without title buttons.
 */
#include "info/UInfo.h"

#include "platform/WindowLook.h"

TinfoForm::TinfoForm(AppState& state) : state_(state) {
    setObjectName(QStringLiteral("infoForm"));
    setWindowTitle(QStringLiteral("infoForm"));
    platform::SetFixedWindow(this, QSize(260, 348), platform::TitleButtons::None);
}
