// One tab's web browser control: the system's WebBrowser object, in-place
// active in a host window of its own, with its events turned into the
// program's events.
//
// The object is made lazily, at the first navigation or when the view takes
// over a page's new-window request, so the never-shown template control
// costs nothing. A sleeping tab's view lets it go again (sleep) and makes
// the next one the same way.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/runtime/toolkit.h"
#include "platform/types.h"

namespace tavrel {

// Where a view sends what it reports. The event carries only kind and
// arguments; the runtime fills in the sender.
using WebEventCallback = std::function<void(const Event&)>;

class Win32WebView : public EngineView {
public:
    Win32WebView(HWND host, WebEventCallback on_event);
    ~Win32WebView() override;
    Win32WebView(const Win32WebView&) = delete;
    Win32WebView& operator=(const Win32WebView&) = delete;

    // The engine view of the runtime (toolkit.h).
    TAVREL_ENGINE_VIEW_METHODS
    // Find, zoom and print: the control's own commands.
    bool open_find_dialog() override;
    void set_zoom(int32_t percent) override;
    void print_page() override;
    // Save as and view source are the control's own commands too: the
    // source shows in the control's viewer, not in a tab. The control has
    // no inspector.
    void save_page() override;
    bool show_source_apart() override;
    // The control goes, the host window stays where the tab strip put it;
    // the next navigation makes a new control there.
    bool sleep() override;
    bool keeps_awake() override;

    // The host window's client area changed.
    void resized();
    // A keyboard message for the page; true when the control used it.
    bool translate_accelerator(MSG* msg);
    bool created() const;
    // A click or key press reached the page: what follows at once is the user's doing.
    void note_input();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The links for programs the views stopped (BeforeNavigate2 to a scheme the
// control does not show), while the browser decides: what each asks, and
// the answer (allowed: the shell opens the address with its program).
Platform::PermissionAsk stopped_link(uint64_t id);
void answer_stopped_link(uint64_t id, bool allow);

// Makes the control show pages in the engine's latest document mode for
// this executable (a per-user setting keyed by the executable's name).
void set_latest_document_mode(const std::string& executable_name);

// The search page a keyword typed where an address goes is sent to.
void set_web_search_template(const std::string& search_template);

}  // namespace tavrel
