// What opening, closing and switching tabs costs as tabs pile up. Each of
// these runs on a user's click, and the switch also on every title change of
// any tab, so none of them should grow worse than linearly with the tabs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/startup.h"
#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "page/address_bar.h"
#include "platform/headless/headless_platform.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {
namespace {

// The headless strip computes a header's left edge by adding up every header
// before it, so placing n close buttons costs n^2 there; a real toolkit
// keeps each header's allocation. This strip gives the same rectangles from
// offsets it keeps, so that the figures show the browser's own cost.
class BenchPlatform : public HeadlessPlatform {
public:
    static constexpr int32_t kHeaderHeight = 20;  // as the headless strip

    void add_tab(ControlRef strip, const std::string& caption) override {
        stale_ = true;  // before: the call can raise events that read headers
        HeadlessPlatform::add_tab(strip, caption);
    }
    void remove_tab(ControlRef strip, int32_t position) override {
        stale_ = true;  // before: the call can raise events that read headers
        HeadlessPlatform::remove_tab(strip, position);
    }
    void set_tab_caption(ControlRef strip, int32_t position, const std::string& text) override {
        stale_ = true;  // before: the call can raise events that read headers
        HeadlessPlatform::set_tab_caption(strip, position, text);
    }
    Rect tab_rect(ControlRef strip, int32_t position) override {
        Control& c = control(strip);
        if (position < 0 || position >= int32_t(c.tabs.size())) return {};
        if (stale_ || lefts_.size() != c.tabs.size() + 1) {
            lefts_.assign(1, 2);
            for (const auto& t : c.tabs) lefts_.push_back(lefts_.back() + 5 * gbk_length(t.caption) + 5);
            stale_ = false;
        }
        int32_t top = c.header_side == 1 ? c.height - kHeaderHeight : 0;
        size_t i = size_t(position);
        return {lefts_[i], top, lefts_[i + 1] - lefts_[i], kHeaderHeight};
    }

private:
    bool stale_ = true;
    std::vector<int32_t> lefts_;
};

// A started, activated browser with a number of tabs, the last one current.
struct Browser {
    BenchPlatform ui;
    Program p{ui};

    explicit Browser(int tabs) {
        boot_program(p);
        ui.set_runtime_error_hook({});
        ui.activate(p.main_window);
        p.main_window_activated = 1;
        while (p.tabs().count() < tabs) open_in_new_tab(p, "127.0.0.1/");
        ui.trace.clear();
    }
};

// Dead clones stay in the headless backend's records, and every call is
// traced: start afresh now and then so that memory stays flat.
constexpr int64_t kFreshEvery = 1000;

void BM_OpenTab(benchmark::State& state) {
    const int tabs = int(state.range(0));
    auto b = std::make_unique<Browser>(tabs);
    int64_t n = 0;
    for (auto _ : state) {
        open_tab(b->p);
        state.PauseTiming();
        close_tab(b->p, tabs);  // the one just opened
        b->ui.trace.clear();
        if (++n % kFreshEvery == 0) b = std::make_unique<Browser>(tabs);
        state.ResumeTiming();
    }
    state.SetComplexityN(tabs);
}

void BM_CloseTab(benchmark::State& state) {
    const int tabs = int(state.range(0));
    auto b = std::make_unique<Browser>(tabs);
    int64_t n = 0;
    for (auto _ : state) {
        close_tab(b->p, tabs / 2);  // a middle one; with one tab, its reload
        state.PauseTiming();
        if (b->p.tabs().count() < tabs) open_in_new_tab(b->p, "127.0.0.1/");
        b->ui.trace.clear();
        if (++n % kFreshEvery == 0) b = std::make_unique<Browser>(tabs);
        state.ResumeTiming();
    }
    state.SetComplexityN(tabs);
}

void BM_SyncToSelectedTab(benchmark::State& state) {
    const int tabs = int(state.range(0));
    Browser b(tabs);
    b.ui.set_int(b.p.main(main_form::高级选择夹_网页), Prop::SelectedTab, tabs / 2);
    int64_t n = 0;
    for (auto _ : state) {
        sync_to_selected_tab(b.p);
        if (++n % 256 == 0) {
            state.PauseTiming();
            b.ui.trace.clear();
            state.ResumeTiming();
        }
    }
    state.SetComplexityN(tabs);
}

BENCHMARK(BM_OpenTab)->Arg(1)->Arg(10)->Arg(100)->Arg(200)->Complexity();
BENCHMARK(BM_CloseTab)->Arg(1)->Arg(10)->Arg(100)->Arg(200)->Complexity();
BENCHMARK(BM_SyncToSelectedTab)->Arg(1)->Arg(10)->Arg(100)->Arg(200)->Complexity();

}  // namespace
}  // namespace tavrel::testing
