// The main function of every test program: GoogleTest's, with an exit code that tells a skip from
// a pass. A run in which a test failed exits with 1 whatever else happened in it; a run without a
// failure in which at least one test skipped exits with kSkippedExitCode, which CTest shows as
// "Skipped" (SKIP_RETURN_CODE, cmake/QzTestGroups.cmake); otherwise 0. A test that cannot run on
// this machine (a capability the system lacks) therefore never reads as passed, and a failure
// never hides behind a skip. Each skipped test is named on a line of its own, with its reason:
//   qz-test: skipped Suite.Test: <reason>
// which ./test gathers after the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The exit code of a run with skips and no failure (the one the autotools give a skipped test).
constexpr int kSkippedExitCode = 77;

// The reason the test gave for its skip, on one line.
std::string SkipReason(const testing::TestResult& result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (!part.skipped()) continue;
        std::string reason = part.message();
        for (char& c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        return reason.empty() ? "no reason given" : reason;
    }
    return "no reason given";
}

// Names every skipped test with its reason; how many there were.
int ReportSkips(const testing::UnitTest& unit) {
    int skipped = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (!test.should_run() || !test.result()->Skipped()) continue;
            std::printf("qz-test: skipped %s.%s: %s\n", suite.name(), test.name(), SkipReason(*test.result()).c_str());
            ++skipped;
        }
    }
    // A skip in a test suite's set-up counts its tests as skipped, and is caught above; one in a
    // global environment is the run's own.
    if (skipped == 0 && unit.ad_hoc_test_result().Skipped()) {
        std::printf("qz-test: skipped the whole run: %s\n", SkipReason(unit.ad_hoc_test_result()).c_str());
        ++skipped;
    }
    std::fflush(stdout);
    return skipped;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    return ReportSkips(*testing::UnitTest::GetInstance()) > 0 ? kSkippedExitCode : 0;
}
