#include "platform/gtk/gtk_toolkit.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/common/address_fixup.h"
#include "platform/common/meminfo.h"
#include "platform/common/registry_store.h"
#include "platform/common/favourites_store.h"
#include "platform/common/site_permissions_format.h"
#include "platform/common/history_store.h"
#include "platform/common/session_store.h"
#include "platform/common/usage.h"
#include "platform/common/xdg_dirs.h"
#include "platform/gtk/desktop_registry.h"
#include "platform/gtk/gtk_data_dir.h"
#include "platform/gtk/gtk_end_signals.h"
#include "platform/gtk/gtk_language.h"
#include "platform/gtk/gtk_accessible.h"
#include "platform/gtk/gtk_record.h"
#include "platform/gtk/gtk_x11.h"
#include "platform/gtk/gtk_no_program.h"
#include "platform/gtk/web_downloads.h"
#include "platform/gtk/web_passwords.h"
#include "platform/gtk/web_gl_warmup.h"
#include "platform/gtk/web_view.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

// A widely used public ad-and-tracker list, published in the engine's
// content-blocker format.
constexpr const char* kDefaultFilterList = "https://easylist-downloads.adblockplus.org/easylist_min_content_blocker.json";

using Clock = std::chrono::steady_clock;

// A size or place the program wrote is matched with the window's report for
// this long; a report that never comes (the size did not really change on
// screen) must not swallow a later change by the user.
constexpr auto kPendingLifetime = std::chrono::seconds(2);
// Periods below this run at this period.
constexpr int32_t kMinTimerPeriod = 10;

// Takes a reported size or place off the list of those the program asked
// for. Returns true when the report is a change of its own (by the user or
// the window manager), which the stored value then follows.
bool take_report(std::deque<PendingGeometry>& pending, int32_t a, int32_t b, int32_t& stored_a,
                 int32_t& stored_b) {
    auto now = Clock::now();
    while (!pending.empty() && now - pending.front().when > kPendingLifetime) pending.pop_front();
    if (a == stored_a && b == stored_b) {
        pending.clear();
        return false;
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].a == a && pending[i].b == b) {
            pending.erase(pending.begin(), pending.begin() + long(i) + 1);
            return false;
        }
    }
    pending.clear();
    stored_a = a;
    stored_b = b;
    return true;
}

// --- GTK signal handlers of windows -----------------------------------------

Ctl& ctl(gpointer p) { return *static_cast<Ctl*>(p); }

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer p) {
    ctl(p).ui->on_window_configure(ctl(p));
    return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer p) {
    ctl(p).rt->report_first_activation(ctl(p));
    return FALSE;
}

gboolean on_property(GtkWidget*, GdkEventProperty* e, gpointer p) {
    // A frame published after the window's last report changes its outer size.
    if (e->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) ctl(p).ui->on_window_configure(ctl(p));
    return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer p) {
    ctl(p).rt->report_window_state(ctl(p), (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0 ? 2 : 0);
    return FALSE;
}

// Connected before the window's own key handling, which hands the key to
// the focused control or the page: a shortcut key never reaches them.
gboolean on_main_key_press(GtkWidget*, GdkEventKey* e, gpointer p) {
    const int32_t modifiers = modifier_bits(e->state);
    const int32_t key = key_code_for(e);
    const bool function_key = key >= 112 && key <= 135;
    if (!(modifiers & 5) && !function_key) return FALSE;  // typing, not a command
    return ctl(p).rt->take_shortcut(ctl(p), key, modifiers) ? TRUE : FALSE;
}

// Connected after the window's own handling: reached only when neither the
// focused control nor the page used the key. The engine answers a key the
// page did not use by sending the same event through the window again, and
// its view then passes it on unhandled, so a key the page consumed (its own
// handler, or typing into a field) never gets here.
gboolean on_main_key_unused(GtkWidget*, GdkEventKey* e, gpointer p) {
    return ctl(p).rt->take_shortcut(ctl(p), key_code_for(e), modifier_bits(e->state), Runtime::KeyStage::Unused)
               ? TRUE
               : FALSE;
}

// The mouse's back and forward buttons (X buttons 8 and 9) anywhere in the
// main window, the page included, as the key codes of those buttons.
bool take_mouse_shortcut(GdkEvent* event) {
    if (event->type != GDK_BUTTON_PRESS) return false;
    const guint button = event->button.button;
    if (button != 8 && button != 9) return false;
    GtkWidget* w = gtk_get_event_widget(event);
    if (!w) return false;
    auto* main = static_cast<Ctl*>(g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(w)), "tavrel-main-window"));
    if (!main) return false;
    return main->rt->take_shortcut(*main, button == 8 ? 5 : 6, modifier_bits(event->button.state));
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer p) {
    ctl(p).rt->report_close_command(ctl(p));
    return TRUE;  // the runtime destroys it itself, with its records
}

gboolean draw_window_base(GtkWidget* w, cairo_t* cr, gpointer p) {
    int32_t colour = ctl(p).back_colour;
    if (colour == kNoColour) return FALSE;
    cairo_set_source_rgb(cr, rgb_red(colour) / 255.0, rgb_green(colour) / 255.0,
                         rgb_blue(colour) / 255.0);
    cairo_paint(cr);
    return FALSE;
}

gboolean place_overlay_child(GtkOverlay* layer, GtkWidget* child, GdkRectangle* alloc, gpointer) {
    auto* c = static_cast<Ctl*>(g_object_get_data(G_OBJECT(child), "tavrel-ctl"));
    if (!c) return FALSE;
    // Measured first, or GTK complains; the form's size wins, except where
    // a push button's caption in the desktop's font needs more: a larger
    // font scale grows the button from its place (to the left only where
    // what holds it ends), and its text is never cut or spilled past its edge.
    GtkRequisition minimum, natural;
    gtk_widget_get_preferred_size(child, &minimum, &natural);
    // A window's own layer: where its record begins before its surface.
    const auto* window = static_cast<const Ctl*>(g_object_get_data(G_OBJECT(layer), "tavrel-window"));
    alloc->x = c->left - (window ? window->surface_shift_x : 0);
    alloc->y = c->top - (window ? window->surface_shift_y : 0);
    alloc->width = std::max(0, c->width);
    alloc->height = std::max(0, c->height);
    if (c->kind == Kind::TabControl) {
        if (Control* w = c->rt->find(c->ref.window_ref())) alloc->width += gtk_record(*w).grown_w;
    }
    if (c->kind == Kind::Button) {
        const int room_w = gtk_widget_get_allocated_width(GTK_WIDGET(layer));
        const int room_h = gtk_widget_get_allocated_height(GTK_WIDGET(layer));
        if (natural.width > alloc->width) alloc->width = natural.width;
        if (natural.height > alloc->height) {
            alloc->y -= (natural.height - alloc->height) / 2;
            alloc->height = natural.height;
        }
        if (room_w > 1) alloc->x = std::max(0, std::min(alloc->x, room_w - alloc->width));
        if (room_h > 1) alloc->y = std::max(0, std::min(alloc->y, room_h - alloc->height));
    }
    return TRUE;
}

// Ctrl with the wheel over a page, as the codes 14 (up) and 15 (down) that
// no key has. Elsewhere (the tab strip scrolls with the wheel) it is left be.
bool take_zoom_wheel(GdkEvent* event) {
    if (event->type != GDK_SCROLL || !(event->scroll.state & GDK_CONTROL_MASK)) return false;
    GtkWidget* w = gtk_get_event_widget(event);
    static const GType page_type = g_type_from_name("WebKitWebView");
    GtkWidget* page = w;
    while (page && !(page_type && g_type_is_a(G_OBJECT_TYPE(page), page_type))) page = gtk_widget_get_parent(page);
    if (!page) return false;
    auto* main = static_cast<Ctl*>(g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(page)), "tavrel-main-window"));
    if (!main) return false;
    int32_t step = 0;
    if (event->scroll.direction == GDK_SCROLL_UP) step = 1;
    else if (event->scroll.direction == GDK_SCROLL_DOWN) step = -1;
    else if (event->scroll.direction == GDK_SCROLL_SMOOTH) {
        // A touchpad sends many small turns: one step for each whole notch.
        static double turned = 0;
        turned += event->scroll.delta_y;
        if (turned <= -1) step = 1;
        else if (turned >= 1) step = -1;
        if (step) turned = 0;
        else return true;
    }
    if (!step) return false;
    main->rt->take_shortcut(*main, step > 0 ? 14 : 15, modifier_bits(event->scroll.state));
    return true;
}

void note_gdk_event(GdkEvent* event, gpointer runtime) {
    static_cast<Runtime*>(runtime)->note_change();
    if (take_mouse_shortcut(event)) return;
    if (take_zoom_wheel(event)) return;
    gtk_main_do_event(event);
}

// GTK's own handling, once the runtime that listened is gone.
void pass_gdk_event(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

void install_css() {
    static const char* const kCss =
        ".tavrel-edit { background-color: #ffffff; background-image: none; border-radius: 0;"
        "  box-shadow: none; min-height: 0; padding: 0 2px; }"
        ".tavrel-edit.tavrel-borderless { border: none; }"
        ".tavrel-compact, .tavrel-compact * { min-height: 0; }"
        ".tavrel-compact button { padding-top: 0; padding-bottom: 0; }"
        ".tavrel-button { min-height: 0; padding: 0 4px; }";
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// The program's timers act on what they read from the runtime; the runtime
// stops a timer whose tick changed nothing (set_timer with 0), which
// removes this source from inside its own tick.
gboolean on_timer(gpointer p) {
    Ctl& c = ctl(p);
    c.rt->timer_fired(c);
    // The handler may have stopped or restarted this timer (or freed it):
    // that removed this source, and the record must not be touched.
    GSource* self = g_main_current_source();
    if (!self || g_source_is_destroyed(self)) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
}

gboolean run_idle(gpointer p) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
    (*fn)();
    return G_SOURCE_REMOVE;
}

}  // namespace

GtkWidget* make_layer(GtkWidget** base) {
    GtkWidget* layer = gtk_overlay_new();
    GtkWidget* b = gtk_drawing_area_new();
    // Only a background: nothing for a screen reader to read.
    atk_object_set_role(gtk_widget_get_accessible(b), ATK_ROLE_REDUNDANT_OBJECT);
    gtk_container_add(GTK_CONTAINER(layer), b);
    gtk_widget_show(b);
    g_signal_connect(layer, "get-child-position", G_CALLBACK(place_overlay_child), nullptr);
    if (base) *base = b;
    return layer;
}

// --- saved logins and spelling ------------------------------------------------------

int32_t GtkToolkit::login_store_state() { return tavrel::login_store_state(); }

Platform::LoginOffer GtkToolkit::login_offer(uint64_t id) { return tavrel::login_offer(id); }

void GtkToolkit::answer_login_offer(uint64_t id, bool save) { tavrel::answer_login_offer(id, save); }

void GtkToolkit::list_saved_logins() { tavrel::list_saved_logins(); }

std::vector<Platform::SavedLogin> GtkToolkit::saved_logins() { return tavrel::saved_logins(); }

void GtkToolkit::remove_saved_login(const Platform::SavedLogin& login) { tavrel::remove_saved_login(login); }

void GtkToolkit::reveal_saved_password(const Platform::SavedLogin& login) { tavrel::reveal_saved_password(login); }

void GtkToolkit::set_spell_checking(bool on) {
    if (engine_) tavrel::set_spell_checking(*engine_, on);
}

// --- construction -------------------------------------------------------------

GtkToolkit::GtkToolkit(int argc, char** argv) : engine_(nullptr, destroy_web_engine), native_(*this) {
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        gchar* valid = g_utf8_make_valid(argv[i], -1);
        given.emplace_back(valid);
        g_free(valid);
    }
    // Before "--" goes: "tavrel -- --private" opens an address of that name.
    private_ = take_private_option(given);
    new_window_ = take_new_window_option(given);
    args_ = program_arguments(std::move(given));

    std::string exe;
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, size_t(n));
    else if (argc > 0 && argv[0]) exe = argv[0];
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) {
        run_dir_ = ".";
        exe_name_ = exe;
    } else {
        run_dir_ = exe.substr(0, slash);  // "" for a program in the root directory
        exe_name_ = exe.substr(slash + 1);
    }
    if (exe_name_.empty()) exe_name_ = "tavrel";

    g_set_prgname("tavrel");
    // Read before GTK starts, which takes the launcher's startup id for
    // itself: on Wayland a later start hands it to the earlier instance,
    // whose window can only come back from minimised with it.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* v = std::getenv(name);
        if (v && *v && g_utf8_validate(v, -1, nullptr)) {
            activation_token_ = v;
            break;
        }
    }
    const std::vector<std::string> languages = speak_chinese();
    prepare_web_engine_process();
    // The program's arguments are addresses: GTK reads none of them. GTK
    // picks the display itself (Wayland in a Wayland session, X11 otherwise,
    // GDK_BACKEND where the user names one).
    if (!gtk_init_check(nullptr, nullptr)) {
        finish_gl_warmup();
        throw std::runtime_error("cannot open a display (neither Wayland nor X11)");
    }
    wayland_ = display_is_wayland();
    // The token is this start's alone: the processes it starts (a private
    // window) must not present themselves with it. GTK has let go of the
    // startup id already.
    g_unsetenv("XDG_ACTIVATION_TOKEN");

    std::string config = config_dir();
    // A directory that cannot be made just means settings that do not last.
    g_mkdir_with_parents(config.c_str(), 0700);
    store_ = std::make_unique<RegistryStore>(config + "/settings");
    if (!xdg::config_home().empty()) site_permissions_ = std::make_unique<KeptFile>(site_permissions_file(config + "/permissions"));

    WebEngineSettings web;
    web.data_dir = xdg::data_home() + "/tavrel/web";
    web.cache_dir = xdg::cache_home() + "/tavrel/web";
    web.languages = languages;
    if (auto v = store_->read("HKCU\\kst\\homepage\\"); v && !v->empty()) web.home_page = *v;
    if (auto v = store_->read("HKCU\\kst\\search\\"); v && valid_search_template(*v)) web.search_template = *v;
    web.ephemeral = private_;
    web.filter_store_dir = xdg::cache_home() + "/tavrel/filters";
    web.filter_lists_dir = xdg::data_home() + "/tavrel/filters";
    // The content-blocking lists fetched in the background, separated by
    // white space; stored empty, none at all.
    const std::optional<std::string> lists = store_->read("HKCU\\kst\\filterlists\\");
    const std::string addresses = lists ? *lists : kDefaultFilterList;
    gchar** words = g_strsplit_set(addresses.c_str(), " \t\r\n", -1);
    for (gchar** w = words; *w; ++w)
        if (**w) web.filter_addresses.emplace_back(*w);
    g_strfreev(words);
    engine_.reset(make_web_engine(web).release());
    start_login_store(this);
    // The page's web process takes longer to start than everything the
    // windows need: asked for first, it starts while they are built. The
    // styles, whose first use loads the theme, come after it for that reason.
    if (!args_.empty()) start_first_page(*engine_, args_.front());
    install_css();
    // The engine has made its folder by now, if it could.
    // A private instance writes none of these: no probe, no session, no
    // history. Its favourites are the user's own, read and added to.
    if (!private_) web_data_writable_ = folder_is_writable(web.data_dir);
    const std::string data = xdg::data_home();
    if (!data.empty()) {
        g_mkdir_with_parents((data + "/tavrel").c_str(), 0700);
        if (!private_) sessions_ = std::make_unique<SessionStore>(data + "/tavrel/sessions");
        open_favourites_store(data + "/tavrel");
        if (!private_) open_history(data);
    }
}

bool GtkToolkit::start_private_instance(const std::string& address) {
    const std::string exe = (run_dir_.empty() ? std::string() : run_dir_) + "/" + exe_name_;
    std::vector<const char*> argv{exe.c_str(), kPrivateOption};
    if (!address.empty()) argv.push_back(address.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Its own process, so that its engine is one of its own: nothing it
    // keeps in memory is shared with this one's pages.
    const gboolean ok = g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_DEFAULT, nullptr,
                                      nullptr, nullptr, &error);
    if (!ok) {
        std::fprintf(stderr, "tavrel: the private window could not start: %s\n", error ? error->message : "?");
        g_clear_error(&error);
    }
    return ok;
}

void GtkToolkit::set_search_template(const std::string& search_template) {
    if (engine_) set_engine_search_template(*engine_, search_template);
}

bool GtkToolkit::set_own_page(const std::string& name, const std::string& html) {
    if (!engine_) return false;
    set_engine_own_page(*engine_, name, html);
    return true;
}

std::vector<std::string> GtkToolkit::free_sessions() {
    // A new window's start finds no session to take over: it opens the home
    // page and keeps a session of its own.
    if (new_window_) return {};
    return sessions_ ? sessions_->free_sessions() : std::vector<std::string>{};
}

std::string GtkToolkit::read_session(const std::string& id) { return sessions_ ? sessions_->read(id) : std::string(); }

bool GtkToolkit::hold_session(const std::string& id) { return sessions_ && sessions_->hold(id); }

Platform::MemoryState GtkToolkit::memory_state() {
    gchar* text = nullptr;
    gsize size = 0;
    // procfs files report no size: GLib reads them to their end.
    if (!g_file_get_contents("/proc/meminfo", &text, &size, nullptr)) return {};
    const MemoryFigures f = parse_meminfo(std::string_view(text, size));
    g_free(text);
    return {f.available_kib, f.total_kib};
}

void GtkToolkit::remove_session(const std::string& id) {
    if (sessions_) sessions_->remove(id);
}

void GtkToolkit::write_session(const std::string& text, bool final) {
    if (!sessions_) return;
    sessions_->write(text);
    if (final) sessions_->flush();
}

void GtkToolkit::attach(Runtime& runtime) {
    rt_ = &runtime;
    // Every input and window event may change what a sleeping timer would read.
    gdk_event_handler_set(note_gdk_event, rt_, nullptr);
    end_signals_ = std::make_unique<EndSignals>([this] { rt_->request_end(); });
    // Downloads belong to no tab: they are reported on the main window.
    set_download_event_sink([this](const Event& e) {
        if (Control* w = rt_->find(rt_->start_window())) rt_->raise(*w, e.kind, e.a, e.b, e.c, e.text, e.request);
    });
    set_no_program_sink([this](LaunchTarget what, bool found, const std::string& name) {
        rt_->report_no_program(int32_t(what), found, name);
    });
}

GtkToolkit::~GtkToolkit() {
    finish_gl_warmup();
    end_signals_.reset();  // a signal from here on gets the system's own action
    set_download_event_sink(nullptr);
    set_no_program_sink(nullptr);
    gdk_event_handler_set(pass_gdk_event, nullptr, nullptr);
    // The runtime released every record before: no view uses the engine.
    stop_login_store();
    engine_.reset();
}

std::string GtkToolkit::config_dir() const { return xdg::config_home() + "/tavrel"; }

// --- windows --------------------------------------------------------------------

std::unique_ptr<Control> GtkToolkit::make_record() {
    auto c = std::make_unique<Ctl>();
    c->ui = this;
    c->rt = rt_;
    return c;
}

void GtkToolkit::create_window(Control& window, Control* owner_record, bool modal) {
    Ctl& w = gtk_record(window);
    Ctl* owner = owner_record ? &gtk_record(*owner_record) : nullptr;
    // On Wayland a strip that follows its owner is a surface of the owner's:
    // a toplevel of its own would go wherever the compositor puts it.
    w.child_surface = wayland_ && owner && !w.border && !modal;
    w.owner = owner;
    GtkWidget* win = gtk_window_new(w.child_surface ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    g_object_ref(win);
    w.widget = win;
    w.handle = next_handle_++;
    handles_[w.handle] = w.ref;
    GtkWindow* gw = GTK_WINDOW(win);
    // A borderless toplevel on Wayland clears what lies outside its shape
    // (gtk_native_frame.cpp): only a surface with an alpha channel lets the
    // compositor show what is behind there, and only one GTK does not
    // declare opaque as a whole (which it does for a window with a theme
    // background; the window's own controls paint all of it anyway).
    if (wayland_ && !w.border && !w.child_surface) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
        gtk_widget_set_app_paintable(win, TRUE);
    }
    gtk_window_set_title(gw, w.caption.c_str());
    gtk_window_set_decorated(gw, w.border);
    gtk_window_set_resizable(gw, !w.border);
    if (owner) gtk_window_set_transient_for(gw, GTK_WINDOW(owner->widget));
    if (w.child_surface) {
        // GTK maps a transient popup of this kind as a subsurface, placed
        // relative to its parent and moving with it.
        gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_TOOLTIP);
    } else if (owner && !w.border) {
        // A strip that follows its owner: no taskbar entry, never takes the focus.
        gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_skip_taskbar_hint(gw, TRUE);
        gtk_window_set_skip_pager_hint(gw, TRUE);
        gtk_window_set_accept_focus(gw, FALSE);
        gtk_window_set_focus_on_map(gw, FALSE);
    }
    if (modal) gtk_window_set_modal(gw, TRUE);

    w.layer = make_layer(&w.base);
    g_object_set_data(G_OBJECT(w.layer), "tavrel-window", &w);
    gtk_container_add(GTK_CONTAINER(win), w.layer);
    gtk_widget_show(w.layer);
    g_signal_connect(w.base, "draw", G_CALLBACK(draw_window_base), &w);

    if (w.child_surface) place_child_surface(w);
    else if (!wayland_) gtk_window_move(gw, w.left, w.top);
    if (w.border) gtk_widget_set_size_request(w.layer, std::max(1, w.client_w()), std::max(1, w.client_h()));
    gtk_window_resize(gw, std::max(1, w.client_w()), std::max(1, w.client_h()));

    g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), &w);
    g_signal_connect(win, "map-event", G_CALLBACK(on_map), &w);
    gtk_widget_add_events(win, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(win, "property-notify-event", G_CALLBACK(on_property), &w);
    g_signal_connect(win, "focus-in-event", G_CALLBACK(on_map), &w);
    g_signal_connect(win, "window-state-event", G_CALLBACK(on_state), &w);
    g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), &w);
    if (w.form == FormId::Main) {
        g_signal_connect(win, "key-press-event", G_CALLBACK(on_main_key_press), &w);
        g_signal_connect_after(win, "key-press-event", G_CALLBACK(on_main_key_unused), &w);
        g_object_set_data(G_OBJECT(win), "tavrel-main-window", &w);
    }
    gtk_widget_realize(win);
}

void GtkToolkit::focus_control(Control& control) {
    Ctl& c = gtk_record(control);
    GtkWidget* w = c.inner ? c.inner : c.widget;
    if (!w) return;
    gtk_widget_grab_focus(w);
    if (GTK_IS_ENTRY(w)) gtk_editable_select_region(GTK_EDITABLE(w), 0, -1);
}

Control* GtkToolkit::focused_control() {
    Control* main = rt_ ? rt_->find(rt_->start_window()) : nullptr;
    GtkWidget* win = main ? gtk_record(*main).widget : nullptr;
    if (!win || !GTK_IS_WINDOW(win)) return nullptr;
    // The focus may lie deep inside a control's widget (the page inside its view).
    for (GtkWidget* w = gtk_window_get_focus(GTK_WINDOW(win)); w; w = gtk_widget_get_parent(w))
        if (auto* c = static_cast<Ctl*>(g_object_get_data(G_OBJECT(w), "tavrel-ctl"))) return rt_->find(c->ref);
    return nullptr;
}

void GtkToolkit::place_controls(Control& window, const std::vector<Control*>& in_form_order) {
    Ctl& w = gtk_record(window);
    // Into the layers from the last to the first, so that the first control
    // of the form lies on top.
    for (size_t i = in_form_order.size(); i-- > 0;) {
        Ctl& c = gtk_record(*in_form_order[i]);
        GtkWidget* layer = w.layer;
        if (c.holder) {
            Control* holder = rt_->find({w.ref.window, c.holder});
            if (holder && !gtk_record(*holder).pages.empty()) layer = gtk_record(*holder).pages.front();
        }
        c.layer = layer;
        if (!c.widget) continue;
        gtk_overlay_add_overlay(GTK_OVERLAY(layer), c.widget);
        // Text over whatever lies below: clicks go through to it.
        if (c.kind == Kind::TransparentLabel) gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(layer), c.widget, TRUE);
        gtk_widget_set_visible(c.widget, c.shown());
    }
}

// A dialog's push buttons take the desktop's font, which a larger font scale
// makes wider than the form allows for: the dialog is made wider (its tab
// controls with it) by what the widest caption lacks, so no caption runs
// over its neighbours or past the dialog's edge. At the usual scale every
// caption fits and nothing changes.
static void widen_for_captions(Runtime& rt, GtkToolkit& toolkit, Ctl& w) {
    constexpr int32_t kMargin = 8;  // kept clear between a button and its holder's edge
    int32_t extra = 0;
    for (Control* rec : rt.records()) {
        if (rec->is_window || rec->ref.window != w.ref.window || rec->kind != Kind::Button) continue;
        Ctl& b = gtk_record(*rec);
        if (!b.widget) continue;
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_width(b.widget, &minimum, &natural);
        int32_t left = b.left, limit = w.client_w() - kMargin;
        if (b.holder) {
            Control* h = rt.find({w.ref.window, b.holder});
            if (!h) continue;
            left += h->left;
            limit = h->left + h->width - kMargin;
        }
        extra = std::max(extra, left + std::max(natural, b.width) - limit);
    }
    if (extra <= 0) return;
    w.grown_w = extra;
    // As the system's own change of its size: the record follows, then the window.
    rt.report_window_geometry(w, w.left, w.top, w.width + extra, w.height);
    toolkit.move_resize_window(w, false, true);
}

void GtkToolkit::show_window(Control& window) {
    Ctl& w = gtk_record(window);
    if (w.border) widen_for_captions(*rt_, *this, w);
    gtk_widget_show(w.widget);
    // No control takes the focus by itself: an edit box would lose its hint.
    gtk_window_set_focus(GTK_WINDOW(w.widget), nullptr);
}

void GtkToolkit::move_resize_window(Control& window, bool moved, bool sized) {
    Ctl& w = gtk_record(window);
    if (wayland_) {
        // Nothing reports a Wayland window's place, so none is waited for.
        if (moved && w.child_surface) place_child_surface(w);
        if (moved && !w.child_surface) {
            for (Control* c : rt_->records())
                if (c->is_window && gtk_record(*c).owner == &w) place_child_surface(gtk_record(*c));
        }
        // The program writes a width and a height one after the other: the
        // compositor is asked once both are in, not for a half-way size.
        if (sized && !w.wayland_size_pending) {
            w.wayland_size_pending = true;
            schedule_wayland_size(w.ref);
        }
        return;
    }
    if (moved) {
        w.pending_places.push_back({w.left, w.top, Clock::now()});
        gtk_window_move(GTK_WINDOW(w.widget), w.left, w.top);
    }
    if (sized) {
        w.pending_sizes.push_back({w.width, w.height, Clock::now()});
        int32_t cw = std::max(1, w.client_w()), ch = std::max(1, w.client_h());
        if (w.border) gtk_widget_set_size_request(w.layer, cw, ch);
        gtk_window_resize(GTK_WINDOW(w.widget), cw, ch);
    }
}

namespace {

GdkRectangle primary_monitor_geometry() {
    GdkRectangle g{0, 0, 0, 0};
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return g;
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    if (m) gdk_monitor_get_geometry(m, &g);
    return g;
}

}  // namespace

void GtkToolkit::place_child_surface(Ctl& w) {
    if (!w.owner) return;
    const Ctl& o = *w.owner;
    gtk_window_move(GTK_WINDOW(w.widget), w.left - o.left - o.surface_shift_x, w.top - o.top - o.surface_shift_y);
}

namespace {

struct WaylandSizeCall {
    GtkToolkit* toolkit;
    ControlRef ref;
};

gboolean run_wayland_size(gpointer data) {
    auto* call = static_cast<WaylandSizeCall*>(data);
    call->toolkit->wayland_size_due(call->ref);
    delete call;
    return G_SOURCE_REMOVE;
}

}  // namespace

void GtkToolkit::schedule_wayland_size(ControlRef ref) {
    g_timeout_add(1, run_wayland_size, new WaylandSizeCall{this, ref});
}

void GtkToolkit::wayland_size_due(ControlRef ref) {
    Control* c = rt_->find(ref);
    if (!c) return;
    Ctl& w = gtk_record(*c);
    // The layout of a size written a moment ago is still running (and lets
    // waiting events run): its other half may follow. Asked again after it.
    if (w.size_event_depth > 0) {
        schedule_wayland_size(ref);
        return;
    }
    w.wayland_size_pending = false;
    size_wayland_toplevel(w);
}

void GtkToolkit::size_wayland_toplevel(Ctl& w) {
    GtkWindow* gw = GTK_WINDOW(w.widget);
    const int32_t cw = std::max(1, w.client_w()), ch = std::max(1, w.client_h());
    if (w.child_surface || w.border || w.fullscreen) {
        if (w.border) gtk_widget_set_size_request(w.layer, cw, ch);
        gtk_window_resize(gw, cw, ch);
        return;
    }
    // A borderless toplevel written over the whole work area is the
    // program's maximise: the compositor's to do. Anything smaller while it
    // is maximised brings it back, at that size.
    const GdkRectangle monitor = primary_monitor_geometry();
    const int32_t usable_w = monitor.width - wayland_panels_.right;
    const int32_t usable_h = monitor.height - wayland_panels_.bottom;
    if (monitor.width > 0 && w.width >= usable_w && w.height >= usable_h) {
        if (!w.compositor_maximised) gtk_window_maximize(gw);
        return;
    }
    if (w.compositor_maximised) {
        w.compositor_maximised = false;
        w.surface_shift_x = w.surface_shift_y = 0;
        gtk_window_unmaximize(gw);
        gtk_widget_queue_resize(w.layer);
        for (Control* c : rt_->records())
            if (c->is_window && gtk_record(*c).owner == &w) place_child_surface(gtk_record(*c));
    }
    gtk_window_resize(gw, cw, ch);
}

// A Wayland window tells only its size. Maximised, the compositor's size
// shows what its panels take; the record then gets the work area's
// rectangle as the program computes it (margins included), the margins
// lying off the surface.
void GtkToolkit::report_wayland_size(Ctl& w) {
    GdkWindow* gw = gtk_widget_get_window(w.widget);
    const int cw = gdk_window_get_width(gw), ch = gdk_window_get_height(gw);
    const bool maximised = (gdk_window_get_state(gw) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    int32_t left = w.left, top = w.top, width = cw, height = ch;
    if (maximised && !w.child_surface) {
        const GdkRectangle monitor = primary_monitor_geometry();
        if (!w.compositor_maximised) {
            // The margins the program's maximise put around the monitor.
            w.surface_shift_x = std::max(0, -w.left);
            w.surface_shift_y = std::max(0, -w.top);
            w.compositor_maximised = true;
        }
        wayland_panels_.learn(monitor.width, monitor.height, cw, ch);
        // The work area grown by the margins on both sides and the undrawn
        // last column and row, as the program's maximise computes it.
        width = cw + 2 * w.surface_shift_x + 1;
        height = ch + 2 * w.surface_shift_y + 1;
        for (Control* c : rt_->records())
            if (c->is_window && gtk_record(*c).owner == &w) place_child_surface(gtk_record(*c));
        gtk_widget_queue_resize(w.layer);
    } else if (!maximised && w.compositor_maximised) {
        // The compositor brought it back by itself (a drag, a key of its own).
        w.compositor_maximised = false;
        w.surface_shift_x = w.surface_shift_y = 0;
        gtk_widget_queue_resize(w.layer);
    }
    if (Runtime::tracing())
        std::fprintf(stderr, "tavrel: %.3f report %u:0 size %dx%d%s\n", g_get_monotonic_time() / 1e6, w.ref.window,
                     cw, ch, maximised ? " maximised" : "");
    w.reported = true;
    if (width != w.width || height != w.height) rt_->report_window_geometry(w, left, top, width, height);
}

void GtkToolkit::on_window_configure(Ctl& w) {
    GdkWindow* gw = gtk_widget_get_window(w.widget);
    if (!gw) return;
    if (wayland_) {
        report_wayland_size(w);
        return;
    }
    int cx = 0, cy = 0;
    gdk_window_get_origin(gw, &cx, &cy);
    int cw = gdk_window_get_width(gw), ch = gdk_window_get_height(gw);
    // The frame as the window manager publishes it. Measured from the
    // window's place and its frame window's geometry (two round trips), a
    // manager moving the window in between makes a frame out of nothing,
    // the client area gives way to it, and that shrunken size stays.
    int fl = 0, fr = 0, ft = 0, fb = 0;
    if (!x11_frame_extents(w.widget, fl, fr, ft, fb)) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gw, &frame);
        fl = std::max(0, cx - frame.x);
        ft = std::max(0, cy - frame.y);
        fr = std::max(0, frame.x + frame.width - (cx + cw));
        fb = std::max(0, frame.y + frame.height - (cy + ch));
    }
    bool frame_changed = fl != w.frame_l || ft != w.frame_t || fr != w.frame_r || fb != w.frame_b;
    w.frame_l = fl;
    w.frame_t = ft;
    w.frame_r = fr;
    w.frame_b = fb;
    int32_t outer_w = cw + fl + fr, outer_h = ch + ft + fb;
    int32_t outer_x = cx - fl, outer_y = cy - ft;
    // Beside the runtime's trace: what the window said, before the runtime took it.
    if (Runtime::tracing())
        std::fprintf(stderr, "tavrel: %.3f report %u:0 %d,%d %dx%d frame %d,%d,%d,%d\n", g_get_monotonic_time() / 1e6,
                     w.ref.window, outer_x, outer_y, outer_w, outer_h, fl, ft, fr, fb);
    // What the window says, as the record will read once the runtime takes it.
    int32_t left = w.left, top = w.top, width = w.width, height = w.height;
    bool moved = false, sized = false;
    if (frame_changed) {
        // The window manager's frame is known only now: the client area
        // gives way so that the outer size stays the one asked for.
        int32_t want_w = std::max(1, w.client_w()), want_h = std::max(1, w.client_h());
        if (want_w != cw || want_h != ch) {
            w.pending_sizes.push_back({w.width, w.height, Clock::now()});
            if (w.border) gtk_widget_set_size_request(w.layer, want_w, want_h);
            gtk_window_resize(GTK_WINDOW(w.widget), want_w, want_h);
        }
        w.reported_width = outer_w;
        w.reported_height = outer_h;
    }
    if (!w.reported || outer_x != w.reported_left || outer_y != w.reported_top) {
        w.reported_left = outer_x;
        w.reported_top = outer_y;
        moved = take_report(w.pending_places, outer_x, outer_y, left, top);
    }
    if (!frame_changed && (!w.reported || outer_w != w.reported_width || outer_h != w.reported_height)) {
        w.reported_width = outer_w;
        w.reported_height = outer_h;
        sized = take_report(w.pending_sizes, outer_w, outer_h, width, height);
    }
    w.reported = true;
    if (moved || sized) rt_->report_window_geometry(w, left, top, width, height);
}

int32_t GtkToolkit::client_width(Control& window) { return gtk_record(window).client_w(); }

int32_t GtkToolkit::client_height(Control& window) { return gtk_record(window).client_h(); }

void GtkToolkit::set_window_opacity(Control& window, int32_t alpha) {
    if (GtkWidget* w = gtk_record(window).widget) gtk_widget_set_opacity(w, alpha / 255.0);
}

void GtkToolkit::refresh_display(Control& window) {
    if (GtkWidget* w = gtk_record(window).widget) gtk_widget_queue_draw(w);
}

// --- controls -------------------------------------------------------------------

void GtkToolkit::create_control(Control& control) {
    Ctl& c = gtk_record(control);
    c.handle = next_handle_++;
    handles_[c.handle] = c.ref;
    if (c.kind == Kind::TabStrip) c.drawn_side = c.header_side == 1 ? 1 : 0;
    if (c.kind != Kind::WebView) {
        if (c.clone_of.control) {
            c.awaiting_widget = true;
            return;
        }
        build_control_widget(c);
        // A clone of an edit box takes its template's lock.
        if (c.kind == Kind::EditBox && c.secure_mark && c.inner) show_identity_mark(c.inner, c.secure_mark);
        return;
    }
    const ControlRef ref = c.ref;
    Runtime* rt = rt_;
    auto view = std::make_unique<GtkWebView>(*engine_, [rt, ref](const Event& e) { rt->raise_from_view(ref, e); });
    gtk_widget_show(view->widget());
    set_control_widget(c, view->widget());
    c.engine = std::move(view);
}

namespace {

void clone_container_filled(GtkContainer*, GtkWidget*, gpointer p);

// A clone's layer takes it when it is first shown or, for a web view, when
// its container first takes the engine's view (a page loading behind the
// tab on show has a window to belong to, as any shown page).
void layer_clone(Runtime& rt, Ctl& c) {
    if (!c.awaiting_layer || !c.layer) return;
    if (c.awaiting_widget) {
        c.awaiting_widget = false;
        build_control_widget(c);
        if (c.kind == Kind::EditBox && c.secure_mark && c.inner) show_identity_mark(c.inner, c.secure_mark);
    }
    if (!c.widget) return;
    c.awaiting_layer = false;
    g_signal_handlers_disconnect_by_func(c.widget, reinterpret_cast<gpointer>(clone_container_filled), &c);
    gtk_overlay_add_overlay(GTK_OVERLAY(c.layer), c.widget);
    if (c.kind == Kind::TransparentLabel) gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(c.layer), c.widget, TRUE);
    Control* templ = rt.find(c.clone_of);
    GtkWidget* t = templ ? gtk_record(*templ).widget : nullptr;
    int index = -1;
    if (t && gtk_widget_get_parent(t) == c.layer)
        gtk_container_child_get(GTK_CONTAINER(c.layer), t, "index", &index, nullptr);
    if (index >= 0) gtk_overlay_reorder_overlay(GTK_OVERLAY(c.layer), c.widget, index + 1);
    gtk_widget_set_visible(c.widget, c.shown());
}

void clone_container_filled(GtkContainer*, GtkWidget*, gpointer p) {
    Ctl& c = *static_cast<Ctl*>(p);
    layer_clone(*c.rt, c);
}

}  // namespace

void GtkToolkit::place_clone(Control& clone, Control& templ) {
    Ctl& c = gtk_record(clone);
    Ctl& t = gtk_record(templ);
    c.drawn_side = t.drawn_side;
    c.layer = t.layer;
    if (!(c.widget || c.awaiting_widget) || !c.layer || !t.widget) return;
    if (c.widget) gtk_widget_set_visible(c.widget, FALSE);
    c.awaiting_layer = true;
    if (c.visible) {
        layer_clone(*rt_, c);
    } else if (c.kind == Kind::WebView && c.widget && GTK_IS_CONTAINER(c.widget)) {
        g_signal_connect(c.widget, "add", G_CALLBACK(clone_container_filled), &c);
    }
}

namespace {

void apply_to_window(Ctl& w, Prop prop) {
    GtkWindow* gw = GTK_WINDOW(w.widget);
    switch (prop) {
        case Prop::Visible: gtk_widget_set_visible(w.widget, w.visible); break;
        case Prop::Enabled: gtk_widget_set_sensitive(w.widget, w.enabled); break;
        case Prop::Caption: gtk_window_set_title(gw, w.caption.c_str()); break;
        case Prop::WindowState:
            if (w.window_state == 2) {
                gtk_window_iconify(gw);
                // A Wayland compositor never says whether a window is
                // minimised, nor when the user brings it back: the record
                // must not keep a state the next minimise would repeat,
                // and what the guard's restore needs is kept beside it.
                if (display_is_wayland()) {
                    note_asked_to_minimise(gw);
                    w.rt->report_window_state(w, 0);
                }
            } else if (w.window_state == 0) {
                gtk_window_deiconify(gw);
            }
            break;
        case Prop::WindowClassName: x11_set_class_hint(w.widget, w.class_name); break;
        case Prop::Fullscreen:
            // The program sizes the window to the screen itself; a window
            // manager is told as well, so that its panels stay below.
            if (w.fullscreen) gtk_window_fullscreen(gw);
            else gtk_window_unfullscreen(gw);
            break;
        default: break;
    }
}

}  // namespace

void GtkToolkit::apply(Control& control, Prop prop) {
    Ctl& c = gtk_record(control);
    if (c.is_window) {
        apply_to_window(c, prop);
        return;
    }
    switch (prop) {
        case Prop::Left: case Prop::Top: case Prop::Width: case Prop::Height:
            if (c.kind == Kind::Canvas) canvas_resize(c);
            if (c.widget) gtk_widget_queue_resize(c.widget);
            break;
        case Prop::Visible:
            if (!c.visible) c.hover = c.pressed = false;
            if (c.visible && c.awaiting_layer) layer_clone(*rt_, c);
            if (c.widget) gtk_widget_set_visible(c.widget, c.shown());
            break;
        case Prop::Enabled:
            if (!c.enabled) c.pressed = false;
            if (c.inner) {
                gtk_widget_set_sensitive(c.inner, c.enabled);
                gtk_widget_queue_draw(c.inner);
            }
            break;
        case Prop::Caption: apply_caption(c); break;
        case Prop::Text:
            if (c.kind == Kind::EditBox && c.inner) gtk_entry_set_text(GTK_ENTRY(c.inner), c.text.c_str());
            break;
        case Prop::TextColour:
            if (c.kind == Kind::EditBox) apply_edit_colours(c);
            else if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::SelectedItem:
            if (c.kind == Kind::ComboBox && c.inner) {
                int32_t index = c.selected_item;
                if (index < -1 || index >= int32_t(c.items.size())) index = -1;
                // Only a choice of the user raises ListItemSelected.
                c.setting_selection = true;
                gtk_combo_box_set_active(GTK_COMBO_BOX(c.inner), index);
                c.setting_selection = false;
            }
            break;
        case Prop::HeaderSide:
            if (c.header_side == 0 || c.header_side == 1) c.drawn_side = c.header_side;
            if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::SelectedTab:
            if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::HeaderScroll:
            if (c.kind == Kind::TabStrip) strip_scrolled(c);
            break;
        case Prop::HeaderReserve:
            if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::SecureMark:
            if (c.kind == Kind::EditBox && c.inner) show_identity_mark(c.inner, c.secure_mark);
            break;
        case Prop::ReaderMark:
            if (c.kind == Kind::EditBox && c.inner) show_reader_mark(c.inner, c.reader_mark);
            break;
        case Prop::Picture:
            if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::AccessibleName:
        case Prop::AccessibleHint:
            accessible_sync(c);
            break;
        default:
            break;
    }
}

bool GtkToolkit::read_live(Control& control, Prop prop, PropValue& out) {
    Ctl& c = gtk_record(control);
    if (c.is_window) return false;
    if (c.kind == Kind::TabStrip) {
        switch (prop) {
            case Prop::HeaderScroll: out = strip_first_header(c); return true;
            case Prop::HeaderHeight: out = strip_header_height(c); return true;
            case Prop::PageWidth: out = std::max(0, c.width - 4); return true;
            case Prop::PageHeight: out = std::max(0, c.height - strip_header_height(c) - 4); return true;
            default: return false;
        }
    }
    switch (prop) {
        case Prop::Text:
            if (c.kind != Kind::EditBox || !c.inner) return false;
            out = std::string(gtk_entry_get_text(GTK_ENTRY(c.inner)));
            return true;
        case Prop::SelectedItem:
            if (c.kind != Kind::ComboBox || !c.inner) return false;
            out = int32_t(gtk_combo_box_get_active(GTK_COMBO_BOX(c.inner)));
            return true;
        default: return false;
    }
}

void GtkToolkit::redraw(Control& control) {
    Ctl& c = gtk_record(control);
    if (!c.widget) return;
    // Nothing to do for a control that is not on screen, nor for a label
    // whose last paint already shows its caption in its colour: GTK paints
    // it again by itself whenever anything around it is repainted.
    if (!gtk_widget_is_drawable(c.widget)) return;
    const bool label = c.kind == Kind::Label || c.kind == Kind::TransparentLabel;
    if (label && c.painted && c.painted_caption == c.caption && c.painted_colour == c.text_colour) return;
    rt_->note_change();
    gtk_widget_queue_draw(c.widget);
}

void GtkToolkit::draw_line(Control& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (canvas.kind == Kind::Canvas) canvas_draw_line(gtk_record(canvas), x1, y1, x2, y2);
}

void GtkToolkit::set_tooltip(Control& control, const std::string& text, bool, bool) {
    GtkWidget* w = gtk_record(control).widget;
    if (!w) return;
    std::string shown = unix_newlines(text);
    gtk_widget_set_tooltip_text(w, shown.empty() ? nullptr : shown.c_str());
}

void GtkToolkit::detach(Control& record) {
    Ctl& c = gtk_record(record);
    if (c.handle) handles_.erase(c.handle);
    if (c.timer_source) g_source_remove(c.timer_source);
    c.timer_source = 0;
    if (c.accessible_sync_source) g_source_remove(c.accessible_sync_source);
    c.accessible_sync_source = 0;
    if (!c.widget) return;
    if (c.is_window) {
        gtk_widget_hide(c.widget);
    } else if (GtkWidget* parent = gtk_widget_get_parent(c.widget)) {
        // Out of its layer now; our reference keeps it until the record goes.
        gtk_container_remove(GTK_CONTAINER(parent), c.widget);
    }
}

void GtkToolkit::release(Control& record) {
    Ctl& c = gtk_record(record);
    if (c.timer_source) g_source_remove(c.timer_source);
    c.timer_source = 0;
    if (c.accessible_sync_source) g_source_remove(c.accessible_sync_source);
    c.accessible_sync_source = 0;
    if (c.surface) cairo_surface_destroy(c.surface);
    c.surface = nullptr;
    if (c.css) g_object_unref(c.css);
    c.css = nullptr;
    if (c.base) g_signal_handlers_disconnect_by_data(c.base, &c);
    if (c.inner) g_signal_handlers_disconnect_by_data(c.inner, &c);
    if (c.widget) g_signal_handlers_disconnect_by_data(c.widget, &c);
    c.engine.reset();  // a web view takes its own widget apart
    if (c.widget) {
        gtk_widget_destroy(c.widget);
        g_object_unref(c.widget);
    }
    c.widget = c.inner = nullptr;
}

// --- tab strip ------------------------------------------------------------------

namespace {

gboolean run_accessible_strip_sync(gpointer p) {
    Ctl& c = *static_cast<Ctl*>(p);
    c.accessible_sync_source = 0;
    accessible_strip_sync(c);
    return G_SOURCE_REMOVE;
}

}  // namespace

void GtkToolkit::strip_changed(Control& strip) {
    if (strip.kind != Kind::TabStrip) return;
    Ctl& c = gtk_record(strip);
    strip_headers_changed(c);
    // The accessible headers follow once per turn of the loop, ahead of
    // anything else it runs (a reader's question among it): a session of
    // a thousand tabs changes the strip thousands of times in one turn.
    if (!c.accessible_sync_source)
        c.accessible_sync_source = g_idle_add_full(G_PRIORITY_HIGH, run_accessible_strip_sync, &c, nullptr);
}

Rect GtkToolkit::tab_rect(Control& strip, int32_t position) {
    return strip.kind == Kind::TabStrip ? strip_tab_rect(gtk_record(strip), position) : Rect{};
}

Rect GtkToolkit::tab_view_rect(Control& strip) {
    return strip.kind == Kind::TabStrip ? strip_view_rect(gtk_record(strip)) : Rect{};
}

Ctl* GtkToolkit::strip_under(const Ctl& c, double x, double y) {
    const double wx = c.left + x, wy = c.top + y;
    for (Control* record : rt_->records()) {
        Ctl& s = gtk_record(*record);
        if (s.ref.window != c.ref.window || s.kind != Kind::TabStrip || !s.visible || s.is_window) continue;
        const Rect row = strip_view_rect(s);
        if (wx >= s.left && wx < s.left + s.width && wy >= s.top + row.top && wy < s.top + row.top + row.height)
            return &s;
    }
    return nullptr;
}

// --- handles --------------------------------------------------------------------

// A window's handle is its X11 id where there is one, so that other
// processes on the display see its marks; elsewhere (Wayland) it is a handle
// of ours, like a control's.
NativeHandle GtkToolkit::native_handle(Control& record) {
    Ctl& c = gtk_record(record);
    if (!c.is_window) return c.handle;
    if (const unsigned long id = x11_window_id(c.widget)) return NativeHandle(id);
    return c.handle;
}

Control* GtkToolkit::control_for_handle(NativeHandle handle) {
    if (handle <= 0) return nullptr;
    if (handle >= kControlHandleBase) {
        auto it = handles_.find(handle);
        return it == handles_.end() ? nullptr : rt_->find(it->second);
    }
    for (Control* c : rt_->records())
        if (c->is_window && native_handle(*c) == handle) return c;
    return nullptr;
}

GtkWidget* GtkToolkit::widget_for_handle(NativeHandle handle) {
    Control* c = control_for_handle(handle);
    return c ? gtk_record(*c).widget : nullptr;
}

GtkWidget* GtkToolkit::toplevel_for_handle(NativeHandle handle) {
    Control* c = control_for_handle(handle);
    Control* w = c ? rt_->window_of(*c) : nullptr;
    return w ? gtk_record(*w).widget : nullptr;
}

// --- time and the loop ------------------------------------------------------------

void GtkToolkit::set_timer(Control& timer, int32_t period) {
    Ctl& c = gtk_record(timer);
    if (c.timer_source) g_source_remove(c.timer_source);
    c.timer_source = 0;
    if (period > 0) c.timer_source = g_timeout_add(guint(std::max(period, kMinTimerPeriod)), on_timer, &c);
}

void GtkToolkit::post_idle(std::function<void()> fn) {
    g_idle_add(run_idle, new std::function<void()>(std::move(fn)));
}

bool GtkToolkit::loop_step(bool block) {
    gtk_main_iteration_do(block ? TRUE : FALSE);
    return true;
}

bool GtkToolkit::events_pending() { return gtk_events_pending(); }

std::vector<std::string> GtkToolkit::command_line_arguments() { return args_; }
std::string GtkToolkit::run_directory() { return run_dir_; }
std::string GtkToolkit::executable_name() { return exe_name_; }
NativeOps& GtkToolkit::native() { return native_; }

double GtkToolkit::now_seconds() { return g_get_monotonic_time() / 1e6; }

// --- downloads ---------------------------------------------------------------------

void GtkToolkit::take_download(uint64_t id) { take_engine_download(id); }
void GtkToolkit::cancel_download(uint64_t id) { cancel_engine_download(id); }
void GtkToolkit::retry_download(uint64_t id) { retry_engine_download(id); }
void GtkToolkit::open_download(uint64_t id, bool folder) { open_engine_download(id, folder); }

// --- services -------------------------------------------------------------------

int32_t GtkToolkit::screen_width() { return primary_monitor_geometry().width; }
int32_t GtkToolkit::screen_height() { return primary_monitor_geometry().height; }

std::string GtkToolkit::read_registry_text(RegistryRoot root, const std::string& key_path,
                                           const std::string& fallback) {
    if (root == RegistryRoot::ClassesRoot) return desktop_registry_read(key_path, fallback);
    auto v = store_->read("HKCU\\" + key_path);
    return v ? *v : fallback;
}

void GtkToolkit::write_registry_value(RegistryRoot root, const std::string& key_path,
                                      const std::string& text) {
    if (root == RegistryRoot::ClassesRoot) {
        desktop_registry_write(key_path, text);
        return;
    }
    // The directory may have gone since start-up; a failed write keeps the old value.
    g_mkdir_with_parents(config_dir().c_str(), 0700);
    store_->write("HKCU\\" + key_path, text);
}

}  // namespace tavrel
