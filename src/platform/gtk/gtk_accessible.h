// What screen readers and keyboard users get from the drawn controls: the
// widgets that stand for picture buttons, labels and the tab strip, each
// with an accessible of its own kind (a push button that can be pressed, a
// label or a polite live region, a page tab list with its page tabs), and
// the focus ring drawn over the focused one.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace tavrel {

struct Ctl;

// Drawing areas a screen reader knows by their kind. A picture button takes
// the keyboard focus and is pressed by its "activate" signal (Enter, Space,
// the accessible's click), which gtk_controls.cpp turns into Clicked.
GtkWidget* picture_button_area_new();
GtkWidget* label_area_new();
GtkWidget* strip_area_new();

// The record's name, hint, role and live state, given to its accessible.
// Called when the widget is made and whenever one of those may have changed.
void accessible_sync(Ctl& c);
// The strip's page tabs follow its headers, captions and selection.
void accessible_strip_sync(Ctl& c);

// A control of ours, drawn by us, that has the focus: the ring around it
// (the selected header, for the strip). Connected after the widget's own draw.
void connect_focus_ring(Ctl& c, GtkWidget* w);
// Keys a focused drawn control does not use itself go to the page-first
// keys (arrows, Tab, F6); Enter and Space are left to its activation.
void connect_control_keys(Ctl& c, GtkWidget* w);

// Under a high-contrast theme a text colour moved, toward black or white,
// as far as its background needs for a contrast of 4.5:1; any other theme
// gets the colour unchanged.
int32_t legible_colour(int32_t text, int32_t background);
bool high_contrast_theme();

}  // namespace tavrel
