#include <gtest/gtest.h>

#include "app/interaction.h"
#include "tests/harness.h"

int main(int argc, char** argv) {
    keepHeap();
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this binary rather than fork it, so that a dying
    // child never shares the parent's X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Listing the tests, as ctest does to find them, needs no window.
    if (!GTEST_FLAG_GET(list_tests) && !startHarness(&argc, argv)) return 1;
    return RUN_ALL_TESTS();
}
