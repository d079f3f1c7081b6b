#include "platform/gtk/gtk_native.h"

namespace tavrel {

GtkNative::~GtkNative() = default;

NativeOps::MutexResult GtkNative::create_named_mutex(const std::string&) { return {}; }
void GtkNative::close_handle(uint64_t) {}
bool GtkNative::set_window_mark(NativeHandle, const std::string&, int64_t) { return false; }
int64_t GtkNative::get_window_mark(NativeHandle, const std::string&) { return 0; }
NativeHandle GtkNative::desktop_window() { return 0; }
NativeHandle GtkNative::first_child_window(NativeHandle) { return 0; }
NativeHandle GtkNative::next_window(NativeHandle) { return 0; }
bool GtkNative::is_minimised(NativeHandle) { return false; }
void GtkNative::restore_window(NativeHandle) {}

}  // namespace tavrel
