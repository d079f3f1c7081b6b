/*
 * Describes the browser's windows as data: builder functions fill a FormSpec with a size, colours
 * and a list of controls, and the accessors at the end build each form on first use and hand out
 * the same constant object afterwards. Small helpers take a ControlSpec by value, change one
 * property and return it, so they nest inside a control list. Positions come from plain numbers or
 * from a few shared constants, and a background is listed after the controls that lie on it.
 * Content known only at run time starts out empty or hidden.
 */
#include "base/forms.h"

#include "base/browsing_choices.h"

namespace tavrel {

namespace {

// Faces of the forms. The two fixed-pitch ones belong to the modern family.
constexpr FontSpec kSong12Bold{"宋体", 12, true, false};
using form_parts::kSong14;
using form_parts::kSong14Bold;
constexpr FontSpec kHei13{"黑体", 13, false, false};
constexpr FontSpec kNewSong15{"新宋体", 15, false, true};
constexpr FontSpec kNewSong12{"新宋体", 12, false, true};
constexpr FontSpec kGreatWallHei13{"长城黑体", 13, false, true};

using form_parts::control;

// A picture gives a screen reader nothing to say, so make_main_form wraps each result in named; a
// new picture button needs the same.
ControlSpec picture_button(uint32_t id, const char* name, int32_t l, int32_t t, int32_t w,
                           int32_t h, const char* picture) {
    auto c = control(id, name, Kind::PictureButton, l, t, w, h);
    c.picture = picture;
    return c;
}

// What a screen reader says for a control that shows only a picture, or
// whose neighbour names it.
ControlSpec named(ControlSpec c, const char* name) {
    c.accessible_name = name;
    return c;
}

// Sets only the starting state. The control stays in the form's list with its id and place, so it
// can be shown later without being created anew.
ControlSpec hidden(ControlSpec c) {
    c.visible = false;
    return c;
}

// Used for controls that stay in view but cannot act yet, and for the greyed back and forward
// pictures, which are controls of their own beside the working ones.
ControlSpec disabled(ControlSpec c) {
    c.enabled = false;
    return c;
}

ControlSpec picture_label(uint32_t id, const char* name, int32_t l, int32_t t, int32_t w,
                          int32_t h, const char* picture) {
    auto c = control(id, name, Kind::Label, l, t, w, h);
    c.picture = picture;
    return c;
}

// Builds the normal main window; private_main_window_form calls it too, so a change here reaches
// both kinds of window. The positions are starting values, and the find strip and the question bar
// get theirs anew from the layout.
FormSpec make_main_form() {
    using namespace main_form;
    FormSpec f;
    f.id = FormId::Main;
    f.name = "main";
    f.left = 50;
    f.top = 50;
    f.width = 847;
    f.height = 560;
    // The title bar and the minimise, maximise, restore and exit buttons are controls of this
    // form, so the window asks for no border of its own.
    f.border = false;
    f.caption = "";
    f.back_colour = rgb(236, 236, 236);

    // Ends at 3 + 661 = 664, just before the window buttons: minimise covers 668 to 694, maximise
    // 694 to 719 and exit 719 to 761, each starting where the one before it ends.
    auto title = picture_label(标题标签, "标题标签", 3, 3, 661, 20, "title-bg");
    title.text_colour = rgb(255, 255, 255);
    title.font = kSong12Bold;

    auto progress = control(透明标签_载入进度, "透明标签_载入进度", Kind::TransparentLabel, 462, 31, 42, 11);
    progress.text = "100.1%";
    progress.text_colour = rgb(128, 128, 128);
    progress.font = kGreatWallHei13;
    progress.live = true;

    // Of the form's timers only this one is given a period here; the find timer and the sleep
    // timer carry none.
    auto timer = control(时钟1, "时钟1", Kind::Timer, 672, 123, 26, 26);
    timer.timer_period = 1;

    auto strip = control(高级选择夹_网页, "高级选择夹_网页", Kind::TabStrip, 4, 53, 664, 280);
    strip.items = {"载入.."};
    strip.font = kHei13;
    strip.accessible_name = "标签页";

    // The prompt is the box's actual text in light grey, not a separate hint property, so until
    // something replaces it, reading the box yields this prompt.
    auto address = control(地址编辑框, "地址编辑框", Kind::EditBox, 156, 28, 155, 20);
    address.text = "输入网址或关键字";
    address.text_colour = rgb(200, 200, 200);
    address.back_colour = rgb(255, 255, 255);
    address.border = false;
    address.font = kNewSong15;
    address.accessible_name = "地址栏";

    auto canvas = control(画板_边框, "画板_边框", Kind::Canvas, 672, 52, 104, 64);
    canvas.border = false;

    // The find strip: laid out by the layout while it shows.
    auto find_back = control(标签_查找栏, "标签_查找栏", Kind::Label, 4, 53, 664, 28);
    // The strip has the left edge, top and width of the tab strip (4, 53, 664) and covers its
    // upper 28 pixels. The 20 pixel box at 57 and the 24 pixel buttons at 55 are centred in it,
    // with 4 and 2 pixels to spare above and below.
    find_back.back_colour = rgb(246, 246, 246);
    auto find_label = control(标签_查找, "标签_查找", Kind::Label, 10, 59, 36, 16);
    find_label.text = "查找:";
    find_label.text_colour = rgb(64, 64, 64);
    find_label.font = kSong14;
    auto find_box = control(查找编辑框, "查找编辑框", Kind::EditBox, 48, 57, 200, 20);
    find_box.back_colour = rgb(255, 255, 255);
    find_box.font = kNewSong15;
    find_box.accessible_name = "查找";
    // The find buttons differ only in id, left edge and caption; the shared top, 55, and height,
    // 24, keep them on one line. Previous covers 254 to 314 and next 318 to 378, which leaves the
    // result count its place from 384.
    auto find_button = [](uint32_t id, const char* name, int32_t l, const char* text) {
        auto c = control(id, name, Kind::Button, l, 55, 60, 24);
        c.text = text;
        c.font = kSong14;
        return c;
    };
    auto find_count = control(标签_查找结果, "标签_查找结果", Kind::Label, 384, 59, 90, 16);
    find_count.text_colour = rgb(105, 105, 105);
    find_count.font = kSong14;
    auto find_timer = control(时钟_查找, "时钟_查找", Kind::Timer, 640, 123, 26, 26);

    // The question bar: laid out by the layout while a page's question shows.
    auto ask_back = control(标签_权限栏, "标签_权限栏", Kind::Label, 4, 53, 664, 28);
    ask_back.back_colour = rgb(255, 247, 214);
    auto ask_text = control(标签_权限问题, "标签_权限问题", Kind::Label, 10, 59, 400, 16);
    ask_text.text_colour = rgb(48, 48, 48);
    // Same colour as the bar behind it, so the label's own rectangle does not stand out from the
    // bar. Change both colours together.
    ask_text.back_colour = rgb(255, 247, 214);
    ask_text.font = kSong14;
    // The question buttons all get the same left edge, 420, and would lie on top of each other if
    // shown as they are. They start hidden, and the layout spreads them out when a question shows.
    auto ask_button = [](uint32_t id, const char* name, int32_t w, const char* text) {
        auto c = control(id, name, Kind::Button, 420, 55, w, 24);
        c.text = text;
        c.font = kSong14;
        return c;
    };

    // The specs are copied into the list here, so a change to a local such as title or strip after
    // this statement has no effect. Order matters: the question bar's text and buttons come before
    // ask_back, the find strip's parts before find_back, and the toolbar's buttons and address box
    // before the toolbar background. Put a new control ahead of the background it lies on.
    f.controls = {
        hidden(ask_text),
        hidden(ask_button(按钮_权限允许, "按钮_权限允许", 72, "允许")),
        hidden(ask_button(按钮_权限拒绝, "按钮_权限拒绝", 72, "拒绝")),
        hidden(ask_button(按钮_始终允许, "按钮_始终允许", 80, "始终允许")),
        hidden(ask_button(按钮_关闭权限栏, "按钮_关闭权限栏", 28, "×")),
        hidden(ask_back),
        hidden(find_label),
        hidden(find_box),
        hidden(find_button(按钮_上一个, "按钮_上一个", 254, "上一个")),
        hidden(find_button(按钮_下一个, "按钮_下一个", 318, "下一个")),
        hidden(find_count),
        hidden(find_button(按钮_关闭查找, "按钮_关闭查找", 600, "关闭")),
        hidden(find_back),
        find_timer,
        named(picture_button(图形按钮_新建标签, "图形按钮_新建标签", 792, 24, 14, 14, "newtab"), "新建标签页"),
        hidden(named(picture_button(关闭标签按钮, "关闭标签按钮", 328, 5, 16, 16, "tabclose"), "关闭标签")),
        hidden(control(气球提示框1, "气球提示框1", Kind::Inert, 464, 368, 26, 26)),
        hidden(named(picture_button(图形按钮_还原, "图形按钮_还原", 792, 3, 25, 17, "restore"), "还原")),
        named(picture_button(图形按钮_退出程序, "图形按钮_退出程序", 719, 3, 42, 17, "exit"), "退出程序"),
        named(picture_button(图形按钮_最小化, "图形按钮_最小化", 668, 3, 26, 17, "minimise"), "最小化"),
        named(picture_button(图形按钮_最大化, "图形按钮_最大化", 694, 3, 25, 17, "maximise"), "最大化"),
        named(picture_button(图形按钮_关闭标签, "图形按钮_关闭标签", 763, 3, 25, 17, "closetab"), "关闭当前标签"),
        title,
        disabled(named(picture_button(图形按钮_前进禁止, "图形按钮_前进禁止", 560, 23, 27, 27, "forward-disabled"), "前进")),
        disabled(named(picture_button(图形按钮_后退禁止, "图形按钮_后退禁止", 531, 23, 27, 27, "back-disabled"), "后退")),
        hidden(control(互联网浏览器1, "互联网浏览器1", Kind::WebView, 4, 53, 600, 200)),
        hidden(named(picture_button(图形按钮_停止载入, "图形按钮_停止载入", 747, 23, 27, 27, "stop"), "停止")),
        progress,
        timer,
        // Started by the core once there are tabs to look at.
        control(时钟_休眠, "时钟_休眠", Kind::Timer, 672, 149, 26, 26),
        strip,
        named(picture_button(图形按钮_转到, "图形按钮_转到", 660, 24, 48, 27, "go"), "转到"),
        address,
        picture_label(标签_地址背景2, "标签_地址背景2", 173, 55, 13, 27, "address-mid"),
        named(picture_button(图形按钮_配置, "图形按钮_配置", 710, 24, 27, 27, "settings"), "配置"),
        named(picture_button(图形按钮_刷新, "图形按钮_刷新", 120, 24, 27, 27, "refresh"), "刷新"),
        named(picture_button(图形按钮_收藏, "图形按钮_收藏", 91, 24, 27, 27, "favourites"), "收藏夹"),
        named(picture_button(图形按钮_主页, "图形按钮_主页", 62, 24, 27, 27, "home"), "主页"),
        named(picture_button(图形按钮_前进, "图形按钮_前进", 33, 24, 27, 27, "forward"), "前进"),
        named(picture_button(图形按钮_后退, "图形按钮_后退", 4, 24, 27, 27, "back"), "后退"),
        hidden(control(ZIP压缩1, "ZIP压缩1", Kind::Inert, 706, 125, 29, 26)),
        picture_label(标签_地址背景1, "标签_地址背景1", 160, 55, 13, 27, "address-left"),
        picture_label(标签_地址背景3, "标签_地址背景3", 186, 55, 13, 27, "address-right"),
        picture_label(标签_工具栏背景, "标签_工具栏背景", 4, 24, 360, 30, "toolbar-bg"),
        canvas,
    };
    return f;
}

// The borderless strip that shows status text: one label and three timers. The timers have no
// period in the form, so whatever starts them has to supply it.
FormSpec make_status_form() {
    using namespace status_form;
    FormSpec f;
    f.id = FormId::Status;
    f.name = "status";
    f.left = 50;
    f.top = 50;
    f.width = 495;
    f.height = 245;
    f.border = false;
    // The window is loaded during start-up, before there is any text for it, so it must not appear
    // by itself.
    f.visible = false;

    auto label = control(标签_状态文本, "标签_状态文本", Kind::Label, 0, 0, 471, 16);
    label.text_colour = rgb(105, 105, 105);
    label.back_colour = rgb(236, 236, 236);
    label.font = kNewSong12;
    label.live = true;

    f.controls = {
        control(时钟_渐隐显示, "时钟_渐隐显示", Kind::Timer, 224, 56, 26, 26),
        label,
        control(时钟_下载提示, "时钟_下载提示", Kind::Timer, 250, 56, 26, 26),
        control(时钟_缩放提示, "时钟_缩放提示", Kind::Timer, 276, 56, 26, 26),
    };
    return f;
}

// Builds the settings window as a single tab page. Rows are stacked by fixed tops, the later ones
// counted from kLoginsTop, so inserting a row means moving those below it and enlarging both the
// tab control and the window.
FormSpec make_settings_form() {
    using namespace settings_form;
    FormSpec f;
    f.id = FormId::Settings;
    f.name = "settings";
    f.left = 50;
    f.top = 50;
    f.width = 457;
    // Tied to the tab control below: 16 above it, 725 for the control and 16 under it make 757. A
    // taller tab control needs the same number of pixels added here.
    f.height = 757;
    f.border = true;
    f.caption = "浏览器配置";

    constexpr int32_t kHeading = rgb(0, 96, 192);
    constexpr int32_t kSeparator = rgb(192, 192, 192);

    // Makes the control a child of the tab control, so its position counts from the tab page and
    // not from the window. A control added without this would be placed in the window's own
    // coordinates.
    auto on_page = [](ControlSpec c) {
        c.parent = 选择夹1;
        return c;
    };
    // Already applies on_page, as separator and the other local builders do, so their results go
    // into the list without wrapping. Only controls made directly with control need on_page around
    // them.
    auto label = [&](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, int32_t h,
                     const char* text, int32_t colour, FontSpec font) {
        auto c = control(id, name, Kind::Label, l, t, w, h);
        c.text = text;
        c.text_colour = colour;
        c.font = font;
        return on_page(c);
    };
    // A box 1 pixel high serves as a line; its colour is set through text_colour, as with the
    // outlines of the other forms.
    auto separator = [&](uint32_t id, const char* name, int32_t l, int32_t t) {
        auto c = control(id, name, Kind::ShapeBox, l, t, 400, 1);
        c.text_colour = kSeparator;
        return on_page(c);
    };

    auto combo = on_page(control(组合框1, "组合框1", Kind::ComboBox, 144, 149, 200, 20));
    combo.items = {"上", "下"};
    combo.font = kSong14;
    combo.accessible_name = "标签栏位置";

    auto button = on_page(control(按钮1, "按钮1", Kind::Button, 146, 73, 198, 32));
    button.text = "将Kestrin设置为默认浏览器";

    // The rows added below the separator 外形框3 keep the pitch of the rows
    // above it: a label 26 pixels under its separator, its box 3 lower, 30
    // pixels from row to row.
    auto start_choice = on_page(control(组合框2, "组合框2", Kind::ComboBox, 144, 232, 200, 20));
    start_choice.items = {"恢复上次的标签页", "打开主页"};
    start_choice.font = kSong14;
    start_choice.accessible_name = "启动时";

    auto sleep_choice = on_page(control(组合框3, "组合框3", Kind::ComboBox, 144, 262, 200, 20));
    sleep_choice.items = {"开启", "关闭"};
    sleep_choice.font = kSong14;
    sleep_choice.accessible_name = "休眠后台标签页";
    auto sleep_minutes = on_page(control(组合框4, "组合框4", Kind::ComboBox, 144, 292, 200, 20));
    sleep_minutes.items = {"5 分钟", "10 分钟", "15 分钟", "30 分钟", "60 分钟", "120 分钟"};
    sleep_minutes.font = kSong14;
    sleep_minutes.accessible_name = "闲置多久后休眠";

    // The button is 26 high and its label, at 322, is 20 high: 319 + 13 and 322 + 10 both give
    // 332, so their centres meet although their tops differ.
    auto clear_data = on_page(control(按钮_清除浏览数据, "按钮_清除浏览数据", Kind::Button, 144, 319, 160, 26));
    clear_data.text = "清除浏览数据…";
    clear_data.font = kSong14;

    // Searching and the home page, below the rows above, which keep their places.
    auto chosen_box = [&](uint32_t id, const char* name, int32_t top, std::vector<const char*> items) {
        auto c = on_page(control(id, name, Kind::ComboBox, 144, top, 200, 20));
        // items came in by value, so the move empties only this copy; the engines vector passed by
        // the caller is left as it was.
        c.items = std::move(items);
        c.font = kSong14;
        return c;
    };
    // An address box and its apply button are made with the same top and are both 24 high, so they
    // line up. The box ends at 144 + 200 = 344 and the button starts 8 pixels later, at 352.
    auto chosen_edit = [&](uint32_t id, const char* name, int32_t top) {
        auto c = on_page(control(id, name, Kind::EditBox, 144, top, 200, 24));
        c.font = kSong14;
        return c;
    };
    auto keep_button = [&](uint32_t id, const char* name, int32_t top) {
        auto c = on_page(control(id, name, Kind::Button, 352, top, 56, 24));
        c.text = "应用";
        c.font = kSong14;
        return c;
    };
    // The entries follow the order of kSearchEngines, so entry i is engine i, and the custom
    // choice comes after them at index kSearchEngineCount. Adding an engine to the table therefore
    // moves the custom choice's index by one.
    std::vector<const char*> engines;
    for (size_t i = 0; i < kSearchEngineCount; ++i) engines.push_back(kSearchEngines[i].name);
    engines.push_back("自定义");

    // The page starts about 38 pixels below the control's top: 725 keeps the
    // last row (the site permissions' buttons, 643 to 667 on the page) whole,
    // with room for a tab caption that a larger desktop font makes taller.
    // The window ends 16 pixels under it, as far as the control starts from
    // its top: every pixel counts on a screen 768 pixels high.
    auto tabs = control(选择夹1, "选择夹1", Kind::TabControl, 16, 16, 424, 725);
    tabs.items = {"基本配置"};

    // Spelling and saved passwords, below every row above, which keep their places.
    constexpr int32_t kLoginsTop = 508;
    // This row and those after it are placed from kLoginsTop: labels 3 pixels under it, the
    // password line at +33, its buttons at +54 and the switches at +84. Changing that one constant
    // moves them together.
    auto spell_choice = on_page(control(组合框_拼写检查, "组合框_拼写检查", Kind::ComboBox, 144, kLoginsTop, 200, 20));
    spell_choice.items = {"开启", "关闭"};
    spell_choice.font = kSong14;
    // Top is 508 + 54 = 562, just under the 20 pixel line of text that starts at 541. The buttons
    // cover 144 to 208, 212 to 276, 280 to 336 and 340 to 412, with 4 pixels between them, and end
    // 6 pixels above the switches.
    auto login_button = [&](uint32_t id, const char* name, int32_t l, int32_t w, const char* text) {
        auto c = on_page(control(id, name, Kind::Button, l, kLoginsTop + 54, w, 24));
        c.text = text;
        c.font = kSong14;
        return c;
    };

    // Two switches side by side, then the kept site permissions one at a
    // time with a pager like the passwords' (the list can be long, the
    // window cannot), in the same pitch.
    constexpr int32_t kSwitchTop = kLoginsTop + 84;
    // 508 + 84 + 30 = 622. The buttons of this last row start 21 lower, at 643, and end at 667,
    // the figure the tab control's height is based on.
    constexpr int32_t kSitesTop = kSwitchTop + 30;
    // Both switches share kSwitchTop and differ in their left edge: the first covers 144 to 216,
    // the second's label starts at 232 and its box covers 320 to 392.
    auto on_off = [&](uint32_t id, const char* name, int32_t l, const char* spoken) {
        auto c = on_page(control(id, name, Kind::ComboBox, l, kSwitchTop, 72, 20));
        // On comes first and off second, the same order as in the sleep and spelling boxes, so an
        // index means the same in each of them.
        c.items = {"开启", "关闭"};
        c.font = kSong14;
        c.accessible_name = spoken;
        return c;
    };
    auto site_button = [&](uint32_t id, const char* name, int32_t l, int32_t w, const char* text,
                           const char* spoken) {
        auto c = on_page(control(id, name, Kind::Button, l, kSitesTop + 21, w, 24));
        c.text = text;
        c.font = kSong14;
        // The passwords' pager has buttons of the same captions.
        c.accessible_name = spoken;
        return c;
    };
    // Fills the gap between the next button, which ends at 276, and the delete button at 352. It
    // is 20 high against the buttons' 24, so it starts 2 pixels lower (+23 against +21) to share
    // their centre.
    auto site_answer = on_page(control(组合框_权限选择, "组合框_权限选择", Kind::ComboBox, 280, kSitesTop + 23, 64, 20));
    site_answer.items = {"允许", "拒绝"};
    site_answer.font = kSong14;
    site_answer.accessible_name = "此项网站权限";

    // The tab control is the parent of the other controls and yet comes last, as the background
    // they lie on. Children name it by id before it appears, so code that walks this list cannot
    // expect a parent to come first. Labels with an empty text here hold a place for text set
    // later.
    f.controls = {
        label(标签_搜索引擎, "标签_搜索引擎", 18, 358, 120, 20, "搜索引擎", kHeading, kSong14Bold),
        chosen_box(组合框_搜索引擎, "组合框_搜索引擎", 355, engines),
        chosen_edit(编辑框_搜索地址, "编辑框_搜索地址", 381),
        keep_button(按钮_搜索地址, "按钮_搜索地址", 381),
        label(标签_主页, "标签_主页", 18, 416, 120, 20, "主页", kHeading, kSong14Bold),
        chosen_box(组合框_主页, "组合框_主页", 413, {"默认主页", "空白页", "新标签页", "自定义"}),
        chosen_edit(编辑框_主页地址, "编辑框_主页地址", 439),
        keep_button(按钮_主页地址, "按钮_主页地址", 439),
        label(标签_选择提示, "标签_选择提示", 18, 467, 400, 18, "", rgb(128, 128, 128), kSong14),
        label(标签_拼写检查, "标签_拼写检查", 18, kLoginsTop + 3, 120, 20, "拼写检查", kHeading, kSong14Bold),
        spell_choice,
        label(标签_密码, "标签_密码", 18, kLoginsTop + 33, 120, 20, "已保存的密码", kHeading, kSong14Bold),
        label(标签_已保存密码, "标签_已保存密码", 144, kLoginsTop + 33, 270, 20, "", rgb(0, 0, 0), kSong14),
        login_button(按钮_上一个密码, "按钮_上一个密码", 144, 64, "上一个"),
        login_button(按钮_下一个密码, "按钮_下一个密码", 212, 64, "下一个"),
        login_button(按钮_删除密码, "按钮_删除密码", 280, 56, "删除"),
        login_button(按钮_显示密码, "按钮_显示密码", 340, 72, "显示密码"),
        label(标签_内容拦截, "标签_内容拦截", 18, kSwitchTop + 3, 120, 20, "内容拦截", kHeading, kSong14Bold),
        on_off(组合框_内容拦截, "组合框_内容拦截", 144, "内容拦截"),
        label(标签_开发者工具, "标签_开发者工具", 232, kSwitchTop + 3, 84, 20, "开发者工具", kHeading, kSong14Bold),
        on_off(组合框_开发者工具, "组合框_开发者工具", 320, "开发者工具"),
        label(标签_网站权限, "标签_网站权限", 18, kSitesTop, 120, 20, "网站权限", kHeading, kSong14Bold),
        label(标签_网站权限项, "标签_网站权限项", 144, kSitesTop, 270, 20, "", rgb(0, 0, 0), kSong14),
        site_button(按钮_上一个权限, "按钮_上一个权限", 144, 64, "上一个", "上一项网站权限"),
        site_button(按钮_下一个权限, "按钮_下一个权限", 212, 64, "下一个", "下一项网站权限"),
        site_answer,
        site_button(按钮_删除权限, "按钮_删除权限", 352, 56, "删除", "删除此项网站权限"),
        clear_data,
        label(标签_浏览数据, "标签_浏览数据", 18, 322, 120, 20, "浏览数据", kHeading, kSong14Bold),
        sleep_choice,
        label(标签6, "标签6", 18, 259, 120, 20, "休眠后台标签页", kHeading, kSong14Bold),
        sleep_minutes,
        label(标签7, "标签7", 18, 289, 120, 20, "闲置多久后休眠", kHeading, kSong14Bold),
        start_choice,
        label(标签5, "标签5", 18, 229, 120, 20, "启动时", kHeading, kSong14Bold),
        label(标签4, "标签4", 24, 216, 272, 32, "", kHeading, FontSpec{}),
        combo,
        label(标签3, "标签3", 18, 146, 80, 32, "标签栏位置", kHeading, kSong14Bold),
        separator(外形框3, "外形框3", 16, 203),
        separator(外形框2, "外形框2", 14, 120),
        label(标签2, "标签2", 148, 50, 232, 16, "当前默认浏览器为Kestrin浏览器", rgb(0, 128, 0), kSong14),
        button,
        separator(外形框1, "外形框1", 12, 34),
        label(标签1, "标签1", 16, 61, 80, 32, "默认浏览器", kHeading, kSong14Bold),
        tabs,
    };
    return f;
}

// Builds the downloads window with a fixed set of kRows rows. Longer lists are shown a page at a
// time in the same rows, so no controls are added as downloads arrive.
FormSpec make_downloads_form() {
    using namespace downloads_form;
    FormSpec f;
    f.id = FormId::Downloads;
    f.name = "downloads";
    f.left = 80;
    f.top = 80;
    f.width = 566;
    // Does not follow kRows: the controls under the rows are placed from kBottom and the lowest
    // ends at kBottom + 40. A change to the number or height of rows needs a matching height here.
    f.height = 451;
    f.border = true;
    f.caption = "下载";

    // A row uses 36 of these 44 pixels: 18 for the name, 2 between, 16 for the state. The other 8
    // separate it from the next row.
    constexpr int32_t kRowHeight = 44;
    constexpr int32_t kBottom = 12 + kRows * kRowHeight;

    auto label = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, int32_t h,
                    const char* text, int32_t colour, FontSpec font) {
        auto c = control(id, name, Kind::Label, l, t, w, h);
        c.text = text;
        c.text_colour = colour;
        c.font = font;
        return c;
    };
    auto button = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, const char* text) {
        auto c = control(id, name, Kind::Button, l, t, w, 28);
        c.text = text;
        c.font = kSong14;
        return c;
    };

    // This note starts visible and lies where the first row goes (top 16 against 12), so it has to
    // be hidden once rows are shown.
    f.controls = {
        label(标签_无下载, "标签_无下载", 16, 16, 400, 20, "本次运行还没有下载文件。", rgb(105, 105, 105), kSong14),
    };
    // The controls of one kind share a name in all rows, so a row is told apart only by the ids
    // that row_name, row_state, row_primary and row_secondary give for its number.
    for (int32_t row = 0; row < kRows; ++row) {
        // Row 2 starts at 12 + 2 * 44 = 100: its name is at 100, its state at 120 and its buttons
        // at 106, 28 high, roughly centred on the two lines of text.
        const int32_t top = 12 + row * kRowHeight;
        f.controls.push_back(hidden(label(row_name(row), "标签_文件名", 16, top, 380, 18, "", rgb(0, 0, 0), kSong14Bold)));
        f.controls.push_back(hidden(label(row_state(row), "标签_下载状态", 16, top + 20, 380, 16, "", rgb(105, 105, 105), kSong14)));
        // The two buttons have no caption here, because what they offer depends on the download
        // the row is showing.
        f.controls.push_back(hidden(button(row_primary(row), "按钮_下载操作", 404, top + 6, 70, "")));
        f.controls.push_back(hidden(button(row_secondary(row), "按钮_下载操作2", 480, top + 6, 70, "")));
    }
    auto line = control(外形框1, "外形框1", Kind::ShapeBox, 12, kBottom + 2, 536, 1);
    line.text_colour = rgb(192, 192, 192);
    f.controls.push_back(line);
    f.controls.push_back(button(按钮_打开文件夹, "按钮_打开文件夹", 16, kBottom + 12, 130, "打开下载文件夹"));
    // The pager starts hidden, as it is of no use until there are more downloads than rows. The
    // page number sits between the buttons, 6 pixels lower than they are: 18 + 8 and 12 + 14 both
    // give 26, so the centres line up.
    f.controls.push_back(hidden(button(按钮_上一页, "按钮_上一页", 330, kBottom + 12, 70, "上一页")));
    f.controls.push_back(hidden(label(标签_页码, "标签_页码", 408, kBottom + 18, 64, 16, "", rgb(105, 105, 105), kSong14)));
    f.controls.push_back(hidden(button(按钮_下一页, "按钮_下一页", 480, kBottom + 12, 70, "下一页")));
    return f;
}

// Builds the favourites window: an editor for one favourite at the top, a page of favourites as
// wide buttons under it, and import, export and the pager at the bottom.
FormSpec make_favourites_form() {
    using namespace favourites_form;
    FormSpec f;
    f.id = FormId::Favourites;
    f.name = "favourites";
    f.left = 100;
    f.top = 80;
    f.width = 566;
    // A fixed number, while the bottom buttons end at kBottom + 42; check it whenever kRows,
    // kRowHeight or kListTop changes.
    f.height = 520;
    f.border = true;
    f.caption = "整理收藏夹";

    // The list starts 8 pixels under the line at 100 that closes the editor. Rows are 32 apart and
    // their buttons 28 high, which leaves 4 pixels between neighbours.
    constexpr int32_t kListTop = 108, kRowHeight = 32;
    constexpr int32_t kBottom = kListTop + kRows * kRowHeight;
    constexpr int32_t kGrey = rgb(105, 105, 105);

    auto label = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, int32_t h, const char* text,
                    int32_t colour, FontSpec font) {
        auto c = control(id, name, Kind::Label, l, t, w, h);
        c.text = text;
        c.text_colour = colour;
        c.font = font;
        return c;
    };
    auto button = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, const char* text) {
        auto c = control(id, name, Kind::Button, l, t, w, 28);
        c.text = text;
        c.font = kSong14;
        return c;
    };
    auto edit = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w) {
        auto c = control(id, name, Kind::EditBox, l, t, w, 24);
        c.font = kSong14;
        return c;
    };
    auto line = [](uint32_t id, const char* name, int32_t t) {
        auto c = control(id, name, Kind::ShapeBox, 12, t, 536, 1);
        c.text_colour = rgb(192, 192, 192);
        return c;
    };

    // Save, delete and open start disabled, since at first the boxes are empty and no favourite is
    // chosen for them to act on. The note about having no favourites starts visible over the first
    // row's place, so it must be hidden when rows are shown.
    f.controls = {
        label(标签_名称, "标签_名称", 16, 17, 60, 20, "名称", rgb(0, 0, 0), kSong14Bold),
        named(edit(编辑框_名称, "编辑框_名称", 80, 14, 300), "名称"),
        label(标签_文件夹, "标签_文件夹", 16, 47, 60, 20, "文件夹", rgb(0, 0, 0), kSong14Bold),
        named(edit(编辑框_文件夹, "编辑框_文件夹", 80, 44, 300), "文件夹"),
        label(标签_地址, "标签_地址", 80, 76, 468, 18, "", kGrey, kSong14),
        disabled(button(按钮_保存, "按钮_保存", 396, 12, 72, "保存")),
        disabled(button(按钮_删除, "按钮_删除", 476, 12, 72, "删除")),
        disabled(button(按钮_打开, "按钮_打开", 396, 42, 72, "打开")),
        line(外形框1, "外形框1", 100),
        label(标签_无收藏, "标签_无收藏", 16, kListTop + 8, 500, 20, "还没有收藏。按 Ctrl+D 收藏正在看的网页。", kGrey, kSong14),
    };
    // Each favourite is one button from 16 to 548, so a click anywhere on the row picks it. Row 3,
    // for example, starts at 108 + 3 * 32 = 204.
    for (int32_t row = 0; row < kRows; ++row)
        f.controls.push_back(hidden(button(row_button(row), "按钮_收藏项", 16, kListTop + row * kRowHeight, 532, "")));
    f.controls.push_back(line(外形框2, "外形框2", kBottom + 4));
    f.controls.push_back(button(按钮_导入, "按钮_导入", 16, kBottom + 14, 120, "导入收藏夹…"));
    f.controls.push_back(button(按钮_导出, "按钮_导出", 144, kBottom + 14, 120, "导出收藏夹…"));
    // Shown only as needed, like the pager of the downloads window. The next button ends at 478 +
    // 70 = 548, in line with the rows and with the delete button above.
    f.controls.push_back(hidden(button(按钮_上一页, "按钮_上一页", 330, kBottom + 14, 70, "上一页")));
    f.controls.push_back(hidden(label(标签_页码, "标签_页码", 408, kBottom + 20, 64, 16, "", kGrey, kSong14)));
    f.controls.push_back(hidden(button(按钮_下一页, "按钮_下一页", 478, kBottom + 14, 70, "下一页")));
    return f;
}

// Builds the list of suggestions as a borderless window that starts hidden. Its rows are pairs of
// labels, and one shared highlight label marks the selected row.
FormSpec make_suggestions_form() {
    using namespace suggestions_form;
    FormSpec f;
    f.id = FormId::Suggestions;
    f.name = "suggestions";
    f.left = 50;
    f.top = 50;
    f.width = 420;
    // The 4 extra pixels are 2 above the first row and 2 under the last, so the rows stay clear of
    // the outline. The height follows kRows and kRowHeight by itself.
    f.height = kRows * kRowHeight + 4;
    f.border = false;
    f.visible = false;
    f.back_colour = rgb(255, 255, 255);

    auto timer = control(时钟_联想, "时钟_联想", Kind::Timer, 0, 0, 26, 26);
    timer.timer_period = 30;
    // Takes its size from the form, so f.width and f.height have to be set before this line.
    auto outline = control(外形框_边框, "外形框_边框", Kind::ShapeBox, 0, 0, f.width, f.height);
    outline.text_colour = rgb(160, 160, 160);
    // One label serves all rows and has to be moved to the selected one; here it lies on row 0,
    // whose top is 2. Starting at 1 and 2 pixels narrower than the form, it leaves the outline
    // visible at both sides.
    auto highlight = hidden(control(标签_选中, "标签_选中", Kind::Label, 1, 2, f.width - 2, kRowHeight));
    highlight.back_colour = rgb(218, 232, 252);

    f.controls = {timer, outline};
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t top = 2 + row * kRowHeight;
        // The title covers 8 to 238 and the address 246 to 412, so there are 8 pixels at the left
        // edge, between the two and at the right edge of the 420 pixel window.
        auto title = hidden(control(row_title(row), "标签_联想标题", Kind::Label, 8, top, 230, kRowHeight));
        title.text_colour = rgb(0, 0, 0);
        title.font = kSong14;
        auto address = hidden(control(row_address(row), "标签_联想网址", Kind::Label, 246, top, 166, kRowHeight));
        address.text_colour = rgb(0, 128, 0);
        address.font = kNewSong12;
        f.controls.push_back(title);
        f.controls.push_back(address);
    }
    // Listed after the row labels because it is their background; ahead of them it would belong in
    // front of the text it is meant to set off.
    f.controls.push_back(highlight);
    return f;
}

// Laid out again for its texts when it shows (fullscreen_notice.cpp).
FormSpec make_fullscreen_notice_form() {
    using namespace fullscreen_notice_form;
    // Only the hint's text is fixed; the site label is empty until the notice is shown for a page.
    // The size given here is therefore just a starting point.
    FormSpec f;
    f.id = FormId::FullscreenNotice;
    f.name = "fullscreen_notice";
    f.left = 0;
    f.top = 0;
    f.width = 260;
    f.height = 58;
    f.border = false;
    f.visible = false;
    f.back_colour = rgb(236, 236, 236);

    auto outline = control(外形框_边框, "外形框_边框", Kind::ShapeBox, 0, 0, f.width, f.height);
    outline.text_colour = rgb(160, 160, 160);
    // The width f.width - 28 keeps a margin of 14 at both sides: 260 - 28 = 232, so the label runs
    // from 14 to 246. The hint below uses the same sum.
    auto site = control(标签_网站, "标签_网站", Kind::Label, 14, 10, f.width - 28, 18);
    site.text_colour = rgb(0, 0, 0);
    site.font = kSong14Bold;
    auto hint = control(标签_提示, "标签_提示", Kind::Label, 14, 32, f.width - 28, 18);
    hint.text = "按 Esc 退出全屏";
    hint.text_colour = rgb(0, 0, 0);
    hint.font = kSong14;
    f.controls = {control(时钟_全屏提示, "时钟_全屏提示", Kind::Timer, 0, 0, 26, 26), site, hint, outline};
    return f;
}

// Builds the history window: a search box, kRows prepared rows of visits and a pager. As in the
// downloads window, rows are reused from page to page and told apart by id.
FormSpec make_history_form() {
    using namespace history_form;
    FormSpec f;
    f.id = FormId::History;
    f.name = "history";
    f.left = 90;
    f.top = 70;
    f.width = 640;
    // Does not follow kRows; the pager's buttons end at kBottom + 38 and must still fit inside.
    f.height = 500;
    f.border = true;
    f.caption = "历史记录";

    // A row's text takes 32 of the 34 pixels, 17 for the title and 15 for the address right under
    // it, so a larger font in either needs a higher row.
    constexpr int32_t kRowHeight = 34;
    constexpr int32_t kFirst = 48;
    constexpr int32_t kBottom = kFirst + kRows * kRowHeight;

    auto label = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, int32_t h, const char* text,
                    int32_t colour, FontSpec font) {
        auto c = control(id, name, Kind::Label, l, t, w, h);
        c.text = text;
        c.text_colour = colour;
        c.font = font;
        return c;
    };
    auto button = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, const char* text) {
        auto c = control(id, name, Kind::Button, l, t, w, 26);
        c.text = text;
        c.font = kSong14;
        return c;
    };

    auto search = control(编辑框_搜索, "编辑框_搜索", Kind::EditBox, 16, 12, 440, 26);
    search.font = kSong14;
    search.accessible_name = "搜索历史记录";
    // Unlike the notes in the downloads and favourites windows, the one for an empty history
    // starts hidden, so it must be shown explicitly when a search or the history yields nothing.
    f.controls = {
        search,
        button(按钮_搜索, "按钮_搜索", 466, 12, 80, "搜索"),
        hidden(label(标签_无记录, "标签_无记录", 16, kFirst + 4, 400, 20, "没有历史记录。", rgb(105, 105, 105), kSong14)),
    };
    for (int32_t row = 0; row < kRows; ++row) {
        // Row 2 starts at 48 + 2 * 34 = 116. Its buttons start 3 lower and are 26 high, so their
        // centre, 132, is also the middle of the 32 pixels of text.
        const int32_t top = kFirst + row * kRowHeight;
        f.controls.push_back(hidden(label(row_time(row), "标签_访问时间", 16, top, 90, 16, "", rgb(105, 105, 105), kSong14)));
        f.controls.push_back(hidden(label(row_title(row), "标签_历史标题", 110, top, 340, 17, "", rgb(0, 64, 160), kSong14)));
        f.controls.push_back(hidden(label(row_address(row), "标签_历史网址", 110, top + 17, 340, 15, "", rgb(0, 128, 0), kNewSong12)));
        f.controls.push_back(hidden(button(row_delete(row), "按钮_删除记录", 460, top + 3, 60, "删除")));
        // Sits beside the button that deletes a single visit but removes a whole day, so the two
        // need separate ids per row. It ends at 526 + 96 = 622, where the line under the rows ends
        // too.
        f.controls.push_back(hidden(button(row_delete_day(row), "按钮_删除当天", 526, top + 3, 96, "删除这一天")));
    }
    auto line = control(外形框1, "外形框1", Kind::ShapeBox, 12, kBottom + 4, 610, 1);
    line.text_colour = rgb(192, 192, 192);
    f.controls.push_back(line);
    f.controls.push_back(hidden(button(按钮_上一页, "按钮_上一页", 390, kBottom + 12, 70, "上一页")));
    f.controls.push_back(hidden(label(标签_页码, "标签_页码", 468, kBottom + 17, 70, 16, "", rgb(105, 105, 105), kSong14)));
    f.controls.push_back(hidden(button(按钮_下一页, "按钮_下一页", 546, kBottom + 12, 70, "下一页")));
    return f;
}

// Builds the small dialog that asks what to clear and for which period. The label between the
// boxes and the buttons starts empty and is 30 high, which leaves room for a longer explanation.
FormSpec make_clear_data_form() {
    using namespace clear_data_form;
    FormSpec f;
    f.id = FormId::ClearData;
    f.name = "clear-data";
    f.left = 120;
    f.top = 120;
    f.width = 400;
    f.height = 210;
    f.border = true;
    f.caption = "清除浏览数据";

    auto label = [](uint32_t id, const char* name, int32_t l, int32_t t, int32_t w, int32_t h, const char* text,
                    int32_t colour) {
        auto c = control(id, name, Kind::Label, l, t, w, h);
        c.text = text;
        c.text_colour = colour;
        c.font = kSong14;
        return c;
    };
    auto what = control(组合框_内容, "组合框_内容", Kind::ComboBox, 110, 20, 260, 22);
    // The first entry stands for all three kinds of data together, the other three for one kind
    // each. Code that goes by the selected index depends on this order.
    what.items = {"历史记录、Cookie 和网站数据、缓存", "仅历史记录", "仅 Cookie 和网站数据", "仅缓存"};
    what.font = kSong14;
    what.accessible_name = "清除内容";
    auto range = control(组合框_时间, "组合框_时间", Kind::ComboBox, 110, 56, 260, 22);
    // Runs from the shortest period to everything; a period inserted in between would shift the
    // index of those after it.
    range.items = {"最近一小时", "最近一天", "全部"};
    range.font = kSong14;
    range.accessible_name = "时间范围";
    auto clear = control(按钮_清除, "按钮_清除", Kind::Button, 190, 128, 86, 28);
    clear.text = "清除";
    clear.font = kSong14;
    // Ends at 284 + 86 = 370, the right edge of both boxes (110 + 260), with 8 pixels between it
    // and the clear button.
    auto cancel = control(按钮_取消, "按钮_取消", Kind::Button, 284, 128, 86, 28);
    cancel.text = "取消";
    cancel.font = kSong14;
    f.controls = {
        label(标签_内容, "标签_内容", 20, 20, 88, 22, "清除内容", rgb(0, 96, 192)),
        what,
        label(标签_时间, "标签_时间", 20, 56, 88, 22, "时间范围", rgb(0, 96, 192)),
        range,
        label(标签_说明, "标签_说明", 20, 90, 360, 30, "", rgb(105, 105, 105)),
        clear,
        cancel,
    };
    return f;
}

}  // namespace

// The local static is built on the first call, and C++ guarantees that this happens once even with
// several threads. The reference stays valid until the program ends, and the accessors below work
// the same way.
const FormSpec& main_window_form() {
    static const FormSpec form = make_main_form();
    return form;
}

const FormSpec& private_main_window_form() {
    // Starts from a fresh copy of the main form, so the normal window's spec keeps its own title
    // picture. The title is found by its id; if that id left the list, the loop would change
    // nothing and both windows would look alike.
    static const FormSpec form = [] {
        FormSpec f = make_main_form();
        // Told apart at a glance: the same window under a title bar of another colour.
        for (ControlSpec& c : f.controls)
            if (c.id == main_form::标题标签) c.picture = "title-bg-private";
        return f;
    }();
    return form;
}

const FormSpec& status_window_form() {
    static const FormSpec form = make_status_form();
    return form;
}

const FormSpec& settings_window_form() {
    static const FormSpec form = make_settings_form();
    return form;
}

const FormSpec& downloads_window_form() {
    static const FormSpec form = make_downloads_form();
    return form;
}

const FormSpec& favourites_window_form() {
    static const FormSpec form = make_favourites_form();
    return form;
}

const FormSpec& suggestions_window_form() {
    static const FormSpec form = make_suggestions_form();
    return form;
}

const FormSpec& history_window_form() {
    static const FormSpec form = make_history_form();
    return form;
}

// The object is constant and shared, so a size worked out for a notice's texts has to be applied
// to the window and cannot be stored here.
const FormSpec& fullscreen_notice_form_spec() {
    static const FormSpec form = make_fullscreen_notice_form();
    return form;
}

const FormSpec& clear_data_window_form() {
    static const FormSpec form = make_clear_data_form();
    return form;
}

}  // namespace tavrel
