// The native window operations as the plain Win32 calls they stand for.
// A NativeHandle is an HWND; regions, cursors and mutexes travel as their
// handles.
#pragma once

#include "platform/platform.h"

namespace tavrel {

class Win32Native : public NativeOps {
public:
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
    MutexResult create_named_mutex(const std::string& name) override;
    void close_handle(uint64_t handle) override;
    bool set_window_mark(NativeHandle window, const std::string& name, int64_t value) override;
    int64_t get_window_mark(NativeHandle window, const std::string& name) override;
    NativeHandle desktop_window() override;
    NativeHandle first_child_window(NativeHandle parent) override;
    NativeHandle next_window(NativeHandle window) override;
    bool is_minimised(NativeHandle window) override;
    void restore_window(NativeHandle window) override;
};

}  // namespace tavrel
