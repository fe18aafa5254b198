// The main of every test program that builds widgets: one QApplication on the
// offscreen platform, a HOME of its own (the view tests start real shells,
// which must not run the user's start-up files), a runtime folder of its own
// (Qt makes one under /tmp without it) and a profile in a temporary folder,
// so that no test reads or writes the user's settings. The folders are
// removed when the program ends.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>

#include "support/TempFolder.h"
#include "support/TestProfile.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const TempFolder home("wixen-test-home");
    setenv("HOME", home.Path().c_str(), 1);
    const TempFolder runtime("wixen-test-runtime");
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    TestProfile::IsolateConfigHome();
    // "Cmd" runs the user's shell: the tests' shell is bash, whatever the
    // shell of whoever runs them (the user's-shell tests set their own).
    setenv("SHELL", "/bin/bash", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
