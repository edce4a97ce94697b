#pragma once

class QWidget;

namespace platform {

// Gives every widget of a window the name a screen reader should speak: its caption (Qt's
// own choice), else its hint, else the caption of its buddy label (Qt's own choice), else its
// object name. The hint also becomes the accessible description.
void ApplyAccessibleNames(QWidget* window);

} // namespace platform
