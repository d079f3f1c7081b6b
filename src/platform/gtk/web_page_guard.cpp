#include "platform/gtk/web_page_guard.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace tavrel {

namespace {

// A dialog that comes this soon after the page's previous one was answered
// continues a run; the third of a run offers to silence the page.
constexpr gint64 kDialogRunGap = 3 * G_USEC_PER_SEC;
constexpr int kDialogsBeforeOffer = 3;
// How long a click or key lets the page open its one popup.
constexpr gint64 kActivationLife = 5 * G_USEC_PER_SEC;
// How long a close waits, inside the call, for the page to agree or ask. A
// slower answer (a loaded machine, a page busy in a script) comes later as
// an event; until then a second close of the tab closes it.
constexpr guint kCloseAnswerWaitMs = 2000;
// A page's message is cut here: the card is no place for a book.
constexpr glong kMessageChars = 1500;

const char* const kOk = "确定";
const char* const kCancel = "取消";
const char* const kSilence = "禁止此网页再显示对话框";
const char* const kLeaveTitle = "要离开此网页吗？";
const char* const kLeaveText = "您所做的更改可能不会保存。";
const char* const kLeave = "离开此页";
const char* const kStay = "留在此页";
const char* const kAllowPopups = "允许此网站的弹出窗口";
const char* const kPrint = "打印";
const char* const kPrintText = "此网页想打开打印对话框。";

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

const char* const kCss =
    "#tavrel-page-dialog { background-color: #ffffff; border: 1px solid #8ea4c1;"
    " border-radius: 3px; }"
    "#tavrel-page-dialog .tavrel-title { font-weight: bold; }"
    "#tavrel-popup-bar { background-color: #fff7d6; border-bottom: 1px solid #d9c27a; }";

GtkStyleProvider* css() {
    static GtkCssProvider* provider = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, kCss, -1, nullptr);
        return p;
    }();
    return GTK_STYLE_PROVIDER(provider);
}

void style(GtkWidget* w, const char* name) {
    gtk_widget_set_name(w, name);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), css(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void style_child(GtkWidget* w, const char* css_class) {
    gtk_style_context_add_class(gtk_widget_get_style_context(w), css_class);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), css(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// scheme://host:port of an address; empty for one without a host.
std::string site_of(const char* uri) {
    if (!uri) return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    std::string site;
    if (const char* host = g_uri_get_host(parsed); host && *host) {
        site = std::string(g_uri_get_scheme(parsed)) + "://" + host;
        if (g_uri_get_port(parsed) > 0) site += ":" + std::to_string(g_uri_get_port(parsed));
    }
    g_uri_unref(parsed);
    return site;
}

// Sites whose popups the user allowed; for this run only.
std::set<std::string>& allowed_sites() {
    static std::set<std::string> sites;
    return sites;
}

std::string cut_message(const char* text) {
    if (!text) return {};
    if (!g_utf8_validate(text, -1, nullptr)) return {};
    if (g_utf8_strlen(text, -1) <= kMessageChars) return text;
    const char* end = g_utf8_offset_to_pointer(text, kMessageChars);
    return std::string(text, end) + "…";
}

}  // namespace

struct PageGuard::Impl {
    Impl(GtkWidget* o, std::function<bool(Event)> r) : overlay(o), raise(std::move(r)) {}

    GtkWidget* overlay;
    std::function<bool(Event)> raise;
    WebKitWebView* view = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The dialog on show, with its card.
    WebKitScriptDialog* dialog = nullptr;
    GtkWidget* card = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* silence = nullptr;
    gint64 last_answer = 0;
    int run = 0;
    bool silenced = false;
    gint64 last_silenced = 0;  // when a silenced dialog was last answered

    // The page's print(): the dialog's opener, a card that asks first, and
    // when the user last turned a print down.
    std::function<bool()> open_print;
    bool print_asking = false;
    bool print_dialog_up = false;  // the dialog on show is the page's print
    gint64 last_print_cancel = 0;
    gint64 print_used = 0;  // the input the last print opened its dialog with

    // The close that waits for the page.
    enum class Close { None, Waiting, Agreed, Asking } close = Close::None;
    bool waiting_inline = false;  // try_close is still waiting inside its call
    std::weak_ptr<Impl> self_ref;

    // Popups.
    gint64 activation = 0;
    // The user's last click and key press on the view; whether that key was
    // one that asks the page for nothing.
    gint64 last_click = 0, last_key = 0, last_real_key = 0;
    bool last_key_bare = false;
    int blocked = 0;
    GtkWidget* bar = nullptr;
    GtkWidget* bar_label = nullptr;
    std::string bar_site;

    bool raise_event(EventKind kind, int32_t a) {
        Event ev;
        ev.kind = kind;
        ev.a = a;
        std::shared_ptr<bool> still_here = alive;
        std::function<bool(Event)> cb = raise;  // the call may destroy this object
        bool view_alive = cb ? cb(ev) : true;
        return view_alive && *still_here;
    }

    // --- dialogs -------------------------------------------------------------

    void remove_card() {
        if (card) gtk_widget_destroy(card);
        card = entry = silence = nullptr;
    }

    // Answers the dialog on show and takes its card away. Raises the close's
    // answer when the question was the close's; false when that destroyed us.
    bool answer(bool ok) {
        if (print_asking) {
            answer_print(ok);
            return true;
        }
        WebKitScriptDialog* d = dialog;
        if (!d) return true;
        dialog = nullptr;
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(d);
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(d, ok);
        else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok && entry)
            webkit_script_dialog_prompt_set_text(d, gtk_entry_get_text(GTK_ENTRY(entry)));
        if (silence && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(silence))) silenced = true;
        // Focus on the card goes back to the page, so that the page's next
        // dialog gets it again and Enter keeps answering.
        GtkWidget* top = card ? gtk_widget_get_toplevel(card) : nullptr;
        GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
        const bool card_focused = focus && (focus == card || gtk_widget_is_ancestor(focus, card));
        remove_card();
        if (card_focused && view) gtk_widget_grab_focus(GTK_WIDGET(view));
        last_answer = g_get_monotonic_time();
        webkit_script_dialog_close(d);
        webkit_script_dialog_unref(d);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && close == Close::Asking) {
            close = Close::None;
            return raise_event(EventKind::CloseAnswered, ok ? 1 : 0);
        }
        return true;
    }

    void answer_print(bool ok) {
        print_asking = false;
        if (silence && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(silence))) silenced = true;
        GtkWidget* top = card ? gtk_widget_get_toplevel(card) : nullptr;
        GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
        const bool card_focused = focus && (focus == card || gtk_widget_is_ancestor(focus, card));
        remove_card();
        if (card_focused && view) gtk_widget_grab_focus(GTK_WIDGET(view));
        if (ok && !silenced && open_print) {
            print_dialog_up = open_print() || print_dialog_up;
            return;
        }
        last_print_cancel = g_get_monotonic_time();
    }

    // The page's print(): never the engine's own dialog, which would hold
    // every window of the browser until it is answered.
    void on_print_request() {
        const gint64 now = g_get_monotonic_time();
        // A click or a key that asks the page for something, not yet used by
        // a print: the Ctrl of Ctrl+W opens no dialog.
        const gint64 asked = std::max(last_click, last_real_key);
        const bool gesture = asked != 0 && asked > print_used && now - asked < kActivationLife;
        const bool after_cancel = last_print_cancel != 0 && now - last_print_cancel < kDialogRunGap;
        const char* fate = "dialog";
        if (silenced) fate = "silenced";
        else if (print_dialog_up || print_asking || dialog) fate = "already asking";
        else if (gesture && !after_cancel) {
            print_used = asked;
            if (open_print) print_dialog_up = open_print();
        } else {
            fate = "asked";
            std::string site = site_of(webkit_web_view_get_uri(view));
            print_asking = true;
            show_card(WEBKIT_SCRIPT_DIALOG_CONFIRM, site.empty() ? "此网页显示" : site + " 显示", kPrintText,
                      after_cancel, kPrint);
        }
        if (tracing()) std::fprintf(stderr, "page print: %s\n", fate);
    }

    static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer data) {
        static_cast<Impl*>(data)->on_print_request();
        return TRUE;
    }

    static void on_ok(GtkButton*, gpointer data) { static_cast<Impl*>(data)->answer(true); }
    static void on_cancel(GtkButton*, gpointer data) { static_cast<Impl*>(data)->answer(false); }
    static void on_entry_activate(GtkEntry*, gpointer data) { static_cast<Impl*>(data)->answer(true); }

    GtkWidget* add_button(GtkWidget* row, const char* text, GCallback cb) {
        GtkWidget* b = gtk_button_new_with_label(text);
        gtk_widget_set_size_request(b, 80, -1);
        g_signal_connect(b, "clicked", cb, this);
        gtk_box_pack_end(GTK_BOX(row), b, FALSE, FALSE, 0);
        return b;
    }

    void show_card(WebKitScriptDialogType type, const std::string& title, const std::string& text,
                   bool offer_silence, const char* ok_text = kOk) {
        remove_card();
        card = gtk_event_box_new();
        style(card, "tavrel-page-dialog");
        gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(card, GTK_ALIGN_START);
        gtk_widget_set_margin_top(card, 48);
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
        gtk_container_set_border_width(GTK_CONTAINER(column), 14);
        gtk_widget_set_size_request(column, 380, -1);
        gtk_container_add(GTK_CONTAINER(card), column);

        GtkWidget* heading = gtk_label_new(title.c_str());
        style_child(heading, "tavrel-title");
        gtk_label_set_xalign(GTK_LABEL(heading), 0);
        gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_END);
        gtk_box_pack_start(GTK_BOX(column), heading, FALSE, FALSE, 0);

        GtkWidget* message = gtk_label_new(text.c_str());
        gtk_label_set_xalign(GTK_LABEL(message), 0);
        gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(message), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
        gtk_label_set_lines(GTK_LABEL(message), 12);
        gtk_label_set_ellipsize(GTK_LABEL(message), PANGO_ELLIPSIZE_END);
        gtk_box_pack_start(GTK_BOX(column), message, FALSE, FALSE, 0);

        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && dialog) {
            entry = gtk_entry_new();
            const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
            gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
            g_signal_connect(entry, "activate", G_CALLBACK(on_entry_activate), this);
            gtk_box_pack_start(GTK_BOX(column), entry, FALSE, FALSE, 0);
        }
        if (offer_silence) {
            silence = gtk_check_button_new_with_label(kSilence);
            gtk_box_pack_start(GTK_BOX(column), silence, FALSE, FALSE, 0);
        }

        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);
        GtkWidget* default_button = nullptr;
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            // Enter keeps the page: leaving loses the user's typing.
            default_button = add_button(row, kStay, G_CALLBACK(on_cancel));
            add_button(row, kLeave, G_CALLBACK(on_ok));
        } else {
            if (type != WEBKIT_SCRIPT_DIALOG_ALERT) add_button(row, kCancel, G_CALLBACK(on_cancel));
            default_button = add_button(row, ok_text, G_CALLBACK(on_ok));
        }

        gtk_widget_show_all(card);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), card);
        // Focus moves to the card only from the page itself: a user typing in
        // the address box while a page loops its dialogs keeps typing there.
        if (view && gtk_widget_has_focus(GTK_WIDGET(view))) gtk_widget_grab_focus(entry ? entry : default_button);
    }

    void on_dialog(WebKitScriptDialog* d) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(d);
        // The engine asks one at a time; an older one still here is done with.
        if (dialog && !answer(false)) return;
        // A print question still on show gives way to the page's dialog.
        if (print_asking) answer_print(false);
        if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
            if (close == Close::Waiting) close = Close::Asking;
            dialog = webkit_script_dialog_ref(d);
            show_card(type, kLeaveTitle, kLeaveText, false);
            return;
        }
        if (silenced) {
            last_silenced = g_get_monotonic_time();
            // Answered at once: alert dismissed, confirm false, prompt null.
            if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(d, FALSE);
            return;
        }
        const gint64 now = g_get_monotonic_time();
        run = (last_answer != 0 && now - last_answer < kDialogRunGap) ? run + 1 : 1;
        dialog = webkit_script_dialog_ref(d);
        std::string site = site_of(webkit_web_view_get_uri(view));
        std::string title = site.empty() ? "此网页显示" : site + " 显示";
        show_card(type, title, cut_message(webkit_script_dialog_get_message(d)), run >= kDialogsBeforeOffer);
    }

    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* d, gpointer data) {
        static_cast<Impl*>(data)->on_dialog(d);
        return TRUE;
    }

    // --- closing ---------------------------------------------------------------

    static void on_close(WebKitWebView*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // A page's own window.close() is not a close the browser asked for:
        // the browser hears of it (from outside the view's signal, since it
        // may close the tab) and decides whether the tab goes.
        if (self->close != Close::Waiting) {
            g_idle_add(raise_page_closed, new std::weak_ptr<Impl>(self->self_ref));
            return;
        }
        if (self->waiting_inline) {
            self->close = Close::Agreed;
            return;
        }
        self->close = Close::None;
        // Told from outside the view's signal: the answer may destroy the view.
        g_idle_add(raise_late_agreement, new std::weak_ptr<Impl>(self->self_ref));
    }

    static gboolean raise_late_agreement(gpointer data) {
        auto* weak = static_cast<std::weak_ptr<Impl>*>(data);
        if (std::shared_ptr<Impl> self = weak->lock(); self && *self->alive)
            self->raise_event(EventKind::CloseAnswered, 1);
        delete weak;
        return G_SOURCE_REMOVE;
    }

    static gboolean raise_page_closed(gpointer data) {
        auto* weak = static_cast<std::weak_ptr<Impl>*>(data);
        if (std::shared_ptr<Impl> self = weak->lock(); self && *self->alive)
            self->raise_event(EventKind::PageClosed, 0);
        delete weak;
        return G_SOURCE_REMOVE;
    }

    static gboolean on_wait_over(gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
    }

    // --- popups ------------------------------------------------------------------

    static gboolean on_click(GtkWidget*, GdkEventButton*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->activation = self->last_click = g_get_monotonic_time();
        return FALSE;  // the page gets it as ever
    }

    static gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->activation = self->last_key = g_get_monotonic_time();
        self->last_key_bare = key->is_modifier || key->keyval == GDK_KEY_Escape || key->keyval == GDK_KEY_F11;
        if (!self->last_key_bare) self->last_real_key = self->last_key;
        return FALSE;
    }

    static void on_allow(GtkButton*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!self->bar_site.empty()) allowed_sites().insert(self->bar_site);
        self->hide_bar();
    }

    static void on_bar_close(GtkButton*, gpointer data) { static_cast<Impl*>(data)->hide_bar(); }

    void hide_bar() {
        if (bar) gtk_widget_hide(bar);
    }

    void show_bar(const std::string& site) {
        bar_site = site;
        if (!bar) {
            bar = gtk_event_box_new();
            style(bar, "tavrel-popup-bar");
            gtk_widget_set_valign(bar, GTK_ALIGN_START);
            gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
            GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
            gtk_container_set_border_width(GTK_CONTAINER(row), 3);
            gtk_container_add(GTK_CONTAINER(bar), row);
            bar_label = gtk_label_new(nullptr);
            gtk_label_set_xalign(GTK_LABEL(bar_label), 0);
            gtk_box_pack_start(GTK_BOX(row), bar_label, TRUE, TRUE, 0);
            GtkWidget* close_button = gtk_button_new_with_label("×");
            gtk_button_set_relief(GTK_BUTTON(close_button), GTK_RELIEF_NONE);
            g_signal_connect(close_button, "clicked", G_CALLBACK(on_bar_close), this);
            gtk_box_pack_end(GTK_BOX(row), close_button, FALSE, FALSE, 0);
            GtkWidget* allow = gtk_button_new_with_label(kAllowPopups);
            g_signal_connect(allow, "clicked", G_CALLBACK(on_allow), this);
            gtk_box_pack_end(GTK_BOX(row), allow, FALSE, FALSE, 0);
            gtk_widget_show_all(row);
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);
        }
        gchar* text = g_strdup_printf("此网页想打开多个弹出窗口，已阻止 %d 个。", blocked);
        gtk_label_set_text(GTK_LABEL(bar_label), text);
        g_free(text);
        gtk_widget_show(bar);
    }
};

PageGuard::PageGuard(GtkWidget* overlay, std::function<bool(Event)> raise)
    : impl_(std::make_shared<Impl>(overlay, std::move(raise))) {
    impl_->self_ref = impl_;
}

PageGuard::~PageGuard() {
    detach();
    *impl_->alive = false;
    impl_->remove_card();
    if (impl_->bar) gtk_widget_destroy(impl_->bar);
    impl_->bar = nullptr;
}

void PageGuard::attach(WebKitWebView* view) {
    Impl* d = impl_.get();
    d->view = view;
    g_signal_connect(view, "script-dialog", G_CALLBACK(Impl::on_script_dialog), d);
    g_signal_connect(view, "close", G_CALLBACK(Impl::on_close), d);
    g_signal_connect(view, "print", G_CALLBACK(Impl::on_print), d);
    g_signal_connect(view, "button-press-event", G_CALLBACK(Impl::on_click), d);
    g_signal_connect(view, "key-press-event", G_CALLBACK(Impl::on_key), d);
}

void PageGuard::detach() {
    Impl* d = impl_.get();
    if (!d->view) return;
    g_signal_handlers_disconnect_by_data(d->view, d);
    // The page waits for its dialog's answer: it gets the one that lets it
    // go on, without raising anything (the view is going).
    d->close = Impl::Close::None;
    d->answer(false);
    d->view = nullptr;
}

void PageGuard::page_committed() {
    Impl* d = impl_.get();
    d->silenced = false;
    if (d->print_asking) {
        d->print_asking = false;
        d->remove_card();
    }
    d->last_print_cancel = 0;
    d->run = 0;
    d->last_answer = 0;
    d->blocked = 0;
    d->hide_bar();
}

void PageGuard::user_navigates() {
    std::shared_ptr<Impl> keep = impl_;
    Impl* d = keep.get();
    // A page waiting for a dialog's answer is in the middle of a script; one
    // whose silenced dialogs keep coming is looping. Neither would take the
    // new address before its script ends, which may be never: its web
    // process goes, and the load starts a fresh one.
    const bool stuck = d->dialog != nullptr ||
                       (d->silenced && g_get_monotonic_time() - d->last_silenced < G_USEC_PER_SEC);
    if (d->close == Impl::Close::Waiting && !d->waiting_inline) {
        // A close still waiting for the page's late answer: the user chose to stay.
        d->close = Impl::Close::None;
        if (!d->raise_event(EventKind::CloseAnswered, 0)) return;
    }
    if (!d->answer(false) || !*d->alive) return;
    if (stuck && d->view) webkit_web_view_terminate_web_process(d->view);
}

void PageGuard::page_gone() {
    Impl* d = impl_.get();
    if (d->close == Impl::Close::Waiting && d->waiting_inline) {
        d->close = Impl::Close::Agreed;
        return;
    }
    const bool close_waits = d->close == Impl::Close::Asking || d->close == Impl::Close::Waiting;
    d->close = Impl::Close::None;
    if (d->dialog) {
        webkit_script_dialog_unref(d->dialog);
        d->dialog = nullptr;
    }
    d->remove_card();
    d->print_asking = false;
    // A page that is gone cannot object to its close.
    if (close_waits) d->raise_event(EventKind::CloseAnswered, 1);
}

// A script run on the user's behalf stands for a click.
void PageGuard::note_user_input() { impl_->activation = impl_->last_click = g_get_monotonic_time(); }

void PageGuard::fullscreen_input(int32_t& input, int32_t& click_age_ms) const {
    const Impl* d = impl_.get();
    const gint64 now = g_get_monotonic_time();
    click_age_ms = d->last_click ? int32_t(std::min<gint64>((now - d->last_click) / 1000, INT32_MAX)) : -1;
    if (d->last_click == 0 && d->last_key == 0) input = PageInput::Unknown;
    else if (d->last_click >= d->last_key) input = PageInput::Click;
    else input = d->last_key_bare ? PageInput::BareKey : PageInput::Key;
}

void PageGuard::set_print_dialog(std::function<bool()> open) { impl_->open_print = std::move(open); }

void PageGuard::print_closed(bool printed) {
    // Only a Cancel of the page's own print counts against the page: the
    // user's Ctrl+P is the user's.
    if (impl_->print_dialog_up && !printed) impl_->last_print_cancel = g_get_monotonic_time();
    impl_->print_dialog_up = false;
}

bool PageGuard::allow_popup() {
    Impl* d = impl_.get();
    const std::string site = d->view ? site_of(webkit_web_view_get_uri(d->view)) : std::string();
    if (!site.empty() && allowed_sites().count(site)) return true;
    const gint64 now = g_get_monotonic_time();
    if (d->activation != 0 && now - d->activation < kActivationLife) {
        d->activation = 0;  // used up: one popup per click or key
        return true;
    }
    ++d->blocked;
    d->show_bar(site);
    d->raise_event(EventKind::PopupsBlocked, d->blocked);
    return false;
}

bool PageGuard::try_close() {
    std::shared_ptr<Impl> keep = impl_;  // the wait runs other events, which may destroy us
    Impl* d = keep.get();
    if (!d->view || !*d->alive) return true;
    if (d->close != Impl::Close::None) return false;  // already asked; the answer will come
    d->close = Impl::Close::Waiting;
    d->waiting_inline = true;
    webkit_web_view_try_close(d->view);
    // A page without a question agrees before the call returns (the engine
    // knows it has no handler); one with a handler answers within
    // milliseconds: it agrees (the view's "close") or asks its question (a
    // script dialog). The wait keeps such closes as immediate as before.
    bool over = false;
    const guint timer = g_timeout_add(kCloseAnswerWaitMs, Impl::on_wait_over, &over);
    while (!over && *d->alive && d->close == Impl::Close::Waiting) g_main_context_iteration(nullptr, TRUE);
    if (!over) g_source_remove(timer);
    if (!*d->alive) return true;
    d->waiting_inline = false;
    if (d->close != Impl::Close::Agreed) return false;  // asking, or answering later
    d->close = Impl::Close::None;
    return true;
}

}  // namespace tavrel
