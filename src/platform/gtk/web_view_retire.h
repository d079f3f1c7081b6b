// Taking an engine view apart without cutting an engine transition short.
//
// With compositing off, the engine keeps working on a view's fullscreen
// state after the page has asked for it, and after it has said the page left
// it; a view destroyed while that work is under way is used after it is
// freed, and the whole process goes down. A closed view whose page has been
// in fullscreen therefore leaves it first, out of sight, and is destroyed
// only when its page has answered, through the web process, that it is out.
#pragma once

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

// What a view's owner knows of its engine transitions.
struct RetireState {
    bool fullscreen = false;           // the page has entered fullscreen at some time
    GtkWindow* fullscreened = nullptr; // the window the engine made fullscreen for it, until it leaves
    bool inside_signal = false;       // a handler of one of the engine's signals is running
    bool last_of_process = false;     // no other view shows a page of its web process
};

// Destroys the view and drops the caller's reference to it, now or once the
// engine has finished with it. The web process of the last view of one is
// ended first: left to end by itself as its page closes, the engine kept,
// for some of them, an IPC thread and its descriptor in this process. The view must already be out of its container
// and have no handlers of the caller's left.
void retire_engine_view(WebKitWebView* view, const RetireState& state);

}  // namespace tavrel
