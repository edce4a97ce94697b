#include <QApplication>

#include "support/PrivateUserFolders.h"

#include <gtest/gtest.h>

// One QApplication for the whole run: widget tests need it, and Qt allows only one. Widget
// tests never need a display, also when the test list is read at build time.
int main(int argc, char** argv) {
    // Before anything reads them: no test reaches the developer's own files.
    const PrivateUserFolders userFolders;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
