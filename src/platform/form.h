// The declarative description of a window, from which a backend builds it.
// The tables themselves live in the core (src/base/forms.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace tavrel {

enum class Kind {
    PictureButton,     // 图形按钮: rest / under the mouse / pressed pictures
    Label,             // 标签: caption and/or a background picture that fills it
    TransparentLabel,  // 透明标签
    EditBox,           // 编辑框: one line
    TabStrip,          // 高级选择夹: row of headers over a page area
    TabControl,        // 选择夹: pages holding other controls
    ComboBox,          // 组合框: drop-down list
    Button,            // 按钮
    ShapeBox,          // 外形框: a thin separator line
    Canvas,            // 画板: keeps what is drawn until drawn again
    Timer,             // 时钟: invisible
    WebView,           // the embeddable web engine
    Inert,             // components the program never uses (balloon tip, ZIP)
};

constexpr int32_t kNoColour = -1;

struct FontSpec {
    const char* face = nullptr;  // nullptr: the toolkit's default font
    int height_px = 0;           // character height (cell less internal leading)
    bool bold = false;
    bool fixed_pitch = false;    // the modern fixed-pitch family, for fallbacks
};

struct ControlSpec {
    uint32_t id = 0;             // fixed form id, > 0
    const char* name = "";       // the form's name, used in traces and diagnostics
    Kind kind = Kind::Label;
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool enabled = true;
    const char* text = "";       // caption (labels, buttons) or text (edit box)
    int32_t text_colour = kNoColour;
    int32_t back_colour = kNoColour;
    FontSpec font{};
    const char* picture = nullptr;  // asset base name; buttons add "-rest", "-hover", "-pressed"
    int32_t timer_period = 0;
    bool border = true;          // edit box / canvas border
    std::vector<const char*> items;  // combo box items, tab strip / tab control captions
    uint32_t parent = 0;         // containing control (a tab control page), 0 = the window
    // What a screen reader calls the control (a picture button speaks no
    // picture); nullptr: its caption or text, if any.
    const char* accessible_name = nullptr;
    bool live = false;           // a screen reader announces its spoken name as it changes, politely
};

struct FormSpec {
    FormId id = FormId::None;
    const char* name = "";
    int32_t left = 0, top = 0, width = 0, height = 0;  // outer rectangle
    bool border = false;         // ordinary fixed border with a title bar
    const char* caption = "";
    bool visible = true;
    int32_t back_colour = kNoColour;
    std::vector<ControlSpec> controls;  // in stacking order: the first lies on top

    const ControlSpec* find(uint32_t control_id) const {
        for (const auto& c : controls)
            if (c.id == control_id) return &c;
        return nullptr;
    }
};

}  // namespace tavrel
