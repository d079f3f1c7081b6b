// The recording toolkit under HeadlessPlatform: it keeps what it is asked to
// show in its records, queues the events a test posts, and answers with the
// fixed metrics listed in headless_platform.h. It decides nothing the
// program can see; the runtime does.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/runtime/toolkit.h"

namespace tavrel {

// One instance serves one runtime and one platform, neither of which it owns. Calls with an empty
// body have nothing to do here, because no native window or widget stands behind a record.
class HeadlessToolkit : public Toolkit {
public:
    // The platform whose fields (registry, args...) the services answer
    // from; set once the platform is built.
    HeadlessPlatform* owner = nullptr;

    // Must come before events are delivered, handles looked up or redraws asked for: those use rt_
    // without checking it.
    void attach(Runtime& runtime) override { rt_ = &runtime; }
    // Controls must be made here, since the toolkit casts them to HeadlessRecord without a check.
    std::unique_ptr<Control> make_record() override { return std::make_unique<HeadlessRecord>(); }

    void create_window(Control&, Control*, bool) override {}
    void place_controls(Control&, const std::vector<Control*>&) override {}
    void show_window(Control&) override {}
    void move_resize_window(Control&, bool, bool) override {}
    int32_t client_width(Control& window) override;
    int32_t client_height(Control& window) override;
    void set_window_opacity(Control& window, int32_t alpha) override;
    void refresh_display(Control&) override {}

    void create_control(Control& control) override;
    void place_clone(Control&, Control&) override {}
    // A changed property needs no passing on: methods that depend on one, such as tab_rect, read
    // it from the record when asked.
    void apply(Control&, Prop) override {}
    bool read_live(Control& control, Prop prop, PropValue& out) override;
    void redraw(Control&) override;
    void draw_line(Control& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void set_tooltip(Control& control, const std::string& text, bool balloon, bool centred) override;
    void detach(Control&) override {}
    void release(Control&) override {}

    // Nothing to refresh, as no strip layout is kept between calls.
    void strip_changed(Control&) override {}
    Rect tab_rect(Control& strip, int32_t position) override;
    Rect tab_view_rect(Control& strip) override;

    // The handle is made from the window and control numbers, so it can be turned back into a
    // record without a table.
    NativeHandle native_handle(Control& record) override;
    Control* control_for_handle(NativeHandle handle) override;

    void set_timer(Control&, int32_t) override {}  // timers tick when a test says so
    // Runs when loop_step finds no event waiting, together with whatever other idle work has
    // gathered by then.
    void post_idle(std::function<void()> fn) override { idle_.push_back(std::move(fn)); }
    bool loop_step(bool block) override;
    // False does not mean that the queue is empty: an open batch may have used up its count.
    bool events_pending() override;

    // Needs owner, like most services here; now_seconds and memory_state are the ones that also
    // work without it.
    int32_t screen_width() override { return owner->screen_w; }
    int32_t screen_height() override { return owner->screen_h; }
    std::string read_registry_text(RegistryRoot root, const std::string& key_path,
                                   const std::string& fallback) override;
    void write_registry_value(RegistryRoot root, const std::string& key_path, const std::string& text) override;
    std::vector<std::string> command_line_arguments() override { return owner->args; }
    std::string run_directory() override { return owner->run_dir; }
    std::string executable_name() override { return owner->exe_name; }
    bool web_data_writable() override { return owner->data_writable; }
    Platform::MemoryState memory_state() override;
    void show_notification(uint64_t id, const std::string& site) override;
    void drop_notification(uint64_t id) override;
    void count_site_data(const std::string& host) override;
    void clear_site_data(const std::string& host) override;
    void bring_forward(Control& window) override;
    bool private_browsing() override { return owner->private_mode; }
    // Reports success without starting anything. The address lands in the same log as the search
    // template, told apart by its first word.
    bool start_private_instance(const std::string& address) override {
        owner->private_calls.push_back("private " + address);
        return true;
    }
    void set_search_template(const std::string& search_template) override {
        owner->private_calls.push_back("search " + search_template);
    }
    // Setting a name again replaces its page; the result is true either way.
    bool set_own_page(const std::string& name, const std::string& html) override {
        owner->own_pages[name] = html;
        return true;
    }
    std::vector<std::string> free_sessions() override;
    std::string read_session(const std::string& id) override;
    bool hold_session(const std::string& id) override;
    void write_session(const std::string& text, bool final) override;
    // Leaves the id in session_order, where free_sessions skips it for want of a text. Removing an
    // unknown id does nothing.
    void remove_session(const std::string& id) override { owner->sessions.erase(id); }
    Platform::PermissionAsk permission_request(uint64_t id) override;
    void answer_permission(uint64_t id, bool allow) override;
    void answer_permission_query(uint64_t id, int32_t state) override;
    Platform::FavouritesFile read_site_permissions() override;
    bool write_site_permissions(const std::string& text) override;
    Platform::FavouritesFile read_favourites() override;
    bool write_favourites(const std::string& text) override;
    void show_menu(Control& below, const std::vector<Platform::MenuItem>& items) override;
    void open_user_file(int32_t purpose, const std::string& title) override;
    void save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                        const std::string& bytes) override;
    void take_download(uint64_t id) override;
    void cancel_download(uint64_t id) override;
    void retry_download(uint64_t id) override;
    void open_download(uint64_t id, bool folder) override;
    void history_visit(const std::string& address, const std::string& title) override;
    void history_title(const std::string& address, const std::string& title) override;
    std::vector<HistoryEntry> history_suggest(const std::string& text, int32_t limit) override;
    std::vector<HistoryEntry> history_list(const std::string& text, int32_t limit) override;
    void history_remove(const std::string& address) override;
    void history_remove_range(int64_t from_ms, int64_t to_ms) override;
    void clear_browsing_data(int32_t what, int32_t seconds) override;
    int32_t login_store_state() override;
    Platform::LoginOffer login_offer(uint64_t id) override;
    void answer_login_offer(uint64_t id, bool save) override;
    void list_saved_logins() override;
    std::vector<Platform::SavedLogin> saved_logins() override;
    void remove_saved_login(const Platform::SavedLogin& login) override;
    void reveal_saved_password(const Platform::SavedLogin& login) override;
    void set_spell_checking(bool on) override;
    void set_developer_tools(bool on) override;
    // The same object is returned at each call and lives as long as the toolkit.
    NativeOps& native() override { return native_; }
    void unknown_control(ControlRef ref) override;
    double now_seconds() override;

    // --- for HeadlessPlatform ------------------------------------------------------
    static std::string registry_key(RegistryRoot root, const std::string& path);
    // Only queues a copy; handlers run later, from loop_step, in the order of posting.
    void post(const Event& e) { queue_.push_back(e); }
    // process_events runs only the events queued when it was called; nested
    // calls each count their own.
    void begin_batch() { batches_.push_back(queue_.size()); }
    // Closes the innermost batch. Each call must match one begin_batch, as removing from an empty
    // list is undefined behaviour.
    void end_batch() { batches_.pop_back(); }
    // The first header shown, kept within what the headers need.
    int32_t first_header(Control& strip);
    // Creates the view's engine if it has none, and raises no event.
    void set_location(Control& view, const std::string& address, const std::string& title);

private:
    // The strip's header widths, the right end of the headers' view and the
    // first header shown (HeaderScroll kept within what the headers need).
    struct StripLayout {
        // One width for each tab in tab order, scrolled-away headers included, so a tab's position
        // is its index here.
        std::vector<int32_t> widths;
        // view_right is measured from the strip's left edge, not from the first header. first is 0
        // for an empty strip too.
        int32_t view_right = 0, first = 0;
    };
    // Takes the strip as changeable because it writes the corrected first_header back.
    StripLayout strip_layout(Control& c);

    Runtime* rt_ = nullptr;
    HeadlessNative native_;
    std::deque<Event> queue_;
    // A stack with one entry for each process_events still running; an entry says how many events
    // that call may still deliver, and the last one is the innermost.
    std::vector<size_t> batches_;
    // Swapped out whole before it runs, so work added meanwhile is kept for a later step.
    std::vector<std::function<void()>> idle_;
};

}  // namespace tavrel
