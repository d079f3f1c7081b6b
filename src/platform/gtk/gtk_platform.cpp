#include "platform/gtk/gtk_platform.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/text.h"
#include "platform/common/registry_store.h"
#include "platform/common/trace_names.h"
#include "platform/common/xdg_dirs.h"
#include "platform/gtk/desktop_registry.h"
#include "platform/gtk/gtk_data_dir.h"
#include "platform/gtk/gtk_end_signals.h"
#include "platform/gtk/gtk_runtime.h"
#include "platform/gtk/gtk_x11.h"
#include "platform/gtk/web_downloads.h"
#include "platform/gtk/web_view.h"

namespace tavrel {

namespace {

using Clock = std::chrono::steady_clock;

// Nested process_events calls deeper than this return at once: each level
// runs arbitrary handlers, and a handler that calls process_events from an
// event that process_events itself dispatched would otherwise recurse
// without bound.
constexpr int kMaxProcessNesting = 4;
// One process_events call never runs longer than this, nor more events:
// timers and the web engine keep the queue busy, and the caller is waiting
// in the middle of its own work.
constexpr auto kProcessTimeBudget = std::chrono::milliseconds(200);
constexpr int kProcessEventBudget = 1000;
// A size or place the program wrote is matched with the window's report for
// this long; a report that never comes (the size did not really change on
// screen) must not swallow a later change by the user.
constexpr auto kPendingLifetime = std::chrono::seconds(2);
// Periods below this run at this period.
constexpr int32_t kMinTimerPeriod = 10;

uint64_t key_of(ControlRef r) { return (uint64_t(r.window) << 32) | r.control; }

// TAVREL_TRACE=1 in the environment prints every event and property write
// on stderr: what the core was told and what it did, for debugging a run.
bool tracing() {
    static const bool on = [] {
        const char* v = std::getenv("TAVREL_TRACE");
        return v && v[0] && v[0] != '0';
    }();
    return on;
}

int32_t as_int(const PropValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    return to_int32(text_to_number(std::get<std::string>(v)));
}

std::string as_text(const PropValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::to_string(std::get<int32_t>(v));
}

bool is_text_prop(Prop p) {
    switch (p) {
        case Prop::Tag: case Prop::Caption: case Prop::Text: case Prop::WindowClassName:
        case Prop::LocationAddress: case Prop::LocationTitle:
            return true;
        default:
            return false;
    }
}

PropValue empty_value(Prop p) { return is_text_prop(p) ? PropValue{std::string()} : PropValue{0}; }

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
    ctl(p).ui->on_window_mapped_or_focused(ctl(p));
    return FALSE;
}

gboolean on_property(GtkWidget*, GdkEventProperty* e, gpointer p) {
    // A frame published after the window's last report changes its outer size.
    if (e->atom == gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) ctl(p).ui->on_window_configure(ctl(p));
    return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer p) {
    ctl(p).ui->on_window_state(ctl(p), (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    return FALSE;
}

// Connected before the window's own key handling, which hands the key to
// the focused control or the page: a shortcut key never reaches them.
gboolean on_main_key_press(GtkWidget*, GdkEventKey* e, gpointer p) {
    const int32_t modifiers = modifier_bits(e->state);
    const int32_t key = key_code_for(e);
    const bool function_key = key >= 112 && key <= 135;
    if (!(modifiers & 5) && !function_key) return FALSE;  // typing, not a command
    return ctl(p).ui->on_main_window_key(ctl(p), key, modifiers) ? TRUE : FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer p) {
    ctl(p).ui->on_window_delete(ctl(p));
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

gboolean place_overlay_child(GtkOverlay*, GtkWidget* child, GdkRectangle* alloc, gpointer) {
    auto* c = static_cast<Ctl*>(g_object_get_data(G_OBJECT(child), "tavrel-ctl"));
    if (!c) return FALSE;
    // Measured first, or GTK complains; the form's size wins regardless.
    GtkRequisition minimum;
    gtk_widget_get_preferred_size(child, &minimum, nullptr);
    alloc->x = c->left;
    alloc->y = c->top;
    alloc->width = std::max(0, c->width);
    alloc->height = std::max(0, c->height);
    return TRUE;
}

void note_gdk_event(GdkEvent* event, gpointer self) {
    static_cast<GtkPlatform*>(self)->note_change();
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

}  // namespace

GtkWidget* make_layer(GtkWidget** base) {
    GtkWidget* layer = gtk_overlay_new();
    GtkWidget* b = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(layer), b);
    gtk_widget_show(b);
    g_signal_connect(layer, "get-child-position", G_CALLBACK(place_overlay_child), nullptr);
    if (base) *base = b;
    return layer;
}

// --- construction -------------------------------------------------------------

GtkPlatform::GtkPlatform(int argc, char** argv) : engine_(nullptr, destroy_web_engine), native_(*this) {
    for (int i = 1; i < argc; ++i) {
        gchar* valid = g_utf8_make_valid(argv[i], -1);
        args_.emplace_back(valid);
        g_free(valid);
    }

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
    prepare_web_engine_process();
    // The program's arguments are addresses: GTK reads none of them.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the X display");
    // Every input and window event may change what a sleeping timer would read.
    gdk_event_handler_set(note_gdk_event, this, nullptr);
    install_css();

    std::string config = config_dir();
    // A directory that cannot be made just means settings that do not last.
    g_mkdir_with_parents(config.c_str(), 0700);
    store_ = std::make_unique<RegistryStore>(config + "/settings");

    WebEngineSettings web;
    web.data_dir = xdg::data_home() + "/tavrel/web";
    web.cache_dir = xdg::cache_home() + "/tavrel/web";
    if (auto v = store_->read("HKCU\\kst\\homepage\\"); v && !v->empty()) web.home_page = *v;
    if (auto v = store_->read("HKCU\\kst\\search\\"); v && !v->empty()) web.search_template = *v;
    engine_.reset(make_web_engine(web).release());
    // The engine has made its folder by now, if it could.
    web_data_writable_ = folder_is_writable(web.data_dir);
    end_signals_ = std::make_unique<EndSignals>([this] { request_end(); });
    // Downloads belong to no tab: they are reported on the main window.
    set_download_event_sink([this](const Event& ev) {
        Ctl* w = start_window_.window ? find(start_window_) : nullptr;
        if (!w) return;
        note_change();
        Event e = ev;
        e.form = w->form;
        e.sender = w->ref;
        e.handler = 0;
        deliver(e);
    });
}

GtkPlatform::~GtkPlatform() {
    end_signals_.reset();  // a signal from here on gets the system's own action
    gdk_event_handler_set(pass_gdk_event, nullptr, nullptr);
    // The program that received the events is gone by now.
    sink_ = nullptr;
    exit_routine_ = nullptr;
    error_hook_ = nullptr;
    std::vector<ControlRef> windows;
    for (auto& [k, c] : ctls_)
        if (c->is_window) windows.push_back(c->ref);
    for (ControlRef w : windows)
        if (Ctl* c = find(w)) destroy_window(*c);
    if (flush_source_) g_source_remove(flush_source_);
    flush_source_ = 0;
    deliver_depth_ = process_depth_ = 0;
    flush_retired();
    engine_.reset();
}

std::string GtkPlatform::config_dir() const { return xdg::config_home() + "/tavrel"; }

// --- records --------------------------------------------------------------------

Ctl* GtkPlatform::find(ControlRef ref) {
    auto it = ctls_.find(key_of(ref));
    return it == ctls_.end() ? nullptr : it->second.get();
}

Ctl* GtkPlatform::window_of(const Ctl& c) { return find(c.ref.window_ref()); }

Ctl& GtkPlatform::add_record(std::unique_ptr<Ctl> c) {
    Ctl& r = *c;
    if (!r.is_window) {
        r.handle = next_handle_++;
        handles_[r.handle] = r.ref;
    }
    ctls_[key_of(r.ref)] = std::move(c);
    return r;
}

void GtkPlatform::retire(Ctl& c) {
    auto it = ctls_.find(key_of(c.ref));
    if (it == ctls_.end()) return;
    std::unique_ptr<Ctl> rec = std::move(it->second);
    ctls_.erase(it);
    if (rec->handle) handles_.erase(rec->handle);
    if (rec->timer_source) g_source_remove(rec->timer_source);
    rec->timer_source = 0;
    if (rec->widget) {
        if (rec->is_window) {
            gtk_widget_hide(rec->widget);
        } else if (GtkWidget* parent = gtk_widget_get_parent(rec->widget)) {
            // Out of its layer now; our reference keeps it until the record goes.
            gtk_container_remove(GTK_CONTAINER(parent), rec->widget);
        }
    }
    retired_.push_back(std::move(rec));
    if (deliver_depth_ == 0 && process_depth_ == 0 && !flush_source_)
        flush_source_ = g_idle_add(flush_retired_idle, this);
}

int GtkPlatform::flush_retired_idle(void* self) {
    auto* ui = static_cast<GtkPlatform*>(self);
    ui->flush_source_ = 0;
    ui->flush_retired();
    return G_SOURCE_REMOVE;
}

void GtkPlatform::flush_retired() {
    // A handler further up the stack may still use a record.
    if (deliver_depth_ > 0 || process_depth_ > 0) return;
    auto list = std::move(retired_);
    retired_.clear();
    auto free_record = [](Ctl& c) {
        if (c.surface) cairo_surface_destroy(c.surface);
        c.surface = nullptr;
        if (c.css) g_object_unref(c.css);
        c.css = nullptr;
        if (c.base) g_signal_handlers_disconnect_by_data(c.base, &c);
        if (c.inner) g_signal_handlers_disconnect_by_data(c.inner, &c);
        if (c.widget) g_signal_handlers_disconnect_by_data(c.widget, &c);
        c.web.reset();  // takes its own widget apart
        if (c.widget) {
            gtk_widget_destroy(c.widget);
            g_object_unref(c.widget);
        }
        c.widget = c.inner = nullptr;
    };
    // Controls before their windows: a web view takes its own widget apart.
    for (auto& c : list)
        if (!c->is_window) free_record(*c);
    for (auto& c : list)
        if (c->is_window) free_record(*c);
}

// --- events ---------------------------------------------------------------------

void GtkPlatform::set_event_sink(EventSink sink) { sink_ = std::move(sink); }

ControlRef GtkPlatform::event_sender() { return senders_.empty() ? ControlRef{} : senders_.back(); }

void GtkPlatform::raise(Ctl& c, EventKind kind, int32_t a, int32_t b, int32_t cc) {
    Event e;
    e.kind = kind;
    e.form = c.form;
    e.sender = c.ref;
    e.handler = c.handler;
    e.a = a;
    e.b = b;
    e.c = cc;
    deliver(e);
}

void GtkPlatform::deliver(const Event& e) {
    // A timer's tick is no news by itself; whatever its handler changes is.
    if (e.kind != EventKind::TimerTick) note_change();
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f event %s form %u handler %u sender %u:%u a=%d b=%d c=%d %s\n",
                     g_get_monotonic_time() / 1e6, event_kind_name(e.kind),
                     unsigned(e.form), e.handler, e.sender.window, e.sender.control, e.a, e.b, e.c, e.text.c_str());
    if (!sink_) return;
    EventSink sink = sink_;  // the handler may replace the sink
    senders_.push_back(e.sender);
    ++deliver_depth_;
    try {
        sink(e);
    } catch (const std::exception& ex) {
        report_runtime_error(ex.what());
    } catch (...) {
        report_runtime_error("unknown exception in an event handler");
    }
    --deliver_depth_;
    senders_.pop_back();
    if (deliver_depth_ == 0 && process_depth_ == 0 && !retired_.empty() && !flush_source_)
        flush_source_ = g_idle_add(flush_retired_idle, this);
}

// --- windows --------------------------------------------------------------------

ControlRef GtkPlatform::load_window(const FormSpec& form, ControlRef parent, bool modal) {
    note_change();
    auto rec = std::make_unique<Ctl>();
    Ctl& w = *rec;
    w.ref = {next_window_++, 0};
    w.form = form.id;
    w.is_window = true;
    w.name = form.name;
    w.ui = this;
    w.left = form.left;
    w.top = form.top;
    w.width = form.width;
    w.height = form.height;
    w.visible = form.visible;
    w.caption = form.caption ? form.caption : "";
    w.back_colour = form.back_colour;
    w.border = form.border;
    Ctl* owner = parent.window ? find(parent.window_ref()) : nullptr;
    if (owner) w.parent = owner->ref;

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref(win);
    w.widget = win;
    GtkWindow* gw = GTK_WINDOW(win);
    gtk_window_set_title(gw, w.caption.c_str());
    gtk_window_set_decorated(gw, form.border);
    gtk_window_set_resizable(gw, !form.border);
    if (owner) gtk_window_set_transient_for(gw, GTK_WINDOW(owner->widget));
    if (owner && !form.border) {
        // A strip that follows its owner: no taskbar entry, never takes the focus.
        gtk_window_set_type_hint(gw, GDK_WINDOW_TYPE_HINT_UTILITY);
        gtk_window_set_skip_taskbar_hint(gw, TRUE);
        gtk_window_set_skip_pager_hint(gw, TRUE);
        gtk_window_set_accept_focus(gw, FALSE);
        gtk_window_set_focus_on_map(gw, FALSE);
    }
    if (modal) gtk_window_set_modal(gw, TRUE);

    w.layer = make_layer(&w.base);
    gtk_container_add(GTK_CONTAINER(win), w.layer);
    gtk_widget_show(w.layer);
    g_signal_connect(w.base, "draw", G_CALLBACK(draw_window_base), &w);

    gtk_window_move(gw, w.left, w.top);
    if (form.border) gtk_widget_set_size_request(w.layer, std::max(1, w.client_w()), std::max(1, w.client_h()));
    gtk_window_resize(gw, std::max(1, w.client_w()), std::max(1, w.client_h()));

    g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), &w);
    g_signal_connect(win, "map-event", G_CALLBACK(on_map), &w);
    gtk_widget_add_events(win, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(win, "property-notify-event", G_CALLBACK(on_property), &w);
    g_signal_connect(win, "focus-in-event", G_CALLBACK(on_map), &w);
    g_signal_connect(win, "window-state-event", G_CALLBACK(on_state), &w);
    g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), &w);
    if (form.id == FormId::Main) g_signal_connect(win, "key-press-event", G_CALLBACK(on_main_key_press), &w);
    gtk_widget_realize(win);

    ControlRef ref = w.ref;
    add_record(std::move(rec));
    if (!start_window_.window && !owner) start_window_ = ref;

    // Every control first, then into the layers from the last to the first,
    // so that the first control of the form lies on top.
    std::vector<Ctl*> built;
    for (const ControlSpec& declared : form.controls) {
        auto c = std::make_unique<Ctl>();
        c->ref = {ref.window, declared.id};
        c->form = form.id;
        c->handler = declared.id;
        c->kind = declared.kind;
        c->name = declared.name;
        c->ui = this;
        c->left = declared.left;
        c->top = declared.top;
        c->width = declared.width;
        c->height = declared.height;
        c->visible = declared.visible;
        c->enabled = declared.enabled;
        c->caption = declared.text ? declared.text : "";
        c->text = c->caption;
        c->text_colour = declared.text_colour;
        c->back_colour = declared.back_colour;
        c->font = declared.font;
        c->picture = declared.picture ? declared.picture : "";
        c->border = declared.border;
        for (const char* item : declared.items) {
            if (declared.kind == Kind::TabStrip) c->tabs.push_back({item, {}});
            else c->items.emplace_back(item);
        }
        if (declared.kind == Kind::TabStrip) c->selected_tab = c->tabs.empty() ? -1 : 0;
        if (declared.kind == Kind::WebView) create_web_view(*c);
        else build_control_widget(*c);
        built.push_back(&add_record(std::move(c)));
    }
    for (size_t i = built.size(); i-- > 0;) {
        Ctl& c = *built[i];
        const ControlSpec& declared = form.controls[i];
        GtkWidget* layer = w.layer;
        if (declared.parent) {
            Ctl* holder = find({ref.window, declared.parent});
            if (holder && !holder->pages.empty()) layer = holder->pages.front();
        }
        c.layer = layer;
        if (c.widget) {
            gtk_overlay_add_overlay(GTK_OVERLAY(layer), c.widget);
            // Text over whatever lies below: clicks go through to it.
            if (c.kind == Kind::TransparentLabel)
                gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(layer), c.widget, TRUE);
            gtk_widget_set_visible(c.widget, c.visible);
        }
        if (c.kind == Kind::Timer) set_timer(c, declared.timer_period);
    }

    raise(w, EventKind::Created);

    // The created handling may have changed anything, the window's own visibility included.
    if (Ctl* again = find(ref); again && again->visible) {
        gtk_widget_show(again->widget);
        // No control takes the focus by itself: an edit box would lose its hint.
        gtk_window_set_focus(GTK_WINDOW(again->widget), nullptr);
    }
    return ref;
}

void GtkPlatform::create_web_view(Ctl& c) {
    ControlRef ref = c.ref;
    c.web = std::make_unique<GtkWebView>(*engine_, [this, ref](const Event& ev) {
        Ctl* v = find(ref);
        if (!v) return;
        Event e = ev;
        e.form = v->form;
        e.sender = ref;
        e.handler = v->handler;
        deliver(e);
    });
    gtk_widget_show(c.web->widget());
    set_control_widget(c, c.web->widget());
}

bool GtkPlatform::window_exists(ControlRef window) {
    Ctl* w = find(window.window_ref());
    return w && w->is_window;
}

void GtkPlatform::destroy(ControlRef ref) {
    note_change();
    Ctl* c = find(ref);
    if (!c) return;
    if (c->is_window) destroy_window(*c);
    else retire(*c);
}

void GtkPlatform::destroy_window(Ctl& w) {
    if (w.dying) return;
    w.dying = true;
    ControlRef ref = w.ref;
    raise(w, EventKind::Destroyed);
    // Owned windows go with their owner.
    std::vector<ControlRef> owned;
    for (auto& [k, c] : ctls_)
        if (c->is_window && c->parent == ref) owned.push_back(c->ref);
    for (ControlRef o : owned)
        if (Ctl* c = find(o)) destroy_window(*c);
    std::vector<Ctl*> doomed;
    for (auto& [k, c] : ctls_)
        if (c->ref.window == ref.window && !c->is_window) doomed.push_back(c.get());
    for (Ctl* c : doomed) retire(*c);
    if (Ctl* again = find(ref)) retire(*again);
    if (ref == start_window_) start_window_gone_ = true;
}

void GtkPlatform::on_window_configure(Ctl& w) {
    GdkWindow* gw = gtk_widget_get_window(w.widget);
    if (!gw) return;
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
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f report %u:0 %d,%d %dx%d frame %d,%d,%d,%d\n", g_get_monotonic_time() / 1e6,
                     w.ref.window, outer_x, outer_y, outer_w, outer_h, fl, ft, fr, fb);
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
        moved = take_report(w.pending_places, outer_x, outer_y, w.left, w.top);
    }
    if (!frame_changed && (!w.reported || outer_w != w.reported_width || outer_h != w.reported_height)) {
        w.reported_width = outer_w;
        w.reported_height = outer_h;
        sized = take_report(w.pending_sizes, outer_w, outer_h, w.width, w.height);
    }
    w.reported = true;
    ControlRef ref = w.ref;
    if (moved) raise_geometry_event(w, EventKind::PositionChanged, true);
    if (Ctl* again = find(ref); again && sized) raise_geometry_event(*again, EventKind::SizeChanged, true);
}

void GtkPlatform::raise_geometry_event(Ctl& w, EventKind kind, bool reported) {
    bool size = kind == EventKind::SizeChanged;
    int& depth = size ? w.size_event_depth : w.place_event_depth;
    bool& waiting = size ? w.size_event_waiting : w.place_event_waiting;
    // A drag reports its next step while the handler of the last one lets
    // waiting events run; the handler would drop it as its own echo, and
    // the window would keep the layout of a step before the last. The
    // report waits instead and is raised once the handler has returned.
    // The program's own writes raise theirs at once, nested, as it expects.
    if (reported && depth > 0) {
        waiting = true;
        return;
    }
    ControlRef ref = w.ref;
    ++depth;
    raise(w, kind);
    --depth;  // the record outlives the event even if the window was destroyed
    while (depth == 0 && waiting) {
        waiting = false;
        Ctl* again = find(ref);
        if (!again) break;
        ++depth;
        raise(*again, kind);
        --depth;
    }
}

void GtkPlatform::on_window_mapped_or_focused(Ctl& w) {
    if (w.activated) return;
    w.activated = true;
    raise(w, EventKind::FirstActivated);
}

void GtkPlatform::on_window_state(Ctl& w, bool iconified) { w.window_state = iconified ? 2 : 0; }

void GtkPlatform::on_window_delete(Ctl& w) {
    // The main window's close from the desktop is the exit by another way:
    // its pages may still want to ask. Other windows simply go.
    if (w.ref == start_window_ && sink_ && !w.dying) {
        note_change();
        raise(w, EventKind::CloseRequested);
        return;
    }
    destroy_window(w);
}

void GtkPlatform::move_window(Ctl& w, int32_t left, int32_t top) {
    if (left == w.left && top == w.top) return;
    w.left = left;
    w.top = top;
    w.pending_places.push_back({left, top, Clock::now()});
    gtk_window_move(GTK_WINDOW(w.widget), left, top);
    raise_geometry_event(w, EventKind::PositionChanged, false);
}

void GtkPlatform::resize_window(Ctl& w, int32_t width, int32_t height) {
    if (width == w.width && height == w.height) return;
    w.width = width;
    w.height = height;
    w.pending_sizes.push_back({width, height, Clock::now()});
    int32_t cw = std::max(1, w.client_w()), ch = std::max(1, w.client_h());
    if (w.border) gtk_widget_set_size_request(w.layer, cw, ch);
    gtk_window_resize(GTK_WINDOW(w.widget), cw, ch);
    raise_geometry_event(w, EventKind::SizeChanged, false);
}

// --- controls -------------------------------------------------------------------

ControlRef GtkPlatform::clone_control(ControlRef templ) {
    note_change();
    Ctl* t = find(templ);
    if (!t || t->is_window) {
        report_runtime_error("clone_control: no such control");
        return {};
    }
    auto rec = std::make_unique<Ctl>();
    Ctl& c = *rec;
    c.ref = {templ.window, next_clone_++};
    c.form = t->form;
    c.handler = t->handler;
    c.kind = t->kind;
    c.name = t->name;
    c.ui = this;
    c.left = t->left;
    c.top = t->top;
    c.width = t->width;
    c.height = t->height;
    c.visible = false;
    c.enabled = t->enabled;
    c.caption = t->caption;
    c.text = t->text;
    c.text_colour = t->text_colour;
    c.back_colour = t->back_colour;
    c.pen_colour = t->pen_colour;
    c.font = t->font;
    c.picture = t->picture;
    c.border = t->border;
    c.items = t->items;
    c.tabs = t->tabs;
    c.selected_tab = t->selected_tab;
    c.header_side = t->header_side;
    c.drawn_side = t->drawn_side;
    c.layer = t->layer;
    if (c.kind == Kind::WebView) create_web_view(c);
    else build_control_widget(c);
    Ctl& added = add_record(std::move(rec));
    if (added.widget && added.layer && t->widget) {
        gtk_overlay_add_overlay(GTK_OVERLAY(added.layer), added.widget);
        if (added.kind == Kind::TransparentLabel)
            gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(added.layer), added.widget, TRUE);
        int index = -1;
        gtk_container_child_get(GTK_CONTAINER(added.layer), t->widget, "index", &index, nullptr);
        if (index >= 0) gtk_overlay_reorder_overlay(GTK_OVERLAY(added.layer), added.widget, index + 1);
        gtk_widget_set_visible(added.widget, FALSE);
    }
    if (added.kind == Kind::Timer) set_timer(added, t->timer_period);
    return added.ref;
}

void GtkPlatform::place_control(Ctl& c) {
    if (c.kind == Kind::Canvas) canvas_resize(c);
    if (c.widget) gtk_widget_queue_resize(c.widget);
}

namespace {

// A tick after which nothing changed would do the same again at the next
// tick, and the next, as long as nothing changes: the program's timers act on
// what they read from the runtime (the progress timer hides or redraws its
// label), and everything that can change that comes through the runtime. So
// such a timer sleeps until the next change instead of waking the process a
// hundred times a second to repeat itself; measured on this program, the
// wake-ups alone kept 1.5 % of a core busy on an idle page. Its period and
// its place in the program's eyes stay as they were.
gboolean on_timer(gpointer p) {
    Ctl& c = ctl(p);
    GtkPlatform* ui = c.ui;
    const uint64_t before = ui->change_count();
    ui->raise(c, EventKind::TimerTick);
    // The handler may have stopped or restarted this timer (or freed it):
    // that removed this source, and the record must not be touched.
    GSource* self = g_main_current_source();
    if (!self || g_source_is_destroyed(self)) return G_SOURCE_REMOVE;
    if (ui->change_count() == before) {
        ui->park_timer(c);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

guint start_timer_source(Ctl& c) {
    return g_timeout_add(guint(std::max(c.timer_period, kMinTimerPeriod)), on_timer, &c);
}

}  // namespace

void GtkPlatform::set_timer(Ctl& c, int32_t period) {
    c.timer_period = period;
    c.timer_parked = false;
    if (c.timer_source) g_source_remove(c.timer_source);
    c.timer_source = 0;
    if (period > 0) c.timer_source = start_timer_source(c);
}

void GtkPlatform::park_timer(Ctl& c) {
    // The source ends as the tick returns.
    c.timer_source = 0;
    c.timer_parked = true;
    parked_timers_.push_back(c.ref);
}

void GtkPlatform::note_change() {
    ++changes_;
    if (parked_timers_.empty()) return;
    std::vector<ControlRef> parked;
    parked.swap(parked_timers_);
    for (ControlRef ref : parked) {
        Ctl* c = find(ref);
        if (!c || !c->timer_parked) continue;  // gone, or set again meanwhile
        c->timer_parked = false;
        if (c->timer_period > 0 && !c->timer_source) c->timer_source = start_timer_source(*c);
    }
}

PropValue GtkPlatform::get_property(ControlRef ref, Prop prop) {
    Ctl* c = find(ref);
    if (!c) return empty_value(prop);
    if (c->is_window) {
        switch (prop) {
            case Prop::Left: return c->left;
            case Prop::Top: return c->top;
            case Prop::Width: return c->width;
            case Prop::Height: return c->height;
            case Prop::Visible: return c->visible ? 1 : 0;
            case Prop::Enabled: return c->enabled ? 1 : 0;
            case Prop::Tag: return c->tag;
            case Prop::Caption: return c->caption;
            case Prop::WindowState: return c->window_state;
            case Prop::WindowClassName: return c->class_name;
            default: return empty_value(prop);
        }
    }
    switch (prop) {
        case Prop::Left: return c->left;
        case Prop::Top: return c->top;
        case Prop::Width: return c->width;
        case Prop::Height: return c->height;
        case Prop::Visible: return c->visible ? 1 : 0;
        case Prop::Enabled: return c->enabled ? 1 : 0;
        case Prop::Tag: return c->tag;
        case Prop::Caption: return c->caption;
        case Prop::Text:
            if (c->kind == Kind::EditBox && c->inner) return std::string(gtk_entry_get_text(GTK_ENTRY(c->inner)));
            return c->text;
        case Prop::TextColour: return c->text_colour;
        case Prop::PenColour: return c->pen_colour;
        case Prop::TimerPeriod: return c->timer_period;
        case Prop::SelectedItem:
            if (c->kind == Kind::ComboBox && c->inner) return int32_t(gtk_combo_box_get_active(GTK_COMBO_BOX(c->inner)));
            return -1;
        case Prop::HeaderSide: return c->header_side;
        case Prop::SelectedTab: return c->selected_tab;
        case Prop::HeaderScroll: return c->kind == Kind::TabStrip ? strip_first_header(*c) : 0;
        case Prop::HeaderReserve: return c->header_reserve;
        case Prop::HeaderHeight: return c->kind == Kind::TabStrip ? strip_header_height(*c) : 0;
        case Prop::PageWidth: return c->kind == Kind::TabStrip ? std::max(0, c->width - 4) : 0;
        case Prop::PageHeight:
            return c->kind == Kind::TabStrip ? std::max(0, c->height - strip_header_height(*c) - 4) : 0;
        case Prop::LocationAddress: return c->web ? c->web->location_address() : std::string();
        case Prop::LocationTitle: return c->web ? c->web->location_title() : std::string();
        default: return empty_value(prop);
    }
}

void GtkPlatform::set_property(ControlRef ref, Prop prop, const PropValue& value) {
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f set %u:%u prop %s = %s\n", g_get_monotonic_time() / 1e6, ref.window,
                     ref.control, prop_name(prop),
                     as_text(value).c_str());
    Ctl* c = find(ref);
    if (!c) return;
    // Writing back what is already there (the progress timer's tick does
    // that a hundred times a second) changes nothing anyone can see.
    const PropValue current = get_property(ref, prop);
    const bool same = is_text_prop(prop) ? as_text(current) == as_text(value) : as_int(current) == as_int(value);
    if (!same) note_change();
    if (c->is_window) set_window_property(*c, prop, value);
    else set_control_property(*c, prop, value);
}

void GtkPlatform::set_window_property(Ctl& w, Prop prop, const PropValue& value) {
    switch (prop) {
        case Prop::Left: move_window(w, as_int(value), w.top); break;
        case Prop::Top: move_window(w, w.left, as_int(value)); break;
        case Prop::Width: resize_window(w, as_int(value), w.height); break;
        case Prop::Height: resize_window(w, w.width, as_int(value)); break;
        case Prop::Visible:
            w.visible = as_int(value) != 0;
            if (w.visible) gtk_widget_show(w.widget);
            else gtk_widget_hide(w.widget);
            break;
        case Prop::Enabled:
            w.enabled = as_int(value) != 0;
            gtk_widget_set_sensitive(w.widget, w.enabled);
            break;
        case Prop::Tag: w.tag = as_text(value); break;
        case Prop::Caption:
            w.caption = as_text(value);
            gtk_window_set_title(GTK_WINDOW(w.widget), w.caption.c_str());
            break;
        case Prop::WindowState: {
            int32_t state = as_int(value);
            if (state == 2) gtk_window_iconify(GTK_WINDOW(w.widget));
            else if (state == 0) gtk_window_deiconify(GTK_WINDOW(w.widget));
            else break;
            w.window_state = state;
            break;
        }
        case Prop::WindowClassName:
            w.class_name = as_text(value);
            x11_set_class_hint(w.widget, w.class_name);
            break;
        default:
            break;
    }
}

void GtkPlatform::set_control_property(Ctl& c, Prop prop, const PropValue& value) {
    switch (prop) {
        case Prop::Left: c.left = as_int(value); place_control(c); break;
        case Prop::Top: c.top = as_int(value); place_control(c); break;
        case Prop::Width: c.width = as_int(value); place_control(c); break;
        case Prop::Height: c.height = as_int(value); place_control(c); break;
        case Prop::Visible:
            c.visible = as_int(value) != 0;
            if (!c.visible) c.hover = c.pressed = false;
            if (c.widget) gtk_widget_set_visible(c.widget, c.visible);
            break;
        case Prop::Enabled:
            c.enabled = as_int(value) != 0;
            if (!c.enabled) c.pressed = false;
            if (c.inner) {
                gtk_widget_set_sensitive(c.inner, c.enabled);
                gtk_widget_queue_draw(c.inner);
            }
            break;
        case Prop::Tag: c.tag = as_text(value); break;
        case Prop::Caption:
            c.caption = as_text(value);
            apply_caption(c);
            break;
        case Prop::Text:
            c.text = as_text(value);
            if (c.kind == Kind::EditBox && c.inner) gtk_entry_set_text(GTK_ENTRY(c.inner), c.text.c_str());
            break;
        case Prop::TextColour:
            c.text_colour = as_int(value);
            if (c.kind == Kind::EditBox) apply_edit_colours(c);
            else if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::PenColour: c.pen_colour = as_int(value); break;
        case Prop::TimerPeriod: set_timer(c, as_int(value)); break;
        case Prop::SelectedItem:
            if (c.kind == Kind::ComboBox && c.inner) {
                int32_t index = as_int(value);
                if (index < -1 || index >= int32_t(c.items.size())) index = -1;
                // Only a choice of the user raises ListItemSelected.
                c.setting_selection = true;
                gtk_combo_box_set_active(GTK_COMBO_BOX(c.inner), index);
                c.setting_selection = false;
            }
            break;
        case Prop::HeaderSide:
            c.header_side = as_int(value);
            if (c.header_side == 0 || c.header_side == 1) c.drawn_side = c.header_side;
            if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::SelectedTab:
            if (c.kind == Kind::TabStrip) select_strip_tab(c, as_int(value), false);
            break;
        case Prop::HeaderScroll:
            if (c.kind == Kind::TabStrip) strip_scroll_to(c, as_int(value));
            break;
        case Prop::HeaderReserve:
            c.header_reserve = std::max(0, as_int(value));
            if (c.widget) gtk_widget_queue_draw(c.widget);
            break;
        case Prop::SecureMark:
            if (c.kind == Kind::EditBox && c.inner) show_secure_mark(c.inner, as_int(value) != 0);
            break;
        default:
            break;
    }
}

NativeHandle GtkPlatform::native_handle(ControlRef ref) {
    Ctl* c = find(ref);
    if (!c) return 0;
    if (c->is_window) return NativeHandle(x11_window_id(c->widget));
    return c->handle;
}

GtkWidget* GtkPlatform::widget_for_handle(NativeHandle handle) {
    if (handle <= 0) return nullptr;
    if (handle >= kControlHandleBase) {
        auto it = handles_.find(handle);
        if (it == handles_.end()) return nullptr;
        Ctl* c = find(it->second);
        return c ? c->widget : nullptr;
    }
    for (auto& [k, c] : ctls_)
        if (c->is_window && NativeHandle(x11_window_id(c->widget)) == handle) return c->widget;
    return nullptr;
}

GtkWidget* GtkPlatform::toplevel_for_handle(NativeHandle handle) {
    if (handle >= kControlHandleBase) {
        auto it = handles_.find(handle);
        if (it == handles_.end()) return nullptr;
        Ctl* c = find(it->second.window_ref());
        return c ? c->widget : nullptr;
    }
    return widget_for_handle(handle);
}

void GtkPlatform::redraw(ControlRef control) {
    Ctl* c = find(control);
    if (!c || !c->widget) return;
    // Nothing to do for a control that is not on screen, nor for a label
    // whose last paint already shows its caption in its colour: GTK paints
    // it again by itself whenever anything around it is repainted.
    if (!gtk_widget_is_drawable(c->widget)) return;
    const bool label = c->kind == Kind::Label || c->kind == Kind::TransparentLabel;
    if (label && c->painted && c->painted_caption == c->caption && c->painted_colour == c->text_colour) return;
    note_change();
    gtk_widget_queue_draw(c->widget);
}

void GtkPlatform::refresh_display(ControlRef window) {
    note_change();
    if (Ctl* w = find(window.window_ref()); w && w->widget) gtk_widget_queue_draw(w->widget);
}

int32_t GtkPlatform::client_width(ControlRef window) {
    Ctl* w = find(window.window_ref());
    return w ? w->client_w() : 0;
}

int32_t GtkPlatform::client_height(ControlRef window) {
    Ctl* w = find(window.window_ref());
    return w ? w->client_h() : 0;
}

void GtkPlatform::set_window_opacity(NativeHandle window, int32_t alpha) {
    note_change();
    GtkWidget* top = toplevel_for_handle(window);
    if (!top) return;
    gtk_widget_set_opacity(top, std::clamp(alpha, 0, 255) / 255.0);
}

void GtkPlatform::set_tooltip(NativeHandle control, const std::string& text, bool, bool) {
    note_change();
    GtkWidget* w = widget_for_handle(control);
    if (!w) return;
    std::string shown = unix_newlines(text);
    gtk_widget_set_tooltip_text(w, shown.empty() ? nullptr : shown.c_str());
}

void GtkPlatform::draw_line(ControlRef canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    note_change();
    Ctl* c = find(canvas);
    if (c && c->kind == Kind::Canvas) canvas_draw_line(*c, x1, y1, x2, y2);
}

// --- tab strip ------------------------------------------------------------------

void GtkPlatform::select_strip_tab(Ctl& strip, int32_t position, bool force_event) {
    if (position < 0 || position >= int32_t(strip.tabs.size())) return;
    int32_t old = strip.selected_tab;
    strip.selected_tab = position;
    if (strip.widget) gtk_widget_queue_draw(strip.widget);
    if (old != position || force_event) raise(strip, EventKind::TabSelected, position);
}

Ctl* GtkPlatform::strip_under(const Ctl& c, double x, double y) {
    const double wx = c.left + x, wy = c.top + y;
    const uint64_t from = uint64_t(c.ref.window) << 32, to = uint64_t(c.ref.window + 1) << 32;
    for (auto it = ctls_.lower_bound(from); it != ctls_.end() && it->first < to; ++it) {
        Ctl& s = *it->second;
        if (s.kind != Kind::TabStrip || !s.visible || s.is_window) continue;
        const Rect row = strip_view_rect(s);
        if (wx >= s.left && wx < s.left + s.width && wy >= s.top + row.top && wy < s.top + row.top + row.height)
            return &s;
    }
    return nullptr;
}

void GtkPlatform::add_tab(ControlRef strip, const std::string& caption) {
    note_change();
    Ctl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return;
    c->tabs.push_back({caption, {}});
    strip_captions_changed(*c);
    if (c->tabs.size() == 1) select_strip_tab(*c, 0, true);
}

void GtkPlatform::remove_tab(ControlRef strip, int32_t position) {
    note_change();
    Ctl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return;
    if (position < 0 || position >= int32_t(c->tabs.size())) return;
    int32_t selected = c->selected_tab;
    c->tabs.erase(c->tabs.begin() + position);
    strip_captions_changed(*c);
    int32_t n = int32_t(c->tabs.size());
    if (n == 0) {
        c->selected_tab = -1;
    } else if (position < selected) {
        c->selected_tab = selected - 1;  // the same tab stays selected
    } else if (position == selected) {
        // The tab now at that place, or the new last one, becomes selected.
        c->selected_tab = -1;
        select_strip_tab(*c, std::min(position, n - 1), true);
    }
}

int32_t GtkPlatform::tab_count(ControlRef strip) {
    Ctl* c = find(strip);
    return c ? int32_t(c->tabs.size()) : 0;
}

std::string GtkPlatform::tab_caption(ControlRef strip, int32_t position) {
    Ctl* c = find(strip);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return {};
    return c->tabs[size_t(position)].caption;
}

void GtkPlatform::set_tab_caption(ControlRef strip, int32_t position, const std::string& text) {
    Ctl* c = find(strip);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    if (c->tabs[size_t(position)].caption == text) return;
    note_change();
    c->tabs[size_t(position)].caption = text;
    strip_captions_changed(*c);
}

void GtkPlatform::set_tab_hint(ControlRef strip, int32_t position, const std::string& text) {
    note_change();
    Ctl* c = find(strip);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    c->tabs[size_t(position)].hint = text;
}

Rect GtkPlatform::tab_rect(ControlRef strip, int32_t position) {
    Ctl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return {};
    return strip_tab_rect(*c, position);
}

Rect GtkPlatform::tab_view_rect(ControlRef strip) {
    Ctl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return {};
    return strip_view_rect(*c);
}

// --- web view -------------------------------------------------------------------

GtkWebView* GtkPlatform::web_of(ControlRef view) {
    Ctl* c = find(view);
    return c ? c->web.get() : nullptr;
}

void GtkPlatform::navigate(ControlRef view, const std::string& address) {
    note_change();
    if (auto* w = web_of(view)) w->navigate(address);
}
void GtkPlatform::go_back(ControlRef view) {
    note_change();
    if (auto* w = web_of(view)) w->go_back();
}
void GtkPlatform::go_forward(ControlRef view) {
    note_change();
    if (auto* w = web_of(view)) w->go_forward();
}
void GtkPlatform::go_home(ControlRef view) {
    note_change();
    if (auto* w = web_of(view)) w->go_home();
}
void GtkPlatform::reload(ControlRef view) {
    note_change();
    if (auto* w = web_of(view)) w->reload();
}
void GtkPlatform::stop(ControlRef view) {
    note_change();
    if (auto* w = web_of(view)) w->stop();
}
void GtkPlatform::accept_new_window(ControlRef view, uint64_t request) {
    note_change();
    if (auto* w = web_of(view)) w->accept_new_window(request);
}
bool GtkPlatform::try_close(ControlRef view) {
    // Nothing of the view may be touched after the call: the wait for the
    // page's answer runs other events, which can destroy it.
    auto* w = web_of(view);
    return w ? w->try_close() : true;
}

// --- downloads and keys ------------------------------------------------------------

void GtkPlatform::take_download(uint64_t id) { take_engine_download(id); }
void GtkPlatform::cancel_download(uint64_t id) { cancel_engine_download(id); }
void GtkPlatform::retry_download(uint64_t id) { retry_engine_download(id); }
void GtkPlatform::open_download(uint64_t id, bool folder) { open_engine_download(id, folder); }

void GtkPlatform::set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) {
    shortcut_keys_ = keys;
}

bool GtkPlatform::on_main_window_key(Ctl& w, int32_t key, int32_t modifiers) {
    for (const auto& [k, m] : shortcut_keys_) {
        if (k == key && m == modifiers) {
            note_change();
            raise(w, EventKind::ShortcutKey, key, modifiers);
            return true;
        }
    }
    return false;
}

// --- loop and program -----------------------------------------------------------

void GtkPlatform::process_events() {
    note_change();
    if (process_depth_ >= kMaxProcessNesting) return;
    ++process_depth_;
    auto deadline = Clock::now() + kProcessTimeBudget;
    for (int i = 0; i < kProcessEventBudget && gtk_events_pending() && Clock::now() < deadline; ++i)
        gtk_main_iteration_do(FALSE);
    --process_depth_;
    if (deliver_depth_ == 0 && process_depth_ == 0 && !retired_.empty() && !flush_source_)
        flush_source_ = g_idle_add(flush_retired_idle, this);
}

void GtkPlatform::request_end() {
    note_change();
    end_requested_ = true;
    Ctl* w = find(start_window_);
    if (!w || w->dying) return;  // not there yet: the message loop ends at once
    raise(*w, EventKind::EndRequested);
    // The system's request stands whatever the program made of it.
    if (Ctl* again = find(start_window_); again && !again->dying) destroy_window(*again);
}

void GtkPlatform::run_message_loop() {
    if (!start_window_.window) return;
    if (end_requested_ && !start_window_gone_)
        if (Ctl* w = find(start_window_)) destroy_window(*w);
    while (!start_window_gone_) gtk_main_iteration_do(TRUE);
    flush_retired();
}

void GtkPlatform::register_exit_routine(std::function<void()> routine) { exit_routine_ = std::move(routine); }

void GtkPlatform::exit_program(int32_t code) {
    note_change();
    exit_code_ = code;
    if (exit_routine_) {
        auto routine = std::move(exit_routine_);
        exit_routine_ = nullptr;
        routine();
    }
}

void GtkPlatform::set_runtime_error_hook(std::function<void(const std::string&)> hook) {
    error_hook_ = std::move(hook);
}

void GtkPlatform::report_runtime_error(const std::string& what) {
    if (error_hook_) {
        auto hook = error_hook_;
        try {
            hook(what);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "tavrel: runtime error: %s\n", what.c_str());
}

// --- services -------------------------------------------------------------------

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

int32_t GtkPlatform::screen_width() { return primary_monitor_geometry().width; }
int32_t GtkPlatform::screen_height() { return primary_monitor_geometry().height; }

std::string GtkPlatform::read_registry_text(RegistryRoot root, const std::string& key_path,
                                            const std::string& fallback) {
    if (root == RegistryRoot::ClassesRoot) return desktop_registry_read(key_path, fallback);
    auto v = store_->read("HKCU\\" + key_path);
    return v ? *v : fallback;
}

void GtkPlatform::write_registry_value(RegistryRoot root, const std::string& key_path,
                                       const std::string& text) {
    note_change();
    if (root == RegistryRoot::ClassesRoot) {
        desktop_registry_write(key_path, text);
        return;
    }
    // The directory may have gone since start-up; a failed write keeps the old value.
    g_mkdir_with_parents(config_dir().c_str(), 0700);
    store_->write("HKCU\\" + key_path, text);
}

}  // namespace tavrel
