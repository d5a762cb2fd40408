// The web view module's teardown at exit, in an offscreen process without a graphics backend,
// now and then frees memory twice after every test has passed; this program ends without it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
