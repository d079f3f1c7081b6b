// A bare window holding web views, driven line by line on stdin by
// test_web_view.py. Everything the views report, and every answer, goes to
// stdout as one JSON object per line.
//
// Commands (the last argument takes the rest of the line):
//   new ID | destroy ID
//   navigate ID TEXT | home ID | back ID | forward ID | reload ID | stop ID
//   accept ID REQUEST     (inside a new-window request: serve it with a new view ID)
//   decline               (inside a new-window request: let nobody serve it)
//   eval ID SCRIPT        (answer: {"reply":"eval","view":ID,"value":...})
//   address ID | title ID | policy | refs ID | pointer X Y | quit
//   early TEXT            (ask for a page before any view exists, as the
//                          browser does with its command line's page)
//   close-on ID KIND [A]  (destroy view ID from inside its next KIND event,
//                          with argument a equal to A when given)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <string>

#include "platform/gtk/web_view.h"

using namespace tavrel;

namespace {

// Turns lines of text into calls on web views and prints what comes back. A watch in the GTK main
// loop hands each line to handle_line, which works on the views in g_views by the ID the test
// chose; the views report through on_view_event. That handler can itself read more lines, while a
// new-window request waits for its answer, or erase the view that is reporting. The engine has to
// exist before the first view and outlive the last, so main creates it first and resets it after
// clearing g_views.
std::unique_ptr<WebEngine, void (*)(WebEngine*)> g_engine(nullptr, destroy_web_engine);
// Owns the views: erasing an entry destroys its view, and pointers from find or engine_view must
// not be used after that.
std::map<int, std::unique_ptr<GtkWebView>> g_views;
GtkWidget* g_window = nullptr;
GtkWidget* g_row = nullptr;
// Both on_input and serve_request_from_input read through this one channel, since lines already in
// its buffer could not be seen by another reader of stdin.
GIOChannel* g_input = nullptr;

// A rule for one event: on_view_event drops it as it fires. With match_a false, any value of a
// fits.
struct CloseOn {
    std::string kind;
    bool match_a = false;
    int32_t a = 0;
};
std::map<int, CloseOn> g_close_on;

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void emit_line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Inserts value_json as it stands, so the caller passes finished JSON: "true", a number, or text
// already run through json_text.
void reply(const char* what, int id, const std::string& value_json) {
    emit_line(std::string("{\"reply\":\"") + what + "\",\"view\":" + std::to_string(id) +
              ",\"value\":" + value_json + "}");
}

// These names are also what close-on is compared with, so "Other" there fits every kind not listed
// here.
const char* kind_name(EventKind k) {
    switch (k) {
    case EventKind::BeforeNavigate: return "BeforeNavigate";
    case EventKind::NewWindowRequested: return "NewWindowRequested";
    case EventKind::NavigateComplete: return "NavigateComplete";
    case EventKind::DownloadBegin: return "DownloadBegin";
    case EventKind::DownloadComplete: return "DownloadComplete";
    case EventKind::ProgressChange: return "ProgressChange";
    case EventKind::StatusTextChange: return "StatusTextChange";
    case EventKind::TitleChange: return "TitleChange";
    case EventKind::CommandStateChange: return "CommandStateChange";
    default: return "Other";
    }
}

// Finds the engine's view as the first child of the view's widget, or returns null. The list is a
// copy and must be freed, but it holds no references, so looking a view up leaves the count that
// refs reports unchanged.
WebKitWebView* engine_view(int id) {
    auto it = g_views.find(id);
    if (it == g_views.end()) return nullptr;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(it->second->widget()));
    WebKitWebView* v = kids ? WEBKIT_WEB_VIEW(kids->data) : nullptr;
    g_list_free(kids);
    return v;
}

// Declared early because the calls form a circle: handle_line can create a view, whose events can
// wait in serve_request_from_input, which calls handle_line.
bool handle_line(const std::string& line);
void create_view(int id);

// Waits, inside the event, for the test to say who serves the request.
void serve_request_from_input() {
    for (;;) {
        gchar* raw = nullptr;
        gsize len = 0;
        // Blocks inside the event handler, so the main loop stands still until a line comes. At
        // the end of input the request goes unserved.
        if (g_io_channel_read_line(g_input, &raw, &len, nullptr, nullptr) != G_IO_STATUS_NORMAL) return;
        std::string line(raw, len);
        g_free(raw);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == "decline") return;
        if (line.rfind("accept ", 0) == 0) {
            handle_line(line);
            // As the browser does: waiting events run, nested, before the request returns.
            while (gtk_events_pending()) gtk_main_iteration();
            return;
        }
        // Other commands run as usual while the request waits, so the test can query or set up
        // views before it answers.
        handle_line(line);
    }
}

// Prints the event before anything else, so the test knows of a request before it has to answer
// it.
void on_view_event(int id, const Event& ev) {
    emit_line(std::string("{\"event\":\"") + kind_name(ev.kind) + "\",\"view\":" + std::to_string(id) +
              ",\"a\":" + std::to_string(ev.a) + ",\"b\":" + std::to_string(ev.b) +
              ",\"request\":" + std::to_string(ev.request) + ",\"text\":" + json_text(ev.text) + "}");
    if (ev.kind == EventKind::NewWindowRequested) serve_request_from_input();
    // Looked up only after the request is served, because lines handled there may have added or
    // replaced a rule.
    auto it = g_close_on.find(id);
    // After "close-on 3 ProgressChange 100", a ProgressChange of view 3 with a = 50 passes and one
    // with a = 100 closes it.
    if (it != g_close_on.end() && it->second.kind == kind_name(ev.kind) &&
        (!it->second.match_a || it->second.a == ev.a)) {
        // Removed before the view, so an event raised during its destruction cannot match again.
        // After the next line only id is used, which is a copy.
        g_close_on.erase(it);
        g_views.erase(id);  // the view is gone before its event handler returns
        emit_line("{\"reply\":\"closed\",\"view\":" + std::to_string(id) + ",\"value\":true}");
    }
}

void create_view(int id) {
    // A second "new" with the same ID keeps the existing view and is still answered with true.
    if (g_views.count(id)) return;
    // Captures the ID, not a pointer, so the handler looks things up afresh at each event.
    auto view = std::make_unique<GtkWebView>(*g_engine, [id](const Event& ev) { on_view_event(id, ev); });
    gtk_box_pack_start(GTK_BOX(g_row), view->widget(), TRUE, TRUE, 0);
    gtk_widget_show(view->widget());
    g_views[id] = std::move(view);
}

GtkWebView* find(int id) {
    auto it = g_views.find(id);
    return it == g_views.end() ? nullptr : it->second.get();
}

struct EvalTask {
    int id;
};

// Runs from the main loop once the script has finished, so replies to later commands may be
// printed before this one. It takes over the EvalTask made in handle_line and frees it on both
// paths.
void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EvalTask> task(static_cast<EvalTask*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        // A failed script is answered too, with an object holding the message as the value, so the
        // test is not left waiting.
        reply("eval", task->id, "{\"error\":" + json_text(error ? error->message : "?") + "}");
        if (error) g_error_free(error);
        return;
    }
    gchar* json = jsc_value_to_json(value, 0);
    reply("eval", task->id, json ? json : "null");
    g_free(json);
    g_object_unref(value);
}

// Runs one command and returns false only for quit. Commands without a view ID come first, then
// those that work without an existing view, and last those that need one.
bool handle_line(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    int id = 0;
    auto rest = [&in]() {
        std::string r;
        std::getline(in, r);
        // Drops only the space that separates the text from the word before it; further leading
        // spaces belong to the text.
        if (!r.empty() && r.front() == ' ') r.erase(0, 1);
        return r;
    };
    if (cmd == "quit") {
        gtk_main_quit();
        return false;
    }
    if (cmd == "policy") {
        WebKitSettings* s = nullptr;
        // Keeps the settings of the last view that has an engine view; with none, the answer is
        // null.
        for (auto& [vid, v] : g_views)
            if (WebKitWebView* wv = engine_view(vid)) s = webkit_web_view_get_settings(wv);
        reply("policy", 0, s ? std::to_string(webkit_settings_get_hardware_acceleration_policy(s)) : "null");
        return true;
    }
    if (cmd == "pointer") {
        int x = 0, y = 0;
        in >> x >> y;
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gdk_device_warp(pointer, gdk_display_get_default_screen(display), x, y);
        reply("pointer", 0, "true");
        return true;
    }
    if (cmd == "decline") return true;  // nothing pending outside an event
    if (cmd == "early") {
        start_first_page(*g_engine, rest());
        reply("early", 0, "true");
        return true;
    }
    in >> id;
    if (cmd == "new") {
        create_view(id);
        reply("new", id, "true");
    } else if (cmd == "accept") {
        uint64_t request = 0;
        in >> request;
        // The view must exist before it can take the request. Afterwards find cannot return null,
        // as create_view has either added the ID or found it there.
        create_view(id);
        find(id)->accept_new_window(request);
        reply("accept", id, "true");
    } else if (cmd == "close-on") {
        CloseOn c;
        in >> c.kind;
        // match_a records that a number was given, so "close-on 2 TitleChange 0" waits for a = 0
        // and is not taken for "any".
        if (in >> c.a) c.match_a = true;
        // The ID need not have a view yet, so a rule can be set before "new" or "accept". A later
        // rule for the same ID replaces this one.
        g_close_on[id] = c;
        reply("close-on", id, "true");
    } else if (GtkWebView* v = find(id)) {
        if (cmd == "destroy") {
            v->stop();
            // v dangles from here on. A close-on rule for this ID stays and would apply to a later
            // view that reuses it.
            g_views.erase(id);
            reply("destroy", id, "true");
        } else if (cmd == "navigate") {
            v->navigate(rest());
            // Says that the call was made, not that the page has loaded; the events tell that.
            reply("navigate", id, "true");
        } else if (cmd == "home") {
            v->go_home();
            reply("home", id, "true");
        } else if (cmd == "back") {
            v->go_back();
            reply("back", id, "true");
        } else if (cmd == "forward") {
            v->go_forward();
            reply("forward", id, "true");
        } else if (cmd == "reload") {
            v->reload();
            reply("reload", id, "true");
        } else if (cmd == "stop") {
            v->stop();
            reply("stop", id, "true");
        } else if (cmd == "address") {
            reply("address", id, json_text(v->location_address()));
        } else if (cmd == "title") {
            reply("title", id, json_text(v->location_title()));
        } else if (cmd == "refs") {
            WebKitWebView* wv = engine_view(id);
            reply("refs", id, wv ? std::to_string(G_OBJECT(wv)->ref_count) : "0");
        } else if (cmd == "eval") {
            WebKitWebView* wv = engine_view(id);
            std::string script = rest();
            if (!wv) {
                reply("eval", id, "{\"error\":\"no engine view\"}");
            } else {
                // The script stands for the user's click: it may open one popup.
                find(id)->note_user_input();
                // A length of -1 means the script ends at its zero byte. The new EvalTask passes
                // to on_eval_done, which frees it.
                webkit_web_view_evaluate_javascript(wv, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                    on_eval_done, new EvalTask{id});
            }
        } else {
            reply("unknown", id, json_text(line));
        }
    } else {
        // No view has this ID. A line without a readable ID ends here as well, with ID 0, unless a
        // view 0 exists.
        reply("missing", id, json_text(line));
    }
    return true;
}

// One read may bring several lines into the channel's buffer, so the loop goes on while input is
// there.
gboolean on_input(GIOChannel* channel, GIOCondition cond, gpointer) {
    do {
        gchar* raw = nullptr;
        gsize len = 0;
        GIOStatus st = g_io_channel_read_line(channel, &raw, &len, nullptr, nullptr);
        // When the test closes the pipe or goes away, the program ends as it does on quit.
        if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
        if (st != G_IO_STATUS_NORMAL) break;
        std::string line(raw, len);
        g_free(raw);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty() && !handle_line(line)) return G_SOURCE_REMOVE;
    } while (g_io_channel_get_buffer_condition(channel) & G_IO_IN);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebEngineSettings settings;
    if (argc > 1) settings.data_dir = argv[1];
    if (argc > 2) settings.cache_dir = argv[2];
    if (argc > 3) settings.home_page = argv[3];
    if (argc > 4) settings.search_template = argv[4];
    // release hands the bare pointer over, so that g_engine destroys it with destroy_web_engine.
    g_engine.reset(make_web_engine(settings).release());

    g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(g_window), FALSE);
    // At the screen's origin and without a frame, so the screen coordinates of the pointer command
    // can serve as window coordinates.
    gtk_window_move(GTK_WINDOW(g_window), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(g_window), 1000, 700);
    g_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Gives the views equal widths: two in a 1000 pixel window get 500 each.
    gtk_box_set_homogeneous(GTK_BOX(g_row), TRUE);
    gtk_container_add(GTK_CONTAINER(g_window), g_row);
    gtk_widget_show_all(g_window);

    g_input = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(g_input, nullptr, nullptr);  // lines are raw bytes, broken UTF-8 included
    g_io_add_watch(g_input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
    // Sent once the watch is in place, with the process ID as its value.
    emit_line("{\"reply\":\"ready\",\"view\":0,\"value\":" + std::to_string(getpid()) + "}");

    gtk_main();

    // Views go first, as each was built on a reference to the engine and its widget sits in the
    // window's row. The "bye" after them shows that the teardown came to its end.
    g_views.clear();
    gtk_widget_destroy(g_window);
    g_engine.reset();
    emit_line("{\"reply\":\"bye\",\"view\":0,\"value\":true}");
    return 0;
}
