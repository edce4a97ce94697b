#pragma once

#include <QString>

class QCoreApplication;

namespace platform {

// Installs Qt's own Italian texts in app: the standard buttons (Sì, No, Annulla), the context
// menus of text fields and the command line parser's messages, which Qt writes in English
// unless told otherwise. The program speaks Italian whatever the user's locale, so these
// follow it. folder holds qtbase_it.qm (Qt's translations folder unless given). Gives false,
// changing nothing, when the file is not there or not readable: Qt's texts then stay English.
bool ItalianQtTexts(QCoreApplication& app, const QString& folder = QString());

} // namespace platform
