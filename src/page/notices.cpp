#include "page/notices.h"

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "crashkit/crash_kit.h"
#include "page/downloads.h"
#include "page/status_window.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// GBK bytes of a link's scheme or a file's name in a notice: the strip is one line.
constexpr int32_t kNamedBytes = 80;

// Which report was told of, as a short text: the report holds the process
// and its backtrace, so a new crash gives a new stamp.
std::string stamp_of(const std::string& report) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : report) h = (h ^ c) * 1099511628211ull;
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[size_t(i)] = digits[h & 15];
    return out;
}

void strip_takes_clicks(Program& p, bool takes) {
    p.ui.native().set_click_through(p.ui.native_handle(p.status_window), !takes);
}

bool strip_says(Program& p, const std::string& tail) {
    const std::string shown = p.ui.get_text(p.status(status_form::标签_状态文本), Prop::Caption);
    return shown.size() >= tail.size() && shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

void on_no_program(Program& p, int32_t what, bool found_but_failed, const std::string& name) {
    if (!p.ui.window_exists(p.status_window)) return;
    const std::string shown = cut_page_text(page_text_for_display(name), kNamedBytes);
    std::string text;
    if (found_but_failed) text = "无法启动打开“" + shown + "”的程序";
    else if (what == 0) text = "没有程序可以打开“" + shown + "”链接";
    else if (what == 2) text = "没有程序可以打开文件夹“" + shown + "”";
    else text = "没有程序可以打开“" + shown + "”";
    page_text_takes_strip(p);
    crash_notice_left_strip(p);
    show_status_notice(p, text);
}

void announce_unseen_crash_report(Program& p) {
    if (!p.crash_kit) return;
    const std::string report = crash_kit_kept_report();
    if (report.empty()) return;
    const std::string stamp = stamp_of(report);
    if (p.ui.read_registry_text(RegistryRoot::CurrentUser, kCrashReportSeenKey, "") == stamp) return;
    // Told once: the next start after this one is not a start after a crash.
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kCrashReportSeenKey, stamp);
    p.crash_report_path = crash_kit_report_path(*p.crash_kit);
    if (p.crash_report_path.empty()) return;
    p.status_notice = p.status_notice.empty() ? kCrashNoticeText : p.status_notice + "；" + kCrashNoticeText;
}

void notice_reached_strip(Program& p) {
    if (p.crash_report_path.empty() || !strip_says(p, kCrashNoticeText)) return;
    p.crash_notice_on_strip = true;
    strip_takes_clicks(p, true);
}

void crash_notice_left_strip(Program& p) {
    if (!p.crash_notice_on_strip) return;
    p.crash_notice_on_strip = false;
    strip_takes_clicks(p, false);
}

bool take_crash_notice_click(Program& p) {
    if (!p.crash_notice_on_strip || !strip_says(p, kCrashNoticeText)) return false;
    const std::string path = p.crash_report_path;
    crash_notice_left_strip(p);
    start_fade_out(p);
    // The report is plain text: a tab shows it as it is.
    open_in_new_tab(p, path);
    return true;
}

}  // namespace tavrel
