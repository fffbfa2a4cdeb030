#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

namespace
{
    /** Gives every case its own sandbox and puts process-wide state back after it. */
    class SandboxListener : public testing::EmptyTestEventListener
    {
        void OnTestStart (const testing::TestInfo&) override { tonvo::test::TestSandbox::beginCase(); }
        void OnTestEnd (const testing::TestInfo&) override   { tonvo::test::TestSandbox::endCase(); }
    };
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append (new SandboxListener());
    return RUN_ALL_TESTS();
}
