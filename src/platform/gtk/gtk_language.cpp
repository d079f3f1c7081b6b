#include "platform/gtk/gtk_language.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace tavrel {

namespace {

// "en_US.UTF-8@euro" -> "en-US"; "C" and "POSIX" name no language.
std::string language_tag(const char* name) {
    std::string tag = name;
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX") return {};
    for (char& ch : tag)
        if (ch == '_') ch = '-';
    return tag;
}

bool names_no_language(const char* locale) {
    return !locale || !std::strcmp(locale, "C") || !std::strcmp(locale, "POSIX");
}

// The categories LC_ALL overrides, set one by one to what it says, so
// that LC_ALL itself can go without changing any of them.
const char* const kCategories[] = {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                                   "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                   "LC_MEASUREMENT", "LC_IDENTIFICATION"};

// The variables as the user's session set them; absent: not set.
std::map<std::string, std::optional<std::string>>& users_variables() {
    static std::map<std::string, std::optional<std::string>> kept;
    return kept;
}

void keep_users_variables() {
    auto& kept = users_variables();
    auto keep = [&](const char* name) {
        const char* v = g_getenv(name);
        kept[name] = v ? std::optional<std::string>(v) : std::nullopt;
    };
    keep("LANGUAGE");
    keep("LC_ALL");
    keep("LC_MESSAGES");
    for (const char* category : kCategories) keep(category);
}

}  // namespace

GAppLaunchContext* users_launch_context() {
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& [name, value] : users_variables()) {
        if (value) g_app_launch_context_setenv(context, name.c_str(), value->c_str());
        else g_app_launch_context_unsetenv(context, name.c_str());
    }
    return context;
}

std::vector<std::string> speak_chinese() {
    keep_users_variables();
    std::setlocale(LC_ALL, "");
    // What the user asked for, before LANGUAGE is ours.
    std::vector<std::string> languages;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string tag = language_tag(*name);
        if (tag.empty()) continue;
        bool known = false;
        for (const auto& l : languages) known = known || l == tag;
        if (!known) languages.push_back(tag);
    }
    // The engine's own choice for a user who named no language.
    if (languages.empty()) languages.push_back("en-US");

    // Message catalogues are consulted in the order of LANGUAGE, except
    // under the C locale, where every text stays the program's own
    // (English) whatever LANGUAGE says. C.UTF-8 is built into the C
    // library and changes nothing but that, and the character set.
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (names_no_language(messages)) {
        if (const char* all = g_getenv("LC_ALL"); all && *all) {
            for (const char* category : kCategories) g_setenv(category, all, TRUE);
            g_unsetenv("LC_ALL");
        }
        if (std::setlocale(LC_MESSAGES, "C.UTF-8")) g_setenv("LC_MESSAGES", "C.UTF-8", TRUE);
    }
    g_setenv("LANGUAGE", "zh_CN:zh", TRUE);
    return languages;
}

std::string error_detail(const GError* error) {
    if (!error) return {};
    struct Meaning {
        GQuark domain;
        int code;
        const char* text;
    };
    const Meaning meanings[] = {
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "连接被拒绝"},
        {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "无法到达主机"},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "无法到达网络"},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, "找不到主机"},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "连接超时"},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "连接被对方关闭"},
        {G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, "连接被对方关闭"},
        {G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE, "消息过大"},
        {G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, "代理服务器出错"},
        {G_IO_ERROR, G_IO_ERROR_PROXY_AUTH_FAILED, "代理服务器身份验证失败"},
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "找不到文件"},
        {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "没有访问权限"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "找不到此域名"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, "域名解析暂时失败"},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_INTERNAL, "域名解析出错"},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "证书无效"},
        {G_TLS_ERROR, G_TLS_ERROR_NOT_TLS, "对方不使用安全连接"},
        {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "安全连接握手失败"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, "网络错误"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "传输出错"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "不支持此协议"},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "文件不存在"},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, "无法显示此类内容"},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "无法显示此地址"},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, "此端口受限制，不能访问"},
    };
    const char* text = "出错";
    for (const auto& m : meanings)
        if (error->domain == m.domain && error->code == m.code) text = m.text;
    return std::string("技术信息：") + text + "（" + g_quark_to_string(error->domain) + " " +
           std::to_string(error->code) + "）";
}

}  // namespace tavrel
