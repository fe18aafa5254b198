// The main of every test program that builds widgets: one QApplication on the
// offscreen platform, and a profile in a temporary folder so that no test
// reads or writes the user's settings.

#include <gtest/gtest.h>

#include <QApplication>

#include "support/TestProfile.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    TestProfile::IsolateConfigHome();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
