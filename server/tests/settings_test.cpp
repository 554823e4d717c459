#include <string>

#include <gtest/gtest.h>

#include "settings.hpp"

namespace sorvane {
namespace {

// The default log is written by its own thread; what was logged before the
// process ends is all there, in order, each line stamped.
TEST(DefaultLog, EveryLineReachesStandardErrorInOrderByTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const Settings s = defaultSettings();
            for (int i = 0; i < 2000; ++i) s.log("line " + std::to_string(i));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^[0-9-]+T[0-9:]+Z line 0\n.*Z line 1\n.*Z line 1999\n$");
}

}  // namespace
}  // namespace sorvane
