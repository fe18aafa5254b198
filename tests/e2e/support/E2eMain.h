#pragma once

#include <gtest/gtest.h>

#include "support/XSession.h"

// The main of every end-to-end program. The runtime folder comes first,
// before the test's own Qt application looks for one. `Application` is
// QGuiApplication where a test reads the screen or the clipboard back from
// the X server, QCoreApplication where it only drives the program.
template <typename Application>
int RunEndToEndTests(int argc, char **argv)
{
    const XSession::PrivateRuntimeFolder runtime;
    Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
