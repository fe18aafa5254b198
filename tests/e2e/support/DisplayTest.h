#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "support/XSession.h"

// A test that drives the real program on the X server: skipped where there
// is none to drive.
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = XSession::Unavailable();
        if (!why.isEmpty()) {
            GTEST_SKIP() << "no X server to drive: " << why.toStdString();
        }
    }
};
