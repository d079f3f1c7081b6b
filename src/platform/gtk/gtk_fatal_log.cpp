#include "platform/gtk/gtk_fatal_log.h"

#include <glib.h>

#include <cstring>

namespace tavrel {

namespace {

FatalLogRoutine g_fatal = nullptr;

std::string field_text(const GLogField& f) {
    if (!f.value) return {};
    const char* v = static_cast<const char*>(f.value);
    return f.length < 0 ? std::string(v) : std::string(v, size_t(f.length));
}

std::string what_of(const std::string& domain, const std::string& message) {
    return "fatal error" + (domain.empty() ? std::string() : " in " + domain) + ": " + message;
}

// Messages through g_log. The default handler drops the fatal mark before
// it writes, so a warning made fatal is caught here, after it is printed.
void handle_log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    g_log_default_handler(domain, level, message, nullptr);
    if ((level & G_LOG_FLAG_FATAL) && g_fatal) g_fatal(what_of(domain ? domain : "", message ? message : ""));
}

// Structured messages, and what the default handler writes.
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    const GLogWriterOutput out = g_log_writer_default(level, fields, count, nullptr);
    if (!(level & G_LOG_LEVEL_ERROR) || !g_fatal) return out;
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = field_text(fields[i]);
        else if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = field_text(fields[i]);
    }
    g_fatal(what_of(domain, message));
    return out;
}

}  // namespace

void report_fatal_log_messages(FatalLogRoutine fatal) {
    if (g_fatal) return;
    g_fatal = fatal;
    g_log_set_default_handler(handle_log, nullptr);
    g_log_set_writer_func(write_log, nullptr, nullptr);
}

}  // namespace tavrel
