// What a restored session of many tabs costs on the UI thread: starting on
// it, the check after every event that nothing needs saving, and a save.
// None of them may grow faster than the tabs; the check and the save run
// while the user works, so with a thousand tabs they must stay within a
// frame's few milliseconds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/startup.h"
#include "base/program.h"
#include "platform/common/session_format.h"
#include "platform/headless/headless_platform.h"
#include "tabs/session.h"

namespace tavrel::testing {
namespace {

// A session as a user's would be: every tab with a title and the engine's
// history of a few pages (about 300 bytes each, as hex), the last one shown.
std::string saved_session(int tabs) {
    SessionData s;
    s.clean = 1;
    s.current = tabs;
    for (int i = 1; i <= tabs; ++i) {
        SessionTab t;
        t.address = "http://127.0.0.1:8000/pages/" + std::to_string(i) + "?from=session";
        t.title = "页面 " + std::to_string(i) + " — a page kept for later";
        t.history = std::string(5 * 600, 'a');
        s.tabs.push_back(std::move(t));
    }
    return format_session(s);
}

struct Restored {
    HeadlessPlatform ui;
    Program p{ui};

    explicit Restored(const std::string& text) {
        ui.sessions["1"] = text;
        ui.session_order.push_back("1");
        boot_program(p);
        ui.set_runtime_error_hook({});
        ui.trace.clear();
    }
};

void BM_RestoreSession(benchmark::State& state) {
    const std::string text = saved_session(int(state.range(0)));
    for (auto _ : state) {
        auto b = std::make_unique<Restored>(text);
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// After every event: nothing changed, nothing is written.
void BM_SaveUnchanged(benchmark::State& state) {
    Restored b(saved_session(int(state.range(0))));
    for (auto _ : state) save_session(b.p);
    state.SetComplexityN(state.range(0));
}

// The tab on show starts or ends a load: the whole session is written.
void BM_SaveChanged(benchmark::State& state) {
    Restored b(saved_session(int(state.range(0))));
    TabRecord& shown = b.p.tabs().at(b.p.current_tab);
    int64_t n = 0;
    for (auto _ : state) {
        shown.busy = shown.busy ? 0 : 1;
        save_session(b.p);
        if (++n % 64 == 0) {
            state.PauseTiming();
            b.ui.session_writes.clear();
            b.ui.trace.clear();
            state.ResumeTiming();
        }
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_RestoreSession)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveUnchanged)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_SaveChanged)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace tavrel::testing
