// The GTK toolkit's favourites file, its menus and its file choosers.
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/atomic_file.h"
#include "platform/common/favourites_store.h"
#include "platform/gtk/gtk_record.h"
#include "platform/gtk/gtk_toolkit.h"

namespace tavrel {

namespace {

// A bookmark file is a few megabytes at the most; this bounds what a wrong
// choice (a film, a disk image) costs.
constexpr goffset kMaxUserFile = 32 << 20;

// The menu on show, one at a time: a new one replaces it.
GtkWidget* g_menu = nullptr;

// What a menu item needs to report its choice. It holds a reference to the control rather than a
// pointer, because the control may be gone when the choice is delivered.
struct Pick {
    GtkToolkit* ui;
    ControlRef below;
    int32_t id;
};

// Walks the tree depth first, indenting two spaces per level: an item inside a submenu's submenu
// has depth 2 and so four spaces.
void trace_items(const std::vector<Platform::MenuItem>& items, int depth) {
    for (const auto& item : items) {
        std::fprintf(stderr, "tavrel: menu item %d %s%s\n", item.id, std::string(size_t(depth) * 2, ' ').c_str(),
                     item.text.empty() ? "----" : item.text.c_str());
        trace_items(item.items, depth + 1);
    }
}

void on_item_activate(GtkMenuItem*, gpointer data) {
    // Copied, not pointed to: the item's handler owns the original, and destroying the menu before
    // the idle call runs would free it.
    const Pick pick = *static_cast<Pick*>(data);
    // The menu is still going away: the program hears of the pick once it has.
    pick.ui->post_idle([pick] {
        Runtime& rt = pick.ui->runtime();
        // Looked up again in the idle call. If the control or its window has gone in the meantime,
        // the choice is dropped without an event.
        Control* c = rt.find(pick.below);
        Control* w = c ? rt.window_of(*c) : nullptr;
        if (w) rt.raise(*w, EventKind::MenuChosen, pick.id);
    });
}

// Each item takes the first case that fits: empty text makes a separator, children make a submenu,
// id -1 makes a greyed line, and the rest can be chosen. Submenus are built by recursion with the
// same ui and below, so a choice at any depth reports to the same window.
GtkWidget* build_menu(GtkToolkit* ui, ControlRef below, const std::vector<Platform::MenuItem>& items) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : items) {
        GtkWidget* mi;
        if (item.text.empty()) {
            mi = gtk_separator_menu_item_new();
        } else {
            // Plain text: a page's title is never read as markup or a mnemonic.
            mi = gtk_menu_item_new_with_label(item.text.c_str());
            // Keeps a long title from stretching the menu: past about 48 characters the label ends
            // in an ellipsis.
            if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(mi)); GTK_IS_LABEL(label)) {
                gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
                gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
            }
            // Children are tested before the id, so a parent with id -1 still opens. A parent gets
            // no activate handler, and its own id is never reported.
            if (!item.items.empty()) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(mi), build_menu(ui, below, item.items));
            } else if (item.id == -1) {
                gtk_widget_set_sensitive(mi, FALSE);
            } else {
                // Owned by the signal connection: the lambda below deletes it when the handler
                // goes, which is when the item is destroyed, chosen or not.
                auto* pick = new Pick{ui, below, item.id};
                g_signal_connect_data(mi, "activate", G_CALLBACK(on_item_activate), pick,
                                      [](gpointer data, GClosure*) { delete static_cast<Pick*>(data); },
                                      GConnectFlags(0));
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
    }
    // GtkMenu shows only its children here, not itself; the menu appears when show_menu pops it
    // up.
    gtk_widget_show_all(menu);
    return menu;
}

GtkWindow* main_gtk_window(GtkToolkit* ui) {
    Control* w = ui->runtime().find(ui->runtime().start_window());
    return w ? GTK_WINDOW(static_cast<Ctl*>(w)->widget) : nullptr;
}

// The event goes to the start window whatever has the focus, and is dropped if that window no
// longer exists.
void raise_on_main(GtkToolkit* ui, EventKind kind, int32_t a, int32_t b, const std::string& text) {
    Runtime& rt = ui->runtime();
    if (Control* w = rt.find(rt.start_window())) rt.raise(*w, kind, a, b, 0, text);
}

// The file's bytes, when it is a regular file of a sensible size.
bool read_user_file(const char* path, std::string& out) {
    GStatBuf st;
    // Checked before a byte is read: a directory is refused, and so is a named pipe, whose reading
    // could block the main loop. A file of exactly 32 MiB (33,554,432 bytes) still passes.
    if (g_stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxUserFile) return false;
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path, &data, &length, nullptr)) return false;
    // The explicit length keeps zero bytes inside the file. On the failing paths above, out is
    // left untouched.
    out.assign(data, length);
    g_free(data);
    return true;
}

// Returns the dialog not yet shown, so that a caller can still set it up before run_chooser shows
// it.
GtkWidget* make_chooser(GtkToolkit* ui, const std::string& title, bool save) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), main_gtk_window(ui),
                                                    save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                                    "取消", GTK_RESPONSE_CANCEL, save ? "保存" : "打开",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileFilter* pages = gtk_file_filter_new();
    gtk_file_filter_set_name(pages, "书签文件（*.html）");
    // Patterns are case-sensitive, hence both spellings; a name such as a.Html shows only under
    // the second filter.
    gtk_file_filter_add_pattern(pages, "*.html");
    gtk_file_filter_add_pattern(pages, "*.htm");
    gtk_file_filter_add_pattern(pages, "*.HTML");
    gtk_file_filter_add_pattern(pages, "*.HTM");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), pages);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "所有文件");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), all);
    if (const char* home = g_get_home_dir()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), home);
    return dialog;
}

// Carries one request from the opening of the dialog to its response, which deletes it. bytes is a
// copy, since the save call returns long before the user answers, and stays empty when opening.
struct Chosen {
    GtkToolkit* ui;
    int32_t purpose;
    bool save;
    std::string bytes;
};

void on_chooser_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* chosen = static_cast<Chosen*>(data);
    // Read before the dialog is destroyed, as the name comes from its widget. Cancelling or
    // closing leaves path null, and then no event is raised at all.
    gchar* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (path) {
        if (chosen->save) {
            // The user chose the name: a link there is followed to the file it names.
            std::string target = path;
            // Fails for a name that does not exist yet, as with a new file; target then stays the
            // path as chosen.
            if (char* real = realpath(path, nullptr)) {
                target = real;
                std::free(real);
            }
            const bool written = write_file_atomically(target, chosen->bytes, 0644);
            // Taken from path, not target, so the user is told the name they picked even when a
            // link led elsewhere.
            gchar* shown = g_filename_display_basename(path);
            raise_on_main(chosen->ui, EventKind::UserFileSaved, chosen->purpose, written ? 1 : 0, shown);
            g_free(shown);
        } else {
            std::string bytes;
            // A failed read still raises the event, with 0 and empty bytes, which sets it apart
            // from a cancelled dialog.
            const bool read = read_user_file(path, bytes);
            raise_on_main(chosen->ui, EventKind::UserFileOpened, chosen->purpose, read ? 1 : 0, bytes);
        }
        g_free(path);
    }
    delete chosen;
}

// Takes over chosen, and returns without waiting for the user.
void run_chooser(GtkToolkit* ui, Chosen* chosen, GtkWidget* dialog) {
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), chosen);
    gtk_widget_show(dialog);
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: file chooser %s\n", chosen->save ? "save" : "open");
}

}  // namespace

void GtkToolkit::open_favourites_store(const std::string& data_dir) {
    favourites_ = std::make_unique<FavouritesStore>(data_dir + "/favourites");
}

Platform::FavouritesFile GtkToolkit::read_favourites() {
    // Before open_favourites_store has run, reading reports failure with no text, and
    // write_favourites returns false.
    if (!favourites_) return {false, {}, {}};
    FavouritesStore::Loaded loaded = favourites_->read();
    if (!loaded.set_aside.empty())
        std::fprintf(stderr, "tavrel: the favourites file was damaged; kept as %s\n", loaded.set_aside.c_str());
    return {loaded.ok, std::move(loaded.text), std::move(loaded.set_aside)};
}

bool GtkToolkit::write_favourites(const std::string& text) { return favourites_ && favourites_->write(text); }

void GtkToolkit::show_menu(Control& below, const std::vector<Platform::MenuItem>& items) {
    auto& c = static_cast<Ctl&>(below);
    // Without a realized widget there is nothing to place a menu against; a menu already on show
    // is left alone.
    if (!c.widget || !gtk_widget_get_realized(c.widget)) return;
    if (g_menu) gtk_widget_destroy(g_menu);
    g_menu = build_menu(this, below.ref, items);
    // GObject sets g_menu to null when the menu is finalised, so the next call does not destroy
    // one that is already gone.
    g_object_add_weak_pointer(G_OBJECT(g_menu), reinterpret_cast<gpointer*>(&g_menu));
    gtk_menu_attach_to_widget(GTK_MENU(g_menu), c.widget, nullptr);
    // A header's menu comes where it was asked for, under the pointer.
    if (c.kind == Kind::TabStrip) gtk_menu_popup_at_pointer(GTK_MENU(g_menu), nullptr);
    else gtk_menu_popup_at_widget(GTK_MENU(g_menu), c.widget, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    if (Runtime::tracing()) trace_items(items, 0);
}

// purpose is not interpreted here; it comes back in the event so that the receiver can tell which
// request was answered.
void GtkToolkit::open_user_file(int32_t purpose, const std::string& title) {
    run_chooser(this, new Chosen{this, purpose, false, {}}, make_chooser(this, title, false));
}

void GtkToolkit::save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                                const std::string& bytes) {
    GtkWidget* dialog = make_chooser(this, title, true);
    // GTK asks about an existing file before it sends the accept response, so the response handler
    // writes without asking again.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
    run_chooser(this, new Chosen{this, purpose, true, bytes}, dialog);
}

}  // namespace tavrel
