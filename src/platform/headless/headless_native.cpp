/*
 * Plays the window system for tests: the operations append their name and arguments to calls as
 * one line of text, then answer from fields a test has set or from what earlier calls stored.
 * Region, cursor and mutex handles come from one counter that starts at 1, so a handle is never 0
 * and no two kinds share a number. Marks and the minimised state live in the entries of z_order,
 * which find looks up by handle.
 */
#include "platform/headless/headless_platform.h"

namespace tavrel {

// --- native operations ------------------------------------------------------

EdgeRect HeadlessNative::taskbar_rect() {
    calls.push_back("taskbar_rect");
    return taskbar;
}

uint64_t HeadlessNative::create_round_rect_region(int32_t l, int32_t t, int32_t r, int32_t b,
                                                  int32_t ew, int32_t eh) {
    calls.push_back("create_round_rect_region " + std::to_string(l) + " " + std::to_string(t) +
                    " " + std::to_string(r) + " " + std::to_string(b) + " " + std::to_string(ew) +
                    " " + std::to_string(eh));
    return next_id_++;
}

bool HeadlessNative::set_window_region(NativeHandle window, uint64_t region, bool redraw) {
    // Recorded before the answer, so a refused call shows in calls too. The last word appears only
    // when a redraw is asked for: "set_window_region 7 3 redraw" against "set_window_region 7 3".
    calls.push_back("set_window_region " + std::to_string(window) + " " + std::to_string(region) +
                    (redraw ? " redraw" : ""));
    return !refuse_region;
}

void HeadlessNative::delete_region(uint64_t region) {
    calls.push_back("delete_region " + std::to_string(region));
}

uint64_t HeadlessNative::load_cursor(int32_t cursor_id) {
    calls.push_back("load_cursor " + std::to_string(cursor_id));
    uint64_t h = next_id_++;
    // Remembers which cursor the handle stands for, so that set_cursor can report the id instead
    // of the handle.
    cursors_[h] = cursor_id;
    return h;
}

void HeadlessNative::set_cursor(uint64_t cursor) {
    // Looking first keeps [] from adding an entry for an unknown handle; such a handle, 0
    // included, gives the id 0.
    current_cursor = cursors_.count(cursor) ? cursors_[cursor] : 0;
    calls.push_back("set_cursor " + std::to_string(current_cursor));
}

void HeadlessNative::send_nc_button_down(NativeHandle window, int32_t hit_code) {
    calls.push_back("send_nc_button_down " + std::to_string(window) + " " +
                    std::to_string(hit_code));
}

void HeadlessNative::begin_window_move_drag(NativeHandle window) {
    calls.push_back("begin_window_move_drag " + std::to_string(window));
}

void HeadlessNative::set_child_style(NativeHandle window) {
    calls.push_back("set_child_style " + std::to_string(window));
}

void HeadlessNative::set_click_through(NativeHandle window, bool through) {
    calls.push_back("set_click_through " + std::to_string(window) + (through ? " 1" : " 0"));
}

NativeOps::MutexResult HeadlessNative::create_named_mutex(const std::string& name) {
    calls.push_back("create_named_mutex " + name);
    // A handle is handed out even when mutex_exists is set, and the same name gets a new one at
    // each call.
    return {next_id_++, mutex_exists};
}

void HeadlessNative::close_handle(uint64_t handle) {
    calls.push_back("close_handle " + std::to_string(handle));
}

// The pointer leads into z_order itself and holds only until that vector changes. Null when no
// entry has the handle.
HeadlessNative::FakeWindow* HeadlessNative::find(NativeHandle h) {
    for (auto& w : z_order)
        if (w.handle == h) return &w;
    return nullptr;
}

bool HeadlessNative::set_window_mark(NativeHandle window, const std::string& name, int64_t value) {
    calls.push_back("set_window_mark " + std::to_string(window) + " " + name + " " +
                    std::to_string(value));
    // A mark for a window that is not in z_order is dropped, yet the call still reports success.
    if (auto* w = find(window)) w->marks[name] = value;
    return true;
}

int64_t HeadlessNative::get_window_mark(NativeHandle window, const std::string& name) {
    calls.push_back("get_window_mark " + std::to_string(window) + " " + name);
    auto* w = find(window);
    if (!w) return 0;
    // Looked up without [], so that reading a mark never creates it. A missing mark and one set to
    // 0 read the same.
    auto it = w->marks.find(name);
    return it == w->marks.end() ? 0 : it->second;
}

NativeHandle HeadlessNative::desktop_window() {
    calls.push_back("desktop_window");
    return 1;
}

NativeHandle HeadlessNative::first_child_window(NativeHandle parent) {
    calls.push_back("first_child_window " + std::to_string(parent));
    // The parent is recorded but not used: the top of z_order is the answer for whichever window
    // is asked about.
    return z_order.empty() ? 0 : z_order.front().handle;
}

NativeHandle HeadlessNative::next_window(NativeHandle window) {
    calls.push_back("next_window " + std::to_string(window));
    // Written as i + 1 < size because size - 1 would wrap round on an empty list. With the handles
    // 5 and 9, 5 gives 9, while 9 and an unknown handle give 0.
    for (size_t i = 0; i + 1 < z_order.size(); ++i)
        if (z_order[i].handle == window) return z_order[i + 1].handle;
    return 0;
}

bool HeadlessNative::is_minimised(NativeHandle window) {
    calls.push_back("is_minimised " + std::to_string(window));
    auto* w = find(window);
    return w && w->minimised;
}

void HeadlessNative::restore_window(NativeHandle window) {
    calls.push_back("restore_window " + std::to_string(window));
    if (auto* w = find(window)) w->minimised = false;
}

}  // namespace tavrel
