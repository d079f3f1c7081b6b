// Text that comes from a page (titles, link addresses) on its way into the
// browser's own labels, captions and hints. A page controls every byte of
// it: it may be a megabyte long, and it may carry bidirectional controls
// that would reorder whatever the browser shows next to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

// GBK bytes of page text that reach a label, caption or hint, ellipsis
// included: more than any label shows, and little enough that laying it
// out costs nothing.
inline constexpr int32_t kPageTextBytes = 512;

// The text without the explicit embedding, override and isolate controls
// (U+202A-U+202E, U+2066-U+2069). The implicit marks (LRM, RLM, ALM) stay:
// they open nothing that could run past the text's end.
std::string without_bidi_controls(std::string_view text);
// Whether the text holds a right-to-left character (Hebrew, Arabic and their
// neighbours, or a right-to-left mark).
bool has_right_to_left(std::string_view text);
// The text cut to at most limit GBK bytes; a cut text ends in "…" (counted
// in the limit) and never in half a character.
std::string cut_page_text(std::string_view text, int32_t limit);
// The first `bytes` bytes of the text wrapped in FIRST STRONG ISOLATE ...
// POP DIRECTIONAL ISOLATE when they hold right-to-left text; otherwise the
// text unchanged, so plain text looks and measures as it always did.
std::string isolate_front(std::string_view text, size_t bytes);
// A text as isolate_front may have made it: its plain form and the size of
// the front that was isolated (0 when nothing was).
struct PlainText {
    std::string text;
    size_t front = 0;
};
PlainText plain_form(std::string_view text);
// Page text as a label, caption or hint shows it, on one line: bidi
// controls removed, every character that would break the line or draw as a
// box (controls, line and paragraph separators, noncharacters) a space, cut
// to kPageTextBytes, isolated when it holds right-to-left text.
std::string page_text_for_display(std::string_view text);

}  // namespace tavrel
