/*
 * Sets up the event-entry dialog as a fixed-size window whose title bar has no buttons.
 */
#include "events/UQuelbin3Input.h"

#include "platform/WindowLook.h"

TInputForm::TInputForm(AppState& state) : state_(state) {
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(QStringLiteral("InputForm"));
    platform::SetFixedWindow(this, QSize(297, 203), platform::TitleButtons::None);
}
