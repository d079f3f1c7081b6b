#include "frame/frame_drawing.h"

#include <array>

#include "base/forms.h"
#include "base/program.h"

namespace tavrel {

namespace {

constexpr int32_t kCornerEllipse = 5;

}  // namespace

void draw_frame(Program& p) {
    // Outermost ring first, darkest blue.
    const std::array<int32_t, 3> frame_pen_colours = {
        rgb(46, 79, 140),
        rgb(59, 101, 181),
        rgb(66, 113, 201),
    };
    const ControlRef canvas = p.main(main_form::画板_边框);
    auto w = [&] { return p.ui.get_int(canvas, Prop::Width); };
    auto h = [&] { return p.ui.get_int(canvas, Prop::Height); };

    // The bottom and right rings stop one pixel short of the canvas: the
    // window's shape leaves its last row and column out.
    for (int32_t i = 0; i < 3; ++i) {
        p.ui.set_int(canvas, Prop::PenColour, frame_pen_colours[size_t(i)]);
        p.ui.draw_line(canvas, i, i, w() - i, i);
        p.ui.draw_line(canvas, i, h() - 2 - i, w() - i, h() - 2 - i);
        p.ui.draw_line(canvas, i, i + 1, i, h() - i);
        p.ui.draw_line(canvas, w() - 2 - i, i, w() - 2 - i, h() - 1 - i);
    }
}

void apply_window_region(Program& p, ControlRef window) {
    const int32_t w = p.ui.get_int(window, Prop::Width);
    const int32_t h = p.ui.get_int(window, Prop::Height);
    NativeOps& native = p.ui.native();
    // In fullscreen the window is a plain rectangle to its last pixel: the
    // page reaches the screen's corners and edges.
    const bool full = p.fullscreen.active;
    const uint64_t region = full ? native.create_round_rect_region(0, 0, w + 1, h + 1, 0, 0)
                                 : native.create_round_rect_region(0, 0, w, h, kCornerEllipse, kCornerEllipse);
    // Once accepted the region belongs to the window; only a refused one is ours to free.
    if (!native.set_window_region(p.ui.native_handle(window), region, true))
        native.delete_region(region);
}

}  // namespace tavrel
