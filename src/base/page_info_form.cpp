/*
 * Builds the layout of the page info window once and hands out the same read-only form on each
 * call. Small helpers turn a position, text and font into control specs; make_page_info_form sets
 * the window's frame, lists the fixed controls from top to bottom, then adds the permission rows
 * and the close button. The form holds no page's data: labels with empty text and the hidden rows
 * are placeholders, addressed by the ids in page_info_form.
 */
#include "base/page_info_form.h"

#include "base/forms.h"

namespace tavrel {

namespace {

using form_parts::kSong14;
using form_parts::kSong14Bold;
constexpr FontSpec kSong12{"宋体", 12, false, false};
constexpr int32_t kHeading = rgb(0, 96, 192);
constexpr int32_t kQuiet = rgb(105, 105, 105);

using form_parts::control;

// The height comes last, after the font, so a caller that needs another height must name the font
// too. Explanations that may need two lines pass 36, twice the 18 of a single small line.
ControlSpec label(uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, const char* text, int32_t colour,
                  FontSpec font = kSong14, int32_t h = 20) {
    auto c = control(id, name, Kind::Label, l, t, w, h);
    c.text = text;
    c.text_colour = colour;
    c.font = font;
    return c;
}

// A line one unit high from 16 to 424, the same span as the full-width labels.
ControlSpec separator(uint32_t id, const char* name, int32_t t) {
    auto c = control(id, name, Kind::ShapeBox, 16, t, 408, 1);
    c.text_colour = rgb(192, 192, 192);
    return c;
}

ControlSpec button(uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, const char* text) {
    auto c = control(id, name, Kind::Button, l, t, w, 26);
    c.text = text;
    c.font = kSong14;
    return c;
}

// Works on its own copy, so the caller's spec stays as it was.
ControlSpec hidden(ControlSpec c) {
    c.visible = false;
    return c;
}

FormSpec make_page_info_form() {
    using namespace page_info_form;
    FormSpec f;
    f.id = FormId::PageInfo;
    f.name = "page-info";
    f.left = 60;
    f.top = 80;
    f.width = 446;
    f.height = 590;
    f.border = true;
    f.caption = "网站信息";

    // Built ahead of the list because its items and font are set after control() returns.
    auto autoplay = control(组合框_自动播放, "组合框_自动播放", Kind::ComboBox, 130, 248, 150, 22);
    autoplay.items = {"允许", "不含声音", "禁止"};
    autoplay.font = kSong14;

    f.controls = {
        label(标签_网站, "标签_网站", 16, 12, 408, "", rgb(0, 0, 0), kSong14Bold, 22),
        label(标签_连接, "标签_连接", 16, 40, 408, "", rgb(0, 0, 0)),
        label(标签_连接说明, "标签_连接说明", 16, 62, 408, "", kQuiet, kSong12, 36),
        separator(外形框1, "外形框1", 104),
        label(标签_证书, "标签_证书", 16, 114, 120, "证书", kHeading, kSong14Bold),
        label(标签_颁发给, "标签_颁发给", 16, 138, 408, "", rgb(0, 0, 0), kSong12, 18),
        label(标签_颁发者, "标签_颁发者", 16, 158, 408, "", rgb(0, 0, 0), kSong12, 18),
        label(标签_有效期, "标签_有效期", 16, 178, 408, "", rgb(0, 0, 0), kSong12, 18),
        label(标签_证书问题, "标签_证书问题", 16, 198, 408, "", rgb(192, 0, 0), kSong12, 36),
        separator(外形框2, "外形框2", 238),
        label(标签_自动播放, "标签_自动播放", 16, 250, 110, "自动播放", kHeading, kSong14Bold),
        autoplay,
        label(标签_自动播放说明, "标签_自动播放说明", 288, 251, 136, "", kQuiet, kSong12, 18),
        label(标签_内容拦截, "标签_内容拦截", 16, 284, 110, "内容拦截", kHeading, kSong14Bold),
        label(标签_拦截情况, "标签_拦截情况", 130, 285, 186, "", rgb(0, 0, 0), kSong12, 18),
        button(按钮_拦截, "按钮_拦截", 320, 280, 104, "在此网站停用"),
        label(标签_网站数据, "标签_网站数据", 16, 318, 110, "网站数据", kHeading, kSong14Bold),
        label(标签_数据情况, "标签_数据情况", 130, 319, 210, "", rgb(0, 0, 0), kSong12, 18),
        button(按钮_清除数据, "按钮_清除数据", 350, 314, 74, "清除"),
        separator(外形框3, "外形框3", 352),
        label(标签_权限, "标签_权限", 16, 362, 110, "网站权限", kHeading, kSong14Bold),
        label(标签_无权限, "标签_无权限", 130, 363, 294, "没有为此网站保存的权限。", kQuiet, kSong12, 18),
    };
    // Rows start hidden, leaving only the "no permissions" label under the heading. Controls of
    // the same kind share a name across rows, so only the id tells them apart: row 0 has 30 to 32,
    // row 4 has 42 to 44.
    for (int32_t row = 0; row < kPermissionRows; ++row) {
        // Tops run from 388 to 492, and the last reset button ends at 516, above the close button
        // at 530. A sixth row would start at 518 and overlap it.
        const int32_t top = 388 + row * 26;
        f.controls.push_back(hidden(label(row_permission(row), "标签_权限项", 30, top + 3, 150, "", rgb(0, 0, 0), kSong12, 18)));
        auto answer = control(row_answer(row), "组合框_权限", Kind::ComboBox, 190, top, 120, 22);
        answer.items = {"允许", "拒绝"};
        answer.font = kSong14;
        f.controls.push_back(hidden(answer));
        f.controls.push_back(hidden(button(row_reset(row), "按钮_重置权限", 320, top - 2, 74, "重置")));
    }
    f.controls.push_back(button(按钮_关闭, "按钮_关闭", 350, 530, 74, "关闭"));
    return f;
}

}  // namespace

const FormSpec& page_info_window_form() {
    // Made at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const FormSpec form = make_page_info_form();
    return form;
}

}  // namespace tavrel
