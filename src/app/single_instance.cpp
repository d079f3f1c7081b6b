#include "app/single_instance.h"

#include "base/program.h"
#include "base/text.h"

namespace tavrel {

std::string get_start_address(Program& p) {
    // The class name is set on every start, guard or no guard.
    p.ui.set_text(p.main_window, Prop::WindowClassName, instance_guard_name);

    const std::vector<std::string> args = p.ui.command_line_arguments();
    if (args.empty()) return {};
    // A private instance is a window apart: it neither marks itself for a
    // later start nor brings back a normal one.
    if (p.ui.private_browsing()) return args.front();

    check_single_instance(p, instance_guard_name, p.ui.native_handle(p.main_window));
    return args.front();
}

void check_single_instance(Program& p, const std::string& name, NativeHandle main_window) {
    const std::string guard = trim_spaces(name);
    NativeOps& native = p.ui.native();

    const NativeOps::MutexResult mutex = native.create_named_mutex(guard);
    if (!mutex.already_exists) {
        // First instance (or the lock could not be made at all): mark our
        // window and keep the lock until the process ends.
        native.set_window_mark(main_window, guard, 1);
        return;
    }

    // Only the topmost marked window is looked at, and it is never brought
    // forward: the user gets it back where it was, behind this new window.
    NativeHandle w = native.first_child_window(native.desktop_window());
    while (static_cast<int32_t>(w) > 0) {
        if (native.get_window_mark(w, guard) == 1) {
            if (native.is_minimised(w)) native.restore_window(w);
            break;
        }
        w = native.next_window(w);
    }
    native.close_handle(mutex.handle);
}

}  // namespace tavrel
