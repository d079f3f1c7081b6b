// What differs where the display is a Wayland compositor. A client there
// cannot place its windows or learn where they are, so the records' window
// positions are the program's own frame of reference: a toplevel stays where
// the program put it in the records while the compositor shows it where it
// likes, and a window that follows its owner (the status strip, the
// suggestion list) is a surface of the owner, placed by the difference of
// the two records' positions.
//
// Maximising is the compositor's: a toplevel written at least as large as
// the work area is asked to maximise, one written smaller while maximised to
// come back. The compositor's maximised size tells what its panels take,
// which the work area reports from then on; the window's record gets the
// work area's rectangle, whose margins (the drawn border the program keeps
// just off the screen) lie off the surface, as on X11 they lie off screen.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace tavrel {

// The default display is a Wayland compositor's.
bool display_is_wayland();

// What the compositor's panels take of the monitor, as this client can know
// it: nothing until a maximised window has shown it. Where the panels lie
// the client cannot know either; positions being the program's own here,
// they are counted at the right and the bottom.
struct WaylandPanels {
    int right = 0, bottom = 0;
    // A maximised surface of this size on a monitor of that size.
    void learn(int monitor_width, int monitor_height, int maximised_width, int maximised_height);
};

}  // namespace tavrel
