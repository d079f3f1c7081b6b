// What one tab's page may ask of the user, kept within bounds: its script
// dialogs (alert, confirm, prompt and the "leave this page?" question) drawn
// inside the tab instead of blocking the window, the closing that asks the
// page first, and its popups (one per user click or key press).
//
// A page that loops its dialogs is offered to be silenced from its third
// dialog in quick succession; a page that opens a flood of popups gets one,
// and a bar in its tab offers to allow the site's popups for this run.
//
// A page's own print() opens the print dialog only right after a click or
// key on the page; otherwise, and when it comes right after a Cancel, a card
// asks the user first, with the offer to silence the page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/types.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

namespace tavrel {

class PageGuard {
public:
    // overlay: the tab's GtkOverlay, where the dialogs and the popup bar
    // lie over the page. raise: sends one event to the browser; false when
    // the browser destroyed the view (and this guard) meanwhile.
    PageGuard(GtkWidget* overlay, std::function<bool(Event)> raise);
    ~PageGuard();
    PageGuard(const PageGuard&) = delete;
    PageGuard& operator=(const PageGuard&) = delete;

    void attach(WebKitWebView* view);
    // Before the view goes: a waiting dialog is answered, signals are let go.
    void detach();

    // A new page committed in the view: its dialogs and popups start afresh.
    void page_committed();
    // The user asks the view for another page (address box, Back, Refresh...):
    // a dialog that waits is answered the way that lets the page go on.
    void user_navigates();
    // The page's web process ended: nothing waits for it any more.
    void page_gone();
    // A click or key the user gave the page from outside the toolkit's input
    // (a script run on the user's behalf): it may open one popup.
    void note_user_input();

    // What the user last did to the page, as PageFullscreen carries it:
    // input a PageInput, click_age_ms since the last click (-1 none).
    void fullscreen_input(int32_t& input, int32_t& click_age_ms) const;

    // The engine's "create": true when the popup may open, false when it is blocked.
    bool allow_popup();

    // Opens the print dialog (false: one is up already), and what the
    // guard is told when it closes.
    void set_print_dialog(std::function<bool()> open);
    void print_closed(bool printed);

    // See Platform::try_close.
    bool try_close();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace tavrel
