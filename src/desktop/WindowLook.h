#pragma once

#include <QColor>
#include <QList>
#include <QSize>

class QWidget;

namespace platform {

enum class TitleButtons {
    None,          // a title bar without any button: the window closes only from inside
    Close,         // a close box only
    MinimizeClose, // a minimise box and a close box, no maximise box
};

enum class WindowRole {
    Window, // a window of its own
    // A dialog of its parent window: the window manager keeps it above the parent and, where
    // it honours the hints, offers no minimise or maximise for it.
    Dialog,
};

// A window of fixed client size with the given title-bar buttons.
void SetFixedWindow(QWidget* window, QSize clientSize, TitleButtons buttons,
                    WindowRole role = WindowRole::Window);

// Places a window in the middle of the screen it is on (or the primary screen).
void CenterOnScreen(QWidget* window);

// Tab moves through the controls in this order.
void SetTabOrder(const QList<QWidget*>& order);

// The named colours of the windows' designs.
namespace colours {
inline const QColor Black(0, 0, 0);
inline const QColor Navy(0, 0, 128);
inline const QColor Teal(0, 128, 128);
inline const QColor Red(255, 0, 0);
inline const QColor Silver(192, 192, 192);
} // namespace colours

} // namespace platform
