/*
 * Passes the text unchanged to the desktop services' message box.
 */
#include "util/UUtil.h"

#include "platform/DesktopServices.h"

void ShowNote(platform::DesktopServices& desktop, const QString& text) {
    desktop.showMessage(text);
}
