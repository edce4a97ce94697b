#pragma once

#include <QString>

namespace platform {
class DesktopServices;
}

// Shows text in the plain message box (no icon, the application title as caption, OK) and
// returns when the user has closed it.
void ShowNote(platform::DesktopServices& desktop, const QString& text);
