#pragma once

#include <QColor>
#include <QList>
#include <QPalette>
#include <QSize>

#include <functional>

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

// A window of fixed client size with the given title-bar buttons. The size is the design's
// where the contents fit in it; where they need more (a larger desktop font, longer texts)
// the window takes what its layout needs, and follows the contents as they change, so that
// no text is cut.
void SetFixedWindow(QWidget* window, QSize clientSize, TitleButtons buttons,
                    WindowRole role = WindowRole::Window);

// Places a window in the middle of the screen it is on (or the primary screen).
void CenterOnScreen(QWidget* window);

// Tab moves through the controls in this order.
void SetTabOrder(const QList<QWidget*>& order);

// The contrast of two colours as WCAG 2 defines it: from 1 (the same luminance) to 21 (black
// on white).
double ContrastRatio(const QColor& first, const QColor& second);

// What WCAG asks of ordinary text against its background.
inline constexpr double ReadableContrast = 4.5;

// colour itself where it is readable on background; otherwise the same hue made darker (on a
// light background) or lighter (on a dark one), only as much as it takes.
QColor ReadableOn(const QColor& colour, const QColor& background);

// Adjusts the widget's palette with adjust now, and again whenever the palette of the desktop
// or the widget's style changes, so that colours a window sets stay readable in a dark
// palette as in a light one. adjust is given the palette the widget would have without it.
void FollowPalette(QWidget* widget, std::function<void(QPalette&)> adjust);

// A design colour for a text role, made readable on the background role, in the active and
// inactive groups; the disabled group keeps the palette's own, so that a disabled control
// looks disabled.
void UseDesignColour(QPalette& palette, QPalette::ColorRole text, const QColor& design,
                     QPalette::ColorRole background);

// The named colours of the windows' designs.
namespace colours {
inline const QColor Black(0, 0, 0);
inline const QColor Navy(0, 0, 128);
inline const QColor Teal(0, 128, 128);
inline const QColor Red(255, 0, 0);
inline const QColor Silver(192, 192, 192);
} // namespace colours

} // namespace platform
