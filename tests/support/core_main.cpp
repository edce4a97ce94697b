#include <QCoreApplication>

#include <gtest/gtest.h>

// The core needs no widgets and no display: a core application only, as the command line has.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
