// The program's icon on every window it opens (_NET_WM_ICON on X11).
#pragma once

namespace tavrel {

// Sets the icon, from the compiled-in renders, as the default of every
// window; call once, after the toolkit has started.
void set_default_window_icon();

}  // namespace tavrel
