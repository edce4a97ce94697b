#pragma once

#include <QSize>

class QWidget;

namespace platform {

enum class TitleButtons {
    None,          // a title bar without any button: the window closes only from inside
    Close,         // a close box only
    MinimizeClose, // a minimise box and a close box, no maximise box
};

// A window of fixed client size with the given title-bar buttons.
void SetFixedWindow(QWidget* window, QSize clientSize, TitleButtons buttons);

// Places a window in the middle of the screen it is on (or the primary screen).
void CenterOnScreen(QWidget* window);

} // namespace platform
