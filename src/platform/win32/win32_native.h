// The native window operations as the plain Win32 calls they stand for.
// A NativeHandle is an HWND; regions, cursors and mutexes travel as their
// handles.
#pragma once

#include "platform/platform.h"

namespace tavrel {

class Win32Native : public NativeOps {
public:
    TAVREL_NATIVE_OPS_METHODS
    void begin_window_move_drag(NativeHandle window) override;
};

}  // namespace tavrel
