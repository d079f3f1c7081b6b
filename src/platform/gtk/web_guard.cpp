#include "platform/gtk/web_guard.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/gtk/gtk_language.h"

namespace tavrel {

namespace {

// The scheme of the error pages' buttons. A press is honoured only with the
// token of the error page on show, which no other page ever sees.
constexpr const char* kActionScheme = "tavrel-error";
// Marks a history item whose page was the answer to a form.
constexpr const char* kFormAnswerMark = "tavrel-form-answer";

// Serves as both the dialog's window title and its headline.
const char* const kResubmitTitle = "确认重新提交表单";
const char* const kResubmitText =
    "您要打开的网页用到了您之前填写的信息。再次打开会把这些信息重新发送一次，"
    "可能会重复您已经做过的操作（例如再次付款或再次发帖）。";

// Unset, empty and exactly "0" mean off; any other value, "false" included, turns the trace output
// on.
bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// The result can stand in element text as well as inside a quoted attribute, because quotes are
// escaped along with the angle brackets and the ampersand. GLib's buffer is copied before it is
// freed.
std::string escape(const std::string& text) {
    gchar* e = g_markup_escape_text(text.c_str(), -1);
    std::string out = e;
    g_free(e);
    return out;
}

std::string host_of(const std::string& uri) {
    std::string host;
    if (GUri* u = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        if (const char* h = g_uri_get_host(u)) host = h;
        g_uri_unref(u);
    }
    return host;
}

// Matches what the engine itself labels a resubmission, and also a POST that arrives as a reload
// or a history step. A form sent for the first time is a POST with another navigation type, so it
// passes without a question, and so does the reload of a page fetched with GET.
bool is_resubmission(WebKitNavigationAction* action, WebKitURIRequest* req) {
    const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
    if (type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) return true;
    const char* method = webkit_uri_request_get_http_method(req);
    const bool post = method && g_ascii_strcasecmp(method, "POST") == 0;
    return post && (type == WEBKIT_NAVIGATION_TYPE_RELOAD || type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD);
}

// --- the error pages -----------------------------------------------------------------

enum class Failure {
    Refused, Reset, NameNotFound, TimedOut, Certificate, RestrictedPort, Blocked, UnknownScheme, LinkRefused,
    FileMissing, Cancelled, CookiesTooLarge, Other
};

Failure classify(const GError* error) {
    if (error->domain == G_RESOLVER_ERROR) return Failure::NameNotFound;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE: return Failure::Refused;
        case G_IO_ERROR_HOST_NOT_FOUND: return Failure::NameNotFound;
        case G_IO_ERROR_TIMED_OUT: return Failure::TimedOut;
        case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
        case G_IO_ERROR_MESSAGE_TOO_LARGE: return Failure::Reset;
        case G_IO_ERROR_NOT_FOUND: return Failure::FileMissing;
        default: break;
        }
    }
    if (error->domain == G_TLS_ERROR) return Failure::Certificate;
    if (error->domain == WEBKIT_POLICY_ERROR) {
        switch (error->code) {
        case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT: return Failure::RestrictedPort;
        case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: return Failure::UnknownScheme;
        default: break;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return Failure::UnknownScheme;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return Failure::FileMissing;
        case WEBKIT_NETWORK_ERROR_CANCELLED: return Failure::Cancelled;
        default: break;
        }
    }
    return Failure::Other;
}

// The ports no browser sends a web request to, since a page could use such
// a request to speak another protocol to a service there (the list browsers
// share; the engine keeps its own copy and commits a blank page instead).
bool is_restricted_port(int port) {
    static const int ports[] = {1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,
                                37,   42,   43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,
                                109,  110,  111,  113,  115,  117,  119,  123,  135,  137,  139,  143,  161,
                                179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,  540,
                                548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720,
                                1723, 2049, 3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668,
                                6669, 6679, 6697, 10080};
    for (int p : ports)
        if (p == port) return true;
    return false;
}

int port_of(const std::string& uri) {
    int port = -1;
    if (GUri* u = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        port = g_uri_get_port(u);
        g_uri_unref(u);
    }
    return port;
}

struct ErrorText {
    const char* title;
    std::string what;   // HTML, escaped
    std::string advice; // HTML, escaped
};

ErrorText describe(Failure f, const std::string& host, const std::string& uri) {
    const std::string h = "<b>" + escape(host.empty() ? "此网站" : host) + "</b>";
    switch (f) {
    case Failure::Refused:
        return {"无法连接到此网站", h + " 拒绝了连接请求。",
                "请检查地址是否正确。如果网站暂时没有运行，稍后点击“重试”。"};
    case Failure::Reset:
        return {"连接已中断", "与 " + h + " 的连接被意外断开。",
                "请稍后重试。如果此网站总是这样，可能是它保存在本机的数据（Cookie）过多，"
                "清除此网站的数据通常可以解决。"};
    case Failure::NameNotFound:
        return {"找不到此网站", "找不到 " + h + " 的服务器地址。",
                "请检查地址是否拼写正确，以及网络是否已经连接。"};
    case Failure::TimedOut:
        return {"连接超时", h + " 响应时间过长。", "网站可能过于繁忙或网络不通，请稍后重试。"};
    case Failure::Certificate:
        return {"此网站的安全证书有问题", "", ""};
    case Failure::RestrictedPort: {
        const int port = port_of(uri);
        const std::string which = port > 0 ? " " + std::to_string(port) + " " : "";
        return {"此端口不能用于打开网页",
                "此地址使用的端口" + which + "通常留给其他网络服务（例如邮件或文件传输），"
                "为了防止网页借此攻击这些服务，浏览器不会向它发送网页请求。",
                "请检查地址中的端口号是否正确。"};
    }
    case Failure::Blocked:
        return {"无法打开此网页", "浏览器拒绝打开此地址，没有向 " + h + " 发出请求。",
                "请检查地址是否正确。"};
    case Failure::UnknownScheme: {
        const char* scheme = g_uri_peek_scheme(uri.c_str());
        const std::string named = scheme ? "以“" + escape(scheme) + ":”开头的" : "这类";
        return {"无法打开此类地址", "浏览器不能打开" + named + "地址，本机也没有打开它的程序。",
                "请检查地址是否正确。"};
    }
    case Failure::LinkRefused: {
        const char* scheme = g_uri_peek_scheme(uri.c_str());
        const std::string named = scheme ? "以“" + escape(scheme) + ":”开头的" : "这个";
        return {"此地址要用其他程序打开",
                named + "地址要交给本机的其他程序打开；没有得到您在网页上的同意，浏览器没有打开它。",
                "如果您确实要打开它，请点击网页上指向它的链接，并在浏览器询问时选择允许。"};
    }
    case Failure::FileMissing:
        return {"找不到此文件", "此文件不存在，或已被移动、删除。", "请检查地址中的文件路径是否正确。"};
    case Failure::Cancelled:
        return {"网页载入已中止", "载入 " + h + " 的网页时，载入在完成之前被中止了。",
                "点击“重试”再次载入此网页。"};
    case Failure::CookiesTooLarge:
        return {"此网站的 Cookie 太大",
                "此网站的 Cookie 太大，" + h + " 的服务器拒绝了请求。这些 Cookie 是网站保存在本机的数据，"
                "每次访问都会发给它；数据太多时，服务器就不再接受。",
                "清除此网站的 Cookie 后重试通常可以解决；您可能需要重新登录此网站。"};
    case Failure::Other:
        break;
    }
    return {"无法打开此网页", "打开此网页时出错。", "请检查地址是否正确，然后重试。"};
}

// The engine's own line about what failed, in Chinese for the failures
// users meet most; the engine's text follows it on the page as it is.
const char* detail_in_chinese(Failure f) {
    switch (f) {
    case Failure::Refused: return "连接被拒绝：服务器没有在此端口上接受连接。";
    case Failure::NameNotFound: return "无法解析主机名：域名系统（DNS）没有找到此网站的地址。";
    case Failure::TimedOut: return "连接超时：服务器在规定的时间内没有应答。";
    case Failure::Reset: return "连接被重置：连接在传输途中被服务器或网络断开。";
    case Failure::Certificate: return "安全连接（TLS）失败：无法与此网站建立可信的加密连接。";
    default: return nullptr;
    }
}

// The flags are a bit set, so several lines can appear: unknown CA together with expired gives two
// items, in the order of the table.
std::string certificate_problems(GTlsCertificateFlags flags) {
    struct Row {
        GTlsCertificateFlags flag;
        const char* text;
    };
    static const Row rows[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "证书不是由受信任的机构颁发的（颁发者未知或为自签名证书）。"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "证书上的名称与此网站的地址不符。"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "证书尚未生效（也可能是本机的时间不对）。"},
        {G_TLS_CERTIFICATE_EXPIRED, "证书已过期（也可能是本机的时间不对）。"},
        {G_TLS_CERTIFICATE_REVOKED, "证书已被颁发机构吊销。"},
        {G_TLS_CERTIFICATE_INSECURE, "证书使用的加密算法不安全。"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "验证证书时出错。"},
    };
    std::string out;
    for (const Row& r : rows)
        if (flags & r.flag) out += std::string("<li>") + r.text + "</li>";
    // Reached when no bit of the table is set, for example with flags of 0, so that the list on
    // the page is not empty.
    if (out.empty()) out = "<li>无法验证此网站的证书。</li>";
    return "<ul>" + out + "</ul>";
}

// The class names must match those written by show_error_page. The style is placed inside the
// page, which therefore needs no further load to look right.
const char* const kPageStyle =
    "body{margin:0;font-family:sans-serif;background:#f7f7f7;color:#333}"
    "main{margin:40px 48px;max-width:640px}"
    "h1{font-size:24px;font-weight:normal;margin:0 0 16px}"
    ".addr{font-family:monospace;word-break:break-all;color:#555;margin:12px 0}"
    ".detail{font-size:12px;color:#888;word-break:break-all}"
    ".buttons{margin:20px 0}"
    "a.button{display:inline-block;padding:8px 24px;margin-right:12px;background:#2b6cd4;color:#fff;"
    "text-decoration:none;border-radius:3px}"
    "a.plain{background:#e4e4e4;color:#333}"
    ".warn{border:1px solid #d33;background:#fff0f0;padding:12px 16px;margin-top:24px}"
    "a.danger{background:#c22}";

}  // namespace

struct LoadGuard::State {
    WebKitWebContext* context;
    WebKitWebView* view;
    std::function<void()> settle;
    // Shared with callbacks that may run after this object is gone. They hold their own copy of
    // the pointer and read the flag before touching the state; the guard's destructor sets it to
    // false.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The question before a form is sent again, and what each answer does.
    GtkWidget* dialog = nullptr;
    // Set while a question is open. It holds a reference to the decision or history item
    // concerned, so it has to be run, not merely dropped, for that reference to be released.
    std::function<void(bool)> on_answer;
    // Set just before an approved history step and used up by the resubmission that step causes. A
    // navigation of another kind clears it.
    bool pass_next_resend = false;  // the user has just said yes to this one
    // Carries the request's method from the policy decision to the commit, where the history item
    // can be marked.
    bool pending_post = false;      // the navigation about to commit sends a form

    // The error page on show, if any.
    std::string failed_uri;
    // The load of a page of the browser's own (an error page, a held page)
    // under own_uri: asked for, then started; the commit that follows that
    // start under own_uri is that page. Any other start in between is
    // another load, which the browser's page gave way to.
    enum class OwnLoad { None, Asked, Started } own_load = OwnLoad::None;
    std::string own_uri;
    bool own_page_committed = false;
    std::string token;
    GTlsCertificate* certificate = nullptr;
    bool offers_clearing = false;          // the site's data, all of it
    bool offers_cookie_clearing = false;   // the site's cookies

    // What the load under way set out for: the target of the main-frame
    // navigation let through last, taken over as the load starts.
    std::string decided_uri, started_uri;
    // Navigations let through, and how many there were when the load under
    // way started: a cancelled load after which another was let through
    // gave way to it.
    uint64_t navigations = 0, navigations_at_start = 0;
    // The user pressed Stop (or Esc): the cancel that follows is theirs.
    bool user_stopped = false;
    // The server refused the main page for its cookies; the response was
    // held back and the cancel it causes shows the browser's page instead.
    bool refused_for_cookies = false;
    // The address the user asked this view for (typed, a bookmark, the
    // command line), until its navigation is decided; whether the decided
    // and the started load were that one.
    std::string asked_uri;
    bool decided_by_user = false, started_by_user = false;
    // A load the network stack cancelled on its own was asked for again,
    // once, until the next commit.
    bool retried_cancel = false;

    bool shows_a_page() const {
        return webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view)) != nullptr;
    }

    State(WebKitWebContext* c, WebKitWebView* v, std::function<void()> f)
        : context(c), view(v), settle(std::move(f)) {}

    // Closes the question; its answer (no, unless go_on) runs once.
    void close_question(bool go_on) {
        // The handlers go first, so that nothing emitted while the dialog is destroyed can lead
        // back into this function.
        if (dialog) {
            g_signal_handlers_disconnect_by_data(dialog, this);
            gtk_widget_destroy(dialog);
            dialog = nullptr;
        }
        // The answer is moved out and the member emptied before the call, so the callback runs
        // once even if it leads to another question or to a second close. The explicit null is
        // needed because a moved-from std::function has no specified content. With nothing
        // pending, this does nothing.
        if (auto answer = std::move(on_answer)) {
            on_answer = nullptr;
            answer(go_on);
        }
    }

    void ask_before_resending(std::function<void(bool)> answer);
    void hold_until_answered(WebKitPolicyDecision* decision);
    bool ask_before_history_step(int delta);
    void show_error_page(const std::string& uri, Failure f, const std::string& detail,
                         GTlsCertificateFlags cert_flags);
    // The same from an idle call, for failures found inside the engine's signals.
    void show_error_page_soon(const std::string& uri, Failure f);
    void run_action(const std::string& action);
    void clear_site_data_then_retry(WebKitWebsiteDataTypes types);
    // A response the server gave instead of the page: true when the guard
    // took it over (the browser's page follows).
    bool take_response(WebKitResponsePolicyDecision* decision);
};

namespace {

// Only the button that continues counts as a yes. Escape and the window's close button arrive with
// other response codes and so count as a no.
void on_resubmit_answer(GtkDialog*, gint response, gpointer data) {
    static_cast<LoadGuard::State*>(data)->close_question(response == GTK_RESPONSE_ACCEPT);
}

}  // namespace

void LoadGuard::State::ask_before_resending(std::function<void(bool)> answer) {
    // A second question for the same tab replaces the first, which counts as a no.
    close_question(false);
    // Must follow the close above, which runs and empties this same member.
    on_answer = std::move(answer);

    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // For a view not yet placed in a window, GTK returns the outermost widget, which need not be a
    // window; the dialog then has no parent.
    GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
    dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                    GTK_BUTTONS_NONE, "%s", kResubmitTitle);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kResubmitText);
    gtk_window_set_title(GTK_WINDOW(dialog), kResubmitTitle);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "取消", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "继续", GTK_RESPONSE_ACCEPT);
    // Sending again is the step that cannot be undone; Enter keeps the page as it is.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Not modal: the other tabs stay usable while this one waits.
    g_signal_connect(dialog, "response", G_CALLBACK(on_resubmit_answer), this);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

// A reload of a page that answered a form: the engine waits for the answer.
void LoadGuard::State::hold_until_answered(WebKitPolicyDecision* decision) {
    // The reference keeps the undecided request alive after the signal handler returns, since an
    // answer can take as long as the user likes. The callback settles it once, with use or ignore,
    // and then releases it. The caller has to return TRUE meanwhile, so that nobody else decides
    // it.
    auto* held = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    ask_before_resending([this, held](bool go_on) {
        if (go_on) {
            webkit_policy_decision_use(held);
        } else {
            webkit_policy_decision_ignore(held);
        }
        g_object_unref(held);
        // Refresh showed the tab as loading; nothing will load now.
        if (!go_on && settle) settle();
    });
}

// Back and Forward are asked about before the engine is told: a history
// step it was told of and then refused leaves the engine unable to take
// that step again.
bool LoadGuard::State::ask_before_history_step(int delta) {
    // Only the sign of delta matters: a negative value looks at the item just behind, anything
    // else at the one just ahead. False means there is no such item or it is unmarked, and the
    // caller takes the step itself.
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    WebKitBackForwardListItem* item = delta < 0 ? webkit_back_forward_list_get_back_item(list)
                                                : webkit_back_forward_list_get_forward_item(list);
    if (!item || !g_object_get_data(G_OBJECT(item), kFormAnswerMark)) return false;
    // The list may drop the item while the question is open, so the callback keeps its own
    // reference and releases it for either answer.
    g_object_ref(item);
    ask_before_resending([this, item](bool go_on) {
        if (go_on) {
            // Has to be set before the step: the step reaches on_decide_policy as a resubmission,
            // and without the flag the user would be asked a second time.
            pass_next_resend = true;
            webkit_web_view_go_to_back_forward_list_item(view, item);
        }
        g_object_unref(item);
    });
    return true;
}

void LoadGuard::State::show_error_page(const std::string& uri, Failure f, const std::string& detail,
                                       GTlsCertificateFlags cert_flags) {
    failed_uri = uri;
    gchar* t = g_uuid_string_random();
    token = t;
    g_free(t);
    const std::string host = host_of(uri);
    offers_clearing = f == Failure::Reset && !host.empty();
    offers_cookie_clearing = f == Failure::CookiesTooLarge && !host.empty();
    const ErrorText text = describe(f, host, uri);
    const std::string action = std::string(kActionScheme) + ":";
    const std::string suffix = "?t=" + token;

    std::string body = std::string("<h1>") + text.title + "</h1>";
    if (f == Failure::Certificate) {
        body += "<p>" + escape(host.empty() ? uri : host) +
                " 出示的安全证书无法证明它的身份，因此这个连接并不安全：</p>" +
                certificate_problems(cert_flags);
    } else {
        body += "<p>" + text.what + "</p><p>" + text.advice + "</p>";
    }
    body += "<div class=addr>" + escape(uri) + "</div>";
    const char* chinese = detail_in_chinese(f);
    if (chinese || !detail.empty()) {
        body += "<div class=detail>";
        if (chinese) body += std::string("<p>") + chinese + "</p>";
        if (!detail.empty()) body += "<p>" + escape(detail) + "</p>";
        body += "</div>";
    }
    body += "<div class=buttons>";
    // The way on comes first: Tab from the top of the page reaches it first.
    if (offers_cookie_clearing)
        body += "<a class=button id=clear-cookies href='" + action + "cookies" + suffix + "'>清除此网站的 Cookie 并重试</a>";
    body += "<a class='button" + std::string(offers_cookie_clearing ? " plain" : "") + "' id=retry href='" + action +
            "retry" + suffix + "'>重试</a>";
    if (offers_clearing)
        body += "<a class='button plain' id=clear href='" + action + "clear" + suffix + "'>清除此网站的数据并重试</a>";
    body += "</div>";
    if (f == Failure::Certificate && certificate && !host.empty()) {
        body += "<div class=warn><p><b>警告：</b>继续访问时，别人可能看到或篡改您与此网站之间的一切内容，"
                "包括密码和付款信息。除非您确切知道这个网站为什么会这样，否则请不要继续。</p>"
                "<a class='button danger' id=proceed href='" + action + "proceed" + suffix +
                "'>我了解风险，本次运行中继续访问 " + escape(host) + "</a></div>";
    }
    const std::string html = std::string("<!DOCTYPE html><html><head><meta charset='utf-8'><title>") +
                             text.title + "</title><style>" + kPageStyle + "</style></head><body><main>" +
                             body + "</main></body></html>";
    if (tracing()) std::fprintf(stderr, "tavrel: error page %s %s\n", text.title, uri.c_str());
    own_load = OwnLoad::Asked;
    own_uri = uri;
    webkit_web_view_load_alternate_html(view, html.c_str(), uri.c_str(), nullptr);
}

namespace {

struct PendingPage {
    LoadGuard::State* state;
    std::shared_ptr<bool> alive;
    std::string uri;
    Failure failure;
};

gboolean show_pending_page(gpointer data) {
    auto* p = static_cast<PendingPage*>(data);
    if (*p->alive) p->state->show_error_page(p->uri, p->failure, {}, static_cast<GTlsCertificateFlags>(0));
    delete p;
    return G_SOURCE_REMOVE;
}

}  // namespace

void LoadGuard::State::show_error_page_soon(const std::string& uri, Failure f) {
    g_idle_add(show_pending_page, new PendingPage{this, alive, uri, f});
}

namespace {

// Made when a button press is accepted and deleted by the idle callback that receives it.
struct PendingAction {
    LoadGuard::State* state;
    std::shared_ptr<bool> alive;
    std::string action;
};

// Runs after the policy handler has returned, so the new load does not start in the middle of a
// decision. If the guard went away in between, the state is left alone and only the record is
// freed.
gboolean run_pending_action(gpointer data) {
    auto* p = static_cast<PendingAction*>(data);
    if (*p->alive) p->state->run_action(p->action);
    delete p;
    return G_SOURCE_REMOVE;
}

struct Clearing {
    std::shared_ptr<bool> alive;
    LoadGuard::State* state;
    WebKitWebsiteDataManager* manager;
    std::string host;
    std::string uri;
    WebKitWebsiteDataTypes types;
};

void after_removal(GObject*, GAsyncResult* result, gpointer data) {
    auto* c = static_cast<Clearing*>(data);
    WebKitWebsiteDataManager* manager = c->manager;
    if (result) webkit_website_data_manager_remove_finish(manager, result, nullptr);
    if (tracing()) std::fprintf(stderr, "tavrel: site data of %s cleared\n", c->host.c_str());
    if (*c->alive) webkit_web_view_load_uri(c->state->view, c->uri.c_str());
    g_object_unref(manager);
    delete c;
}

// The engine names site data by its registrable domain: "example.com" holds
// the data of www.example.com too.
bool data_belongs_to(const char* name, const std::string& host) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    if (host == name) return true;
    return host.size() > n && host.compare(host.size() - n, n, name) == 0 && host[host.size() - n - 1] == '.';
}

void after_fetch(GObject*, GAsyncResult* result, gpointer data) {
    auto* c = static_cast<Clearing*>(data);
    GList* all = webkit_website_data_manager_fetch_finish(c->manager, result, nullptr);
    GList* mine = nullptr;
    for (GList* l = all; l; l = l->next) {
        auto* d = static_cast<WebKitWebsiteData*>(l->data);
        if (data_belongs_to(webkit_website_data_get_name(d), c->host)) mine = g_list_prepend(mine, d);
    }
    if (mine) {
        webkit_website_data_manager_remove(c->manager, c->types, mine, nullptr, after_removal, c);
        g_list_free(mine);
    } else {
        after_removal(nullptr, nullptr, c);
    }
    g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

void LoadGuard::State::clear_site_data_then_retry(WebKitWebsiteDataTypes types) {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(view);
    auto* c = new Clearing{alive, this, WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(manager)), host_of(failed_uri),
                           failed_uri, types};
    webkit_website_data_manager_fetch(manager, types, nullptr, after_fetch, c);
}

namespace {

// A server that refuses a request for its cookies answers 431, or a plain
// 400 that only its page explains. Such a 400 counts as the cookies' when
// the request carried more of them than common servers take in a header
// (8 KB there, with the request's other headers).
constexpr size_t kCookieHeaderSuspectBytes = 7 * 1024;

struct HeldResponse {
    std::shared_ptr<bool> alive;
    LoadGuard::State* state;
    WebKitPolicyDecision* decision;
};

void on_request_cookies(GObject* source, GAsyncResult* result, gpointer data) {
    auto* h = static_cast<HeldResponse*>(data);
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    size_t bytes = 0;
    for (GList* l = cookies; l; l = l->next) {
        auto* c = static_cast<SoupCookie*>(l->data);
        const char* name = soup_cookie_get_name(c);
        const char* value = soup_cookie_get_value(c);
        bytes += (name ? std::strlen(name) : 0) + (value ? std::strlen(value) : 0) + 3;  // "=" and "; "
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (*h->alive) {
        if (tracing()) std::fprintf(stderr, "tavrel: 400 with %zu bytes of cookies\n", bytes);
        if (bytes > kCookieHeaderSuspectBytes) {
            h->state->refused_for_cookies = true;
            webkit_policy_decision_ignore(h->decision);
        } else {
            webkit_policy_decision_use(h->decision);
        }
    }
    g_object_unref(h->decision);
    delete h;
}

}  // namespace

bool LoadGuard::State::take_response(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status != 431 && status != 400) return false;
    if (tracing()) std::fprintf(stderr, "tavrel: main page answered %u\n", status);
    if (status == 431) {
        // The server's own page would only say what its number says; ours
        // offers the way out. The cancel this causes shows it.
        refused_for_cookies = true;
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        return true;
    }
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return false;
    WebKitCookieManager* cookies =
        webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view));
    // The engine waits for the answer while the request's cookies are counted.
    webkit_cookie_manager_get_cookies(
        cookies, uri, nullptr, on_request_cookies,
        new HeldResponse{alive, this, WEBKIT_POLICY_DECISION(g_object_ref(decision))});
    return true;
}

void LoadGuard::State::run_action(const std::string& action) {
    if (tracing()) std::fprintf(stderr, "tavrel: error page action %s\n", action.c_str());
    const std::string uri = failed_uri;
    // One press, one action: the page's buttons are spent.
    token.clear();
    if (action == "retry") {
        webkit_web_view_load_uri(view, uri.c_str());
    } else if (action == "proceed" && certificate) {
        const std::string host = host_of(uri);
        if (!host.empty()) webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
        webkit_web_view_load_uri(view, uri.c_str());
    } else if (action == "clear" && offers_clearing) {
        clear_site_data_then_retry(WEBKIT_WEBSITE_DATA_ALL);
    } else if (action == "cookies" && offers_cookie_clearing) {
        clear_site_data_then_retry(WEBKIT_WEBSITE_DATA_COOKIES);
    }
}

namespace {

// "tavrel-error:ACTION?t=TOKEN" -> ACTION, when the token is the one expected.
std::string action_of(const std::string& uri, const std::string& token) {
    // With the token "abc", "tavrel-error:retry?t=abc" has a prefix of 13 characters, "?t=" at 18
    // and the token from 21, which leaves the 5 characters "retry". The token is compared to the
    // end of the address, so anything appended makes it fail. An empty token is refused first,
    // since it would match an address ending in "?t=".
    const std::string prefix = std::string(kActionScheme) + ":";
    if (token.empty() || uri.compare(0, prefix.size(), prefix) != 0) return {};
    const size_t q = uri.find("?t=", prefix.size());
    if (q == std::string::npos || uri.compare(q + 3, std::string::npos, token) != 0) return {};
    return uri.substr(prefix.size(), q - prefix.size());
}

gboolean on_decide_policy(WebKitWebView* v, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* s = static_cast<LoadGuard::State*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return s->take_response(WEBKIT_RESPONSE_POLICY_DECISION(decision)) ? TRUE : FALSE;
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* req = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    if (!uri) return FALSE;
    const char* scheme = g_uri_peek_scheme(uri);
    if (!scheme) return FALSE;
    const bool gesture = webkit_navigation_action_is_user_gesture(action);
    const bool asked = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !s->asked_uri.empty() &&
                       std::exchange(s->asked_uri, {}) == uri;

    if (g_ascii_strcasecmp(scheme, kActionScheme) == 0) {
        webkit_policy_decision_ignore(decision);
        // Only a click on the error page on show counts; anything else naming
        // the scheme is ignored, whatever it carries.
        const std::string shown = webkit_web_view_get_uri(v) ? webkit_web_view_get_uri(v) : "";
        const std::string what = action_of(uri, s->token);
        if (tracing())
            std::fprintf(stderr, "tavrel: error page button %s gesture %d shown %d\n", what.c_str(), int(gesture),
                         int(shown == s->failed_uri));
        if (gesture && !what.empty() && shown == s->failed_uri)
            g_idle_add(run_pending_action, new PendingAction{s, s->alive, what});
        return TRUE;
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        const char* method = webkit_uri_request_get_http_method(req);
        s->pending_post = method && g_ascii_strcasecmp(method, "POST") == 0;
        if (is_resubmission(action, req)) {
            s->pending_post = true;
            if (std::exchange(s->pass_next_resend, false)) return FALSE;
            s->hold_until_answered(decision);
            return TRUE;
        }
        s->pass_next_resend = false;
        s->decided_uri = uri;
        s->decided_by_user = asked;
        ++s->navigations;
    }
    return FALSE;
}

void on_load_changed(WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
    auto* s = static_cast<LoadGuard::State*>(data);
    using OwnLoad = LoadGuard::State::OwnLoad;
    if (event == WEBKIT_LOAD_STARTED) {
        s->own_load = s->own_load == OwnLoad::Asked ? OwnLoad::Started : OwnLoad::None;
        s->started_uri = std::exchange(s->decided_uri, {});
        s->started_by_user = std::exchange(s->decided_by_user, false);
        s->navigations_at_start = s->navigations;
        s->user_stopped = false;
    }
    if (event != WEBKIT_LOAD_COMMITTED) return;
    s->retried_cancel = false;
    const gchar* committed = webkit_web_view_get_uri(v);
    s->own_page_committed =
        std::exchange(s->own_load, OwnLoad::None) == OwnLoad::Started && committed && s->own_uri == committed;
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(v));
    if (item && std::exchange(s->pending_post, false))
        g_object_set_data(G_OBJECT(item), kFormAnswerMark, GINT_TO_POINTER(1));
    // A web address the engine refuses to fetch (a port kept for other
    // services) commits a blank page in its place, with no failure at all.
    const std::string wanted = std::exchange(s->started_uri, {});
    const char* scheme = g_uri_peek_scheme(wanted.c_str());
    if (!s->own_page_committed && committed && std::strcmp(committed, "about:blank") == 0 && scheme &&
        (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0)) {
        if (tracing()) std::fprintf(stderr, "tavrel: load-failed blank in place of %s\n", wanted.c_str());
        s->show_error_page_soon(wanted, is_restricted_port(port_of(wanted)) ? Failure::RestrictedPort : Failure::Blocked);
    }
}

gboolean on_load_failed(WebKitWebView* v, WebKitLoadEvent load_event, gchar* failing_uri, GError* error,
                        gpointer data) {
    auto* s = static_cast<LoadGuard::State*>(data);
    if (!error || !failing_uri) return FALSE;
    if (tracing())
        std::fprintf(stderr, "tavrel: load-failed %s %d %s\n", g_quark_to_string(error->domain), error->code,
                     error->message);
    const bool interrupted =
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    // The response the guard held back because the server refused the site's cookies.
    if (std::exchange(s->refused_for_cookies, false) && interrupted) {
        if (s->certificate) {
            g_object_unref(s->certificate);
            s->certificate = nullptr;
        }
        s->show_error_page(failing_uri, Failure::CookiesTooLarge, {}, static_cast<GTlsCertificateFlags>(0));
        return TRUE;
    }
    // Taken over by a download or by a plug-in: nothing failed.
    if (interrupted || g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) return TRUE;
    // GIO's own cancel, not the engine's: on a busy machine the network
    // stack now and then gives up on a main page a millisecond after it
    // started, before any byte came back, with nobody having stopped or
    // replaced it. Nothing is known about the address yet, so any page of
    // ours would be the wrong one (a site with a bad certificate would be
    // "无法打开此网页"); it is asked for once more, as it was asked for. A
    // form's answer is not sent twice.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && load_event == WEBKIT_LOAD_STARTED &&
        !s->user_stopped && s->navigations == s->navigations_at_start && !s->pending_post && !s->retried_cancel) {
        s->retried_cancel = true;
        if (tracing()) std::fprintf(stderr, "tavrel: load-failed cancelled by the network, asked again\n");
        if (s->started_by_user) s->asked_uri = failing_uri;
        webkit_web_view_load_uri(v, failing_uri);
        return TRUE;
    }
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        // Stopped by the user, or given way to a newer navigation: nothing
        // failed. Cancelled otherwise (by the engine, by a page's script) it
        // is said where it leaves the user with nothing: the address they
        // asked for, or a tab without a page. A page already on show stays.
        const bool stopped = std::exchange(s->user_stopped, false);
        const bool superseded =
            s->navigations != s->navigations_at_start || s->own_load != LoadGuard::State::OwnLoad::None;
        if (stopped || superseded || load_event != WEBKIT_LOAD_STARTED || (s->shows_a_page() && !s->started_by_user))
            return TRUE;
    }
    // A load the user asked for since (an address typed while a slow one
    // was still resolving) already names the view; the error page of the
    // older one would replace it.
    const gchar* wanted = webkit_web_view_get_uri(v);
    if (wanted && std::strcmp(wanted, failing_uri) != 0 && webkit_web_view_is_loading(v)) {
        if (tracing()) std::fprintf(stderr, "tavrel: load-failed superseded by %s\n", wanted);
        return TRUE;
    }
    if (s->certificate) {
        g_object_unref(s->certificate);
        s->certificate = nullptr;
    }
    s->show_error_page(failing_uri, classify(error), error_detail(error),
                       static_cast<GTlsCertificateFlags>(0));
    return TRUE;
}

gboolean on_tls_failed(WebKitWebView*, gchar* failing_uri, GTlsCertificate* certificate, GTlsCertificateFlags errors,
                       gpointer data) {
    auto* s = static_cast<LoadGuard::State*>(data);
    if (!failing_uri) return FALSE;
    if (tracing()) std::fprintf(stderr, "tavrel: load-failed certificate %s %d\n", failing_uri, int(errors));
    if (s->certificate) g_object_unref(s->certificate);
    // Stored before the page is built, since its presence decides whether the proceed button is
    // written. The reference keeps it usable until the user presses that button.
    s->certificate = certificate ? G_TLS_CERTIFICATE(g_object_ref(certificate)) : nullptr;
    s->show_error_page(failing_uri, Failure::Certificate, {}, errors);
    return TRUE;
}

void on_action_scheme(WebKitURISchemeRequest* request, gpointer) {
    // The buttons are taken over before any load; a load that gets here was
    // not one of theirs.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a page");
    // Finishing with an error ends the request instead of leaving it open. The engine does not
    // take over the error, so it is freed here.
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

void register_error_page_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kActionScheme, on_action_scheme, nullptr, nullptr);
}

// The handlers receive the address of the heap object, which stays the same for the guard's whole
// life.
LoadGuard::LoadGuard(WebKitWebContext* context, WebKitWebView* view, std::function<void()> settle)
    : state_(std::make_unique<State>(context, view, std::move(settle))) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state_.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state_.get());
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state_.get());
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), state_.get());
}

bool LoadGuard::ask_before_history_step(int delta) { return state_->ask_before_history_step(delta); }

bool LoadGuard::own_page_committed() const { return state_->own_page_committed; }

void LoadGuard::user_asks(const std::string& uri) { state_->asked_uri = uri; }

void LoadGuard::user_stops() { state_->user_stopped = true; }

void LoadGuard::link_refused(const std::string& uri) {
    const bool asked = !state_->asked_uri.empty() && std::exchange(state_->asked_uri, {}) == uri;
    if (asked || !state_->shows_a_page()) state_->show_error_page_soon(uri, Failure::LinkRefused);
}

void LoadGuard::expect_own_page(const std::string& uri) {
    state_->own_load = State::OwnLoad::Asked;
    state_->own_uri = uri;
}

LoadGuard::~LoadGuard() {
    *state_->alive = false;
    // The view must still exist here. Disconnecting by the state's address removes all four
    // handlers at once, before that address becomes invalid.
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
    // A question left open counts as a no, without telling a view that is going.
    state_->settle = nullptr;
    // The callback is run rather than discarded, because it releases the held decision or history
    // item.
    state_->close_question(false);
    if (state_->certificate) g_object_unref(state_->certificate);
}

}  // namespace tavrel

