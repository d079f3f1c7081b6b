// The native window operations on X11.
//
// A window's NativeHandle is its X11 window id (the toplevel's, realised),
// so marks set on it are visible to every process on the display.
// The frame-related operations live in gtk_native_frame.cpp, the
// single-instance ones (lock, marks, stacking-order walk, restore) in
// gtk_native_instance.cpp.
#pragma once

#include <map>
#include <vector>
#include <string>

#include "platform/platform.h"

namespace tavrel {

class GtkToolkit;

class GtkNative : public NativeOps {
public:
    explicit GtkNative(GtkToolkit& toolkit) : platform_(toolkit) {}
    ~GtkNative() override;

    EdgeRect taskbar_rect() override;
    uint64_t create_round_rect_region(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int32_t ew, int32_t eh) override;
    bool set_window_region(NativeHandle window, uint64_t region, bool redraw) override;
    void delete_region(uint64_t region) override;
    uint64_t load_cursor(int32_t cursor_id) override;
    void set_cursor(uint64_t cursor) override;
    void send_nc_button_down(NativeHandle window, int32_t hit_code) override;
    void begin_window_move_drag(NativeHandle window) override;
    void set_child_style(NativeHandle window) override;
    void set_click_through(NativeHandle window, bool through) override;

    MutexResult create_named_mutex(const std::string& name) override;
    void close_handle(uint64_t handle) override;
    bool set_window_mark(NativeHandle window, const std::string& name, int64_t value) override;
    int64_t get_window_mark(NativeHandle window, const std::string& name) override;
    NativeHandle desktop_window() override;
    NativeHandle first_child_window(NativeHandle parent) override;
    NativeHandle next_window(NativeHandle window) override;
    bool is_minimised(NativeHandle window) override;
    void restore_window(NativeHandle window) override;

private:
    GtkToolkit& platform_;
    // frame part
    std::map<uint64_t, void*> regions_;   // cairo_region_t*
    std::map<uint64_t, void*> cursors_;   // GdkCursor*
    uint64_t next_id_ = 1;
    // instance part
    std::map<uint64_t, int> locks_;       // handle -> open lock file descriptor
    std::vector<unsigned long> walk_;     // the stacking order of the last walk, topmost first
};

}  // namespace tavrel
