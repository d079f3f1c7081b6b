// The size handling runs on every pointer step of a border drag, so its cost
// with many tabs open bounds how smoothly the window follows the pointer.
#include <benchmark/benchmark.h>

#include "core/frame_rig.h"
#include "frame/layout.h"

namespace tavrel::testing {
namespace {

void BM_HandleMainWindowResize(benchmark::State& state) {
    FrameRig r;
    r.set_tab_count(int(state.range(0)));
    r.ui.activate(r.win());
    auto& window = r.ui.control(r.win());
    int32_t width = 847;
    int64_t n = 0;
    for (auto _ : state) {
        width = width == 847 ? 848 : 847;  // a drag step of one pixel
        window.width = width;
        handle_main_window_resize(r.p);
        // The headless backend records every call; keep that from growing without bound.
        if (++n % 256 == 0) {
            state.PauseTiming();
            r.ui.trace.clear();
            r.native().calls.clear();
            r.ui.control(r.canvas()).lines.clear();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_HandleMainWindowResize)->Arg(1)->Arg(100);

}  // namespace
}  // namespace tavrel::testing
