#include <QCoreApplication>

#include "support/PrivateUserFolders.h"

#include <gtest/gtest.h>

// The core needs no widgets and no display: a core application only, as the command line has.
int main(int argc, char** argv) {
    // Before anything reads them: no test reaches the developer's own files.
    const PrivateUserFolders userFolders;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
