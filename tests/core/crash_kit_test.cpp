#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "crashkit/crash_kit.h"
#include "platform/headless/headless_platform.h"

namespace tavrel::testing {
namespace {

// The report routine of these tests: the kept report, read back, on stderr.
void print_report(const std::string& report) { std::fputs(report.c_str(), stderr); }

// Starts a kit over a fresh cache folder, as the program does, and runs the
// fault; only ever inside a death test.
template <typename Fault>
void crash_with(const std::string& cache, Fault fault) {
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    HeadlessPlatform ui;
    CrashKit kit;
    crash_kit_startup(kit);
    CrashKitOptions options;
    options.report_routine = print_report;
    crash_kit_set_options(kit, ui, options);
    fault(ui);
}

std::string scratch(const char* name) {
    return std::string(::testing::TempDir()) + "tavrel-crash-" + name + "-" + std::to_string(::getpid());
}

// Every way into the kit ends the process with its code after the report
// was kept under the cache folder and handed to the report routine.
TEST(CrashKit, KeepsAndHandsOnTheReportAndEndsTheProcess) {
    const std::string runtime = scratch("runtime"), signal = scratch("signal"), thrown = scratch("throw");
    EXPECT_EXIT(crash_with(runtime,
                           [](HeadlessPlatform& ui) { ui.report_runtime_error("the table broke"); }),
                ::testing::ExitedWithCode(70), "Tavrel crash report\nwhat: runtime error: the table broke\npid: ");
    EXPECT_EXIT(crash_with(signal, [](HeadlessPlatform&) { std::raise(SIGABRT); }),
                ::testing::ExitedWithCode(128 + SIGABRT), "what: abort\nsignal: 6\npid: [0-9]+\nbacktrace:");
    EXPECT_EXIT(crash_with(thrown, [](HeadlessPlatform&) { std::terminate(); }),
                ::testing::ExitedWithCode(70), "what: uncaught exception\n");
    for (const std::string& dir : {runtime, signal, thrown}) std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::testing
