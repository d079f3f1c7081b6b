#include "page/hung_page.h"

#include "base/forms.h"
#include "base/program.h"
#include "page/downloads.h"
#include "page/status_window.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

ControlRef status_label(Program& p) { return p.status(status_form::标签_状态文本); }

void strip_takes_clicks(Program& p, bool takes) {
    p.ui.native().set_click_through(p.ui.native_handle(p.status_window), !takes);
}

// Whether the strip says the offer now: download news or a page's text may
// have taken it since.
bool strip_shows_offer(Program& p) {
    return p.stop_offer != ControlRef{} && p.ui.get_int(p.status_window, Prop::Visible) != 0 &&
           !(p.fade_direction == 0 && p.ui.get_int(p.status(status_form::时钟_渐隐显示), Prop::TimerPeriod) != 0) &&
           p.ui.get_text(status_label(p), Prop::Caption) == kStopOfferText;
}

void withdraw_offer(Program& p) {
    const bool shown = strip_shows_offer(p);
    p.stop_offer = {};
    strip_takes_clicks(p, false);
    set_status_strength(p, false);
    if (!shown) return;
    // Download news waiting under the offer comes back; otherwise the strip goes.
    if (!download_news_takes_strip(p)) start_fade_out(p);
}

}  // namespace

void on_page_unresponsive(Program& p, int32_t hung) {
    const int32_t n = sender_tab_number(p);
    if (!p.tab_table || !p.tabs().has(n)) return;
    p.tabs().at(n).unresponsive = hung != 0 ? 1 : 0;
    update_stop_offer(p);
}

void update_stop_offer(Program& p) {
    if (!p.tab_table || !p.ui.window_exists(p.status_window)) return;
    const bool on_show = p.tabs().has(p.current_tab);
    if (on_show && p.tabs().at(p.current_tab).unresponsive) {
        const ControlRef browser = p.tabs().at(p.current_tab).browser;
        if (p.stop_offer == browser && strip_shows_offer(p)) return;
        p.stop_offer = browser;
        // The offer outranks download news: the strip's click is now its own.
        page_text_takes_strip(p);
        // Seen at a glance: the strip's look, without its see-through fade.
        set_status_strength(p, true);
        show_status_notice(p, kStopOfferText);
        strip_takes_clicks(p, true);
        return;
    }
    if (p.stop_offer != ControlRef{}) withdraw_offer(p);
}

bool take_stop_offer_click(Program& p) {
    if (!strip_shows_offer(p)) return false;
    const ControlRef browser = p.stop_offer;
    for (int32_t i = 1; p.tab_table && i <= p.tabs().count(); ++i)
        if (p.tabs().at(i).browser == browser) p.tabs().at(i).unresponsive = 0;
    withdraw_offer(p);
    // Last: the view reports the page's end (and its stopped page) as it goes.
    p.ui.end_page(browser);
    return true;
}

}  // namespace tavrel
