// A page that stops answering: the status strip tells the user while its tab
// is on show and offers to stop it; a click on the strip ends the page, and
// the tab then shows the browser's page for a stopped page.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

// The strip's offer, word for word.
inline constexpr const char* kStopOfferText = "此网页没有响应。点击此处可停止此网页";

// PageUnresponsive from a tab's view: hung 1, answering again (or gone) 0.
void on_page_unresponsive(Program& p, int32_t hung);
// Brings the offer in line with the tab on show; run after every change of it.
void update_stop_offer(Program& p);
// A click on the status strip: stops the page if the strip offers it. True
// if the click was the offer's.
bool take_stop_offer_click(Program& p);

}  // namespace tavrel
