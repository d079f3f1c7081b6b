/* The yardstick of the start-up benchmark: the least a program needs to show
 * a page with the same engine. One window of the browser's size, a notebook
 * of web views in the engine's default context (only the data and cache
 * directories are set, to the ones the browser uses), each loading the
 * address given. Nothing else: no settings, no pictures, no styling.
 *
 *     reference_browser ADDRESS [VIEWS]
 *
 * VIEWS (default 1) views all load ADDRESS, one per notebook page. Leave the
 * engine's compositing to its default, or set WEBKIT_DISABLE_COMPOSITING_MODE=1
 * in the environment to measure it without. REFERENCE_SANDBOX=1 runs the
 * pages in the engine's sandbox, as the browser does where the system allows
 * it, to tell the sandbox's own cost from the browser's. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

/* The browser's main window. */
enum { WINDOW_WIDTH = 847, WINDOW_HEIGHT = 560, MAX_VIEWS = 256 };

static gchar *xdg_dir(const char *variable, const char *under_home) {
    const char *v = g_getenv(variable);
    if (v && v[0] == '/') return g_strdup(v);
    return g_build_filename(g_get_home_dir(), under_home, NULL);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        g_printerr("usage: %s ADDRESS [VIEWS]\n", argv[0]);
        return 2;
    }
    int views = argc > 2 ? atoi(argv[2]) : 1;
    if (views < 1) views = 1;
    if (views > MAX_VIEWS) views = MAX_VIEWS;

    gtk_init(NULL, NULL);

    gchar *data_home = xdg_dir("XDG_DATA_HOME", ".local/share");
    gchar *cache_home = xdg_dir("XDG_CACHE_HOME", ".cache");
    gchar *data = g_build_filename(data_home, "tavrel", "web", NULL);
    gchar *cache = g_build_filename(cache_home, "tavrel", "web", NULL);
    WebKitWebsiteDataManager *manager =
        webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, NULL);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (g_strcmp0(g_getenv("REFERENCE_SANDBOX"), "1") == 0) webkit_web_context_set_sandbox_enabled(context, TRUE);
    g_free(data);
    g_free(cache);
    g_free(data_home);
    g_free(cache_home);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), WINDOW_WIDTH, WINDOW_HEIGHT);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget *pages = gtk_notebook_new();
    gtk_container_add(GTK_CONTAINER(window), pages);
    for (int i = 0; i < views; ++i) {
        GtkWidget *view = webkit_web_view_new_with_context(context);
        gtk_notebook_append_page(GTK_NOTEBOOK(pages), view, NULL);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    }
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(context);
    return 0;
}
