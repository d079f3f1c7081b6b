#include "platform/gtk/web_blocked_count.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/gtk/page_extension/page_messages.h"

namespace tavrel {

namespace {

// The folder holding the extension, found from the program's own place (never
// from the environment or the working folder: whatever is in it runs in
// every page's process).
std::string extension_folder() {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return {};
    gchar* bin = g_path_get_dirname(exe);
    g_free(exe);
    std::string found;
    for (const char* below : {page_messages::kBuildFolder, page_messages::kInstalledFolder}) {
        gchar* dir = g_build_filename(bin, below, nullptr);
        gchar* file = g_build_filename(dir, page_messages::kExtensionFile, nullptr);
        const bool there = g_file_test(file, G_FILE_TEST_IS_REGULAR);
        g_free(file);
        if (there) {
            // The engine binds the folder into the sandbox as given: no "..".
            if (char* real = realpath(dir, nullptr)) {
                found = real;
                free(real);
            }
        }
        g_free(dir);
        if (!found.empty()) break;
    }
    g_free(bin);
    return found;
}

}  // namespace

void use_page_extension(WebKitWebContext* context) {
    const std::string dir = extension_folder();
    if (dir.empty()) {
        std::fprintf(stderr, "tavrel: %s is not beside the program; blocked requests are not counted\n",
                     page_messages::kExtensionFile);
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, dir.c_str());
}

bool read_blocked_requests(WebKitUserMessage* message, int32_t* count) {
    if (g_strcmp0(webkit_user_message_get_name(message), page_messages::kRequestsBlocked) != 0) return false;
    GVariant* params = webkit_user_message_get_parameters(message);
    const guint32 n = params && g_variant_is_of_type(params, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(params) : 0;
    *count = n > G_MAXINT32 ? G_MAXINT32 : static_cast<int32_t>(n);
    return true;
}

}  // namespace tavrel
