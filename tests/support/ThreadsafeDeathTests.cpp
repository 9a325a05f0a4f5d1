// Linked into every test program. The program's static worker pool means every
// test process has threads, and a death test that merely forks can inherit a
// lock another thread held at that moment and hang; the threadsafe style
// re-runs the test binary instead. Set from a test environment, because the
// flag itself may not be constructed yet during static initialisation.
#include <gtest/gtest.h>

namespace {

class ThreadsafeDeathTests : public testing::Environment
{
public:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[maybe_unused]] testing::Environment* const s_environment =
    testing::AddGlobalTestEnvironment(new ThreadsafeDeathTests);

}
