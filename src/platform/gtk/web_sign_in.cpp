/*
 * Shows a sign-in card over a tab's page when a site or proxy asks for a user name and password.
 * Attaching a view connects its "authenticate" signal; each password request is then held with a
 * reference while its card is up. The card goes when the user signs in or cancels, when the engine
 * drops the request, or when the view is detached. All of these go through one clean-up step that
 * clears the widget pointers and the request together. The view and overlay are bare pointers, so
 * detach must run while both still exist.
 */
#include "platform/gtk/web_sign_in.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

// A realm is the site's own text: shown as plain text, and not at length.
constexpr glong kRealmChars = 120;

const char* const kCss =
    "#tavrel-sign-in { background-color: #ffffff; border: 1px solid #8ea4c1; border-radius: 3px; }";

// The provider is built on the first call and then shared by later cards. The widget name has to
// match the selector in kCss, or the card gets neither background nor border.
void style(GtkWidget* w) {
    static GtkCssProvider* provider = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, kCss, -1, nullptr);
        return p;
    }();
    gtk_widget_set_name(w, "tavrel-sign-in");
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The text goes in as plain text, not markup, so a realm that contains tags is shown as written.
// The label keeps its own reference to the attribute list, which is why ours is dropped here.
GtkWidget* label(const std::string& text, bool title = false) {
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    gtk_label_set_max_width_chars(GTK_LABEL(l), 40);
    if (title) {
        PangoAttrList* bold = pango_attr_list_new();
        pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        gtk_label_set_attributes(GTK_LABEL(l), bold);
        pango_attr_list_unref(bold);
    }
    return l;
}

}  // namespace

// The card, its two entries and the request are set together in show and cleared together in
// remove_card. A null request therefore means that there is nothing to answer.
struct SignInCard::Impl {
    GtkWidget* overlay = nullptr;
    WebKitWebView* view = nullptr;
    WebKitAuthenticationRequest* request = nullptr;  // our own reference, while the card shows
    GtkWidget* card = nullptr;
    GtkWidget* user = nullptr;
    GtkWidget* password = nullptr;

    void remove_card() {
        // Destroying the card destroys the entries inside it, so all three pointers are cleared at
        // once. Calling this with no card up does nothing.
        if (card) gtk_widget_destroy(card);
        card = user = password = nullptr;
        if (request) {
            // Disconnected before the reference is dropped, since the engine may keep the request
            // alive and would otherwise still call back into this object.
            g_signal_handlers_disconnect_by_data(request, this);
            g_object_unref(request);
            request = nullptr;
        }
    }

    void answer(bool sign_in) {
        if (!request) return;
        // remove_card gives up the reference held in the request field, so this second one keeps
        // the request valid until it has been answered.
        WebKitAuthenticationRequest* r = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request));
        if (sign_in) {
            // The credential is made before remove_card because the entry texts belong to widgets
            // that the call destroys.
            WebKitCredential* credential =
                webkit_credential_new(gtk_entry_get_text(GTK_ENTRY(user)), gtk_entry_get_text(GTK_ENTRY(password)),
                                      WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
            if (Runtime::tracing()) std::fprintf(stderr, "tavrel: sign-in card answered\n");
            remove_card();
            webkit_authentication_request_authenticate(r, credential);
            webkit_credential_free(credential);
        } else {
            if (Runtime::tracing()) std::fprintf(stderr, "tavrel: sign-in card cancelled\n");
            // The card goes first, which also disconnects the "cancelled" handler, so our own
            // cancel does not come back through on_request_cancelled.
            remove_card();
            webkit_authentication_request_cancel(r);
        }
        if (view) gtk_widget_grab_focus(GTK_WIDGET(view));
        g_object_unref(r);
    }

    // Serves both the button's "clicked" and the entries' "activate", as both signals pass the
    // widget and then the data pointer.
    static void on_sign_in(GtkWidget*, gpointer p) { static_cast<Impl*>(p)->answer(true); }
    static void on_cancel(GtkButton*, gpointer p) { static_cast<Impl*>(p)->answer(false); }
    // The engine gave up on the request (the page went on): the card goes with it.
    static void on_request_cancelled(WebKitAuthenticationRequest*, gpointer p) { static_cast<Impl*>(p)->remove_card(); }

    void show(WebKitAuthenticationRequest* r) {
        // There is one set of pointers, so an earlier card must go before they are overwritten;
        // otherwise it would stay on the overlay with nothing left to remove it.
        remove_card();
        request = WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(r));
        g_signal_connect(request, "cancelled", G_CALLBACK(on_request_cancelled), this);

        card = gtk_event_box_new();
        style(card);
        // An overlay child fills the overlay by default. These alignments keep the card at its own
        // size, centred and 48 pixels below the top.
        gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(card, GTK_ALIGN_START);
        gtk_widget_set_margin_top(card, 48);
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_container_set_border_width(GTK_CONTAINER(column), 14);
        gtk_widget_set_size_request(column, 340, -1);
        gtk_container_add(GTK_CONTAINER(card), column);

        const gchar* host = webkit_authentication_request_get_host(request);
        const bool proxy = webkit_authentication_request_is_for_proxy(request);
        gtk_box_pack_start(GTK_BOX(column), label("需要身份验证", true), FALSE, FALSE, 0);
        std::string who = std::string(proxy ? "代理服务器 " : "") + (host ? host : "") + " 要求输入用户名和密码";
        gtk_box_pack_start(GTK_BOX(column), label(who), FALSE, FALSE, 0);
        if (const gchar* realm = webkit_authentication_request_get_realm(request); realm && *realm) {
            gchar* valid = g_utf8_make_valid(realm, -1);
            // The substring is counted in characters and needs valid UTF-8, hence the repair
            // first. A realm of 200 characters is cut to 120, and one of 10 keeps its 10 because
            // the end may not pass the text's length.
            gchar* cut = g_utf8_substring(valid, 0, std::min<glong>(g_utf8_strlen(valid, -1), kRealmChars));
            gtk_box_pack_start(GTK_BOX(column), label(std::string("该站点提示：") + cut), FALSE, FALSE, 0);
            g_free(cut);
            g_free(valid);
        }

        GtkWidget* grid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
        gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
        GtkWidget* user_label = gtk_label_new("用户名");
        GtkWidget* password_label = gtk_label_new("密码");
        user = gtk_entry_new();
        password = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
        gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
        gtk_widget_set_hexpand(user, TRUE);
        gtk_widget_set_hexpand(password, TRUE);
        // The labels name their boxes for a screen reader, as a form's labels do.
        gtk_label_set_mnemonic_widget(GTK_LABEL(user_label), user);
        gtk_label_set_mnemonic_widget(GTK_LABEL(password_label), password);
        atk_object_set_name(gtk_widget_get_accessible(user), "用户名");
        atk_object_set_name(gtk_widget_get_accessible(password), "密码");
        gtk_grid_attach(GTK_GRID(grid), user_label, 0, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), user, 1, 0, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), password_label, 0, 1, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), password, 1, 1, 1, 1);
        gtk_box_pack_start(GTK_BOX(column), grid, FALSE, FALSE, 0);
        // Only the user name is filled in from a credential the engine proposes; the password box
        // stays empty. The credential returned is ours to free.
        if (WebKitCredential* known = webkit_authentication_request_get_proposed_credential(request)) {
            if (const gchar* name = webkit_credential_get_username(known)) gtk_entry_set_text(GTK_ENTRY(user), name);
            webkit_credential_free(known);
        }

        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_halign(row, GTK_ALIGN_END);
        GtkWidget* sign_in = gtk_button_new_with_label("登录");
        GtkWidget* cancel = gtk_button_new_with_label("取消");
        g_signal_connect(sign_in, "clicked", G_CALLBACK(on_sign_in), this);
        g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel), this);
        // Enter in either box signs in.
        g_signal_connect(user, "activate", G_CALLBACK(on_sign_in), this);
        g_signal_connect(password, "activate", G_CALLBACK(on_sign_in), this);
        gtk_box_pack_start(GTK_BOX(row), sign_in, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), cancel, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);

        gtk_widget_show_all(card);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), card);
        // The entry can take the focus only once it sits in a window, so this follows adding the
        // card to the overlay.
        gtk_widget_grab_focus(user);
        if (Runtime::tracing()) std::fprintf(stderr, "tavrel: sign-in card shown\n");
    }

    static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* r, gpointer p) {
        // Client certificates and their PINs are the engine's own business.
        switch (webkit_authentication_request_get_scheme(r)) {
            case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
            case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
            case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
                return FALSE;
            default: break;
        }
        static_cast<Impl*>(p)->show(r);
        // TRUE keeps the engine's own dialog away and lets the answer come later; the reference
        // taken in show keeps the request alive until then.
        return TRUE;
    }
};

// The card becomes a child of the overlay, which is held without a reference, so the overlay must
// still exist whenever a card is shown or removed.
SignInCard::SignInCard(GtkWidget* overlay) : impl_(std::make_unique<Impl>()) { impl_->overlay = overlay; }

SignInCard::~SignInCard() { detach(); }

void SignInCard::attach(WebKitWebView* view) {
    // One view at a time: a request still waiting on the previous view is cancelled and its
    // handler removed before the new view is stored.
    detach();
    impl_->view = view;
    g_signal_connect(view, "authenticate", G_CALLBACK(Impl::on_authenticate), impl_.get());
}

void SignInCard::detach() {
    Impl& d = *impl_;
    // The cancel can already run remove_card through the "cancelled" signal. The call that follows
    // then finds null pointers and does nothing.
    if (d.request) webkit_authentication_request_cancel(d.request);
    d.remove_card();
    if (d.view) g_signal_handlers_disconnect_by_data(d.view, impl_.get());
    d.view = nullptr;
}

}  // namespace tavrel
