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

    TAVREL_NATIVE_OPS_METHODS
    void begin_window_move_drag(NativeHandle window) override;
    void set_click_through(NativeHandle window, bool through) override;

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
