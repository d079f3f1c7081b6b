#include "frame/border_drag.h"

#include <iterator>

#include "base/program.h"

namespace tavrel {

namespace {

constexpr double kTolerance = 0.0000001;

constexpr int32_t kArrow = 32512;
constexpr int32_t kSizeNwse = 32642;
constexpr int32_t kSizeNesw = 32643;
constexpr int32_t kSizeWe = 32644;
constexpr int32_t kSizeNs = 32645;

struct ZoneLook {
    int32_t cursor;
    int32_t hit_code;  // 0: no press is handed on
};

// Indexed by HitZone.
constexpr ZoneLook kZones[] = {
    {kArrow, 0},       // none
    {kSizeNwse, 13},   // top-left
    {kSizeNs, 12},     // top
    {kSizeNesw, 14},   // top-right
    {kSizeWe, 11},     // right
    {kSizeNwse, 17},   // bottom-right
    {kSizeNs, 15},     // bottom
    {kSizeNesw, 16},   // bottom-left
    {kSizeWe, 10},     // left
};

const ZoneLook& look_of(HitZone zone) {
    const auto i = static_cast<size_t>(zone);
    return i < std::size(kZones) ? kZones[i] : kZones[0];
}

// v < size - k and v > size - k, tested on the difference as the rest of
// the geometry does.
bool below(int32_t v, int32_t size, int32_t k) { return double(v) - (double(size) - k) < -kTolerance; }
bool beyond(int32_t v, int32_t size, int32_t k) { return double(v) - (double(size) - k) > kTolerance; }

}  // namespace

void on_frame_mouse_move(Program& p, int32_t x, int32_t y) {
    // The window's size, not the canvas's, read again for every test.
    auto w = [&] { return p.ui.get_int(p.main_window, Prop::Width); };
    auto h = [&] { return p.ui.get_int(p.main_window, Prop::Height); };

    // Left and top bands are seven pixels, right and bottom six.
    HitZone zone = HitZone::None;
    if (x < 7 && y < 7)
        zone = HitZone::TopLeft;
    else if (x > 6 && below(x, w(), 6) && y < 7)
        zone = HitZone::Top;
    else if (beyond(x, w(), 7) && y < 7)
        zone = HitZone::TopRight;
    else if (beyond(x, w(), 7) && y > 6 && below(y, h(), 6))
        zone = HitZone::Right;
    else if (beyond(x, w(), 7) && beyond(y, h(), 7))
        zone = HitZone::BottomRight;
    else if (x > 6 && below(x, w(), 6) && beyond(y, h(), 7))
        zone = HitZone::Bottom;
    else if (x < 7 && beyond(y, h(), 7))
        zone = HitZone::BottomLeft;
    else if (x < 7 && y > 6 && below(y, h(), 6))
        zone = HitZone::Left;
    p.hit_zone = zone;
    update_resize_cursor(p);
}

void on_frame_mouse_down(Program& p) {
    // The zone is the one of the last move; a press is not classified anew.
    update_resize_cursor(p);
    begin_border_drag(p, p.ui.native_handle(p.main_window));
}

void update_resize_cursor(Program& p) {
    NativeOps& native = p.ui.native();
    native.set_cursor(native.load_cursor(look_of(p.hit_zone).cursor));
}

void begin_border_drag(Program& p, NativeHandle main_window) {
    const int32_t code = look_of(p.hit_zone).hit_code;
    if (code != 0) p.ui.native().send_nc_button_down(main_window, code);
}

}  // namespace tavrel
