// The windows of the browser as data: every control with its form id,
// place, size, texts, fonts, colours and pictures. Control ids are fixed and
// named as in the forms; the core addresses controls by them.
#pragma once

#include <cstdint>

#include "platform/form.h"

namespace tavrel {

// The pieces every window's form is built from.
namespace form_parts {

inline constexpr FontSpec kSong14{"宋体", 14, false, false};
inline constexpr FontSpec kSong14Bold{"宋体", 14, true, false};

inline ControlSpec control(uint32_t id, const char* name, Kind kind, int32_t l, int32_t t, int32_t w, int32_t h) {
    ControlSpec c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.left = l;
    c.top = t;
    c.width = w;
    c.height = h;
    return c;
}

}  // namespace form_parts

namespace main_form {
// In stacking order: each control lies above every control after it.
inline constexpr uint32_t 图形按钮_新建标签 = 1;   // new-tab button
inline constexpr uint32_t 关闭标签按钮 = 2;        // per-tab close button template
inline constexpr uint32_t 气球提示框1 = 3;          // balloon tip component (unused)
inline constexpr uint32_t 图形按钮_还原 = 4;        // restore
inline constexpr uint32_t 图形按钮_退出程序 = 5;    // exit
inline constexpr uint32_t 图形按钮_最小化 = 6;      // minimise
inline constexpr uint32_t 图形按钮_最大化 = 7;      // maximise
inline constexpr uint32_t 图形按钮_关闭标签 = 8;    // close the current tab
inline constexpr uint32_t 标题标签 = 9;             // title label
inline constexpr uint32_t 图形按钮_前进禁止 = 10;   // disabled-look Forward
inline constexpr uint32_t 图形按钮_后退禁止 = 11;   // disabled-look Back
inline constexpr uint32_t 互联网浏览器1 = 12;       // web view template
inline constexpr uint32_t 图形按钮_停止载入 = 13;   // stop loading
inline constexpr uint32_t 透明标签_载入进度 = 14;   // load-progress label
inline constexpr uint32_t 时钟1 = 15;               // progress timer
inline constexpr uint32_t 高级选择夹_网页 = 16;     // the tab strip
inline constexpr uint32_t 图形按钮_转到 = 17;       // go
inline constexpr uint32_t 地址编辑框 = 18;          // address box
inline constexpr uint32_t 标签_地址背景2 = 19;      // address background, middle
inline constexpr uint32_t 图形按钮_配置 = 20;       // settings
inline constexpr uint32_t 图形按钮_刷新 = 21;       // refresh
inline constexpr uint32_t 图形按钮_收藏 = 22;       // favourites
inline constexpr uint32_t 图形按钮_主页 = 23;       // home
inline constexpr uint32_t 图形按钮_前进 = 24;       // forward
inline constexpr uint32_t 图形按钮_后退 = 25;       // back
inline constexpr uint32_t ZIP压缩1 = 26;            // ZIP component (unused)
inline constexpr uint32_t 标签_地址背景1 = 27;      // address background, left end
inline constexpr uint32_t 标签_地址背景3 = 28;      // address background, right end
inline constexpr uint32_t 标签_工具栏背景 = 29;     // toolbar background
inline constexpr uint32_t 画板_边框 = 30;           // frame canvas
// The find strip, a row between the toolbar and the tab strip; hidden until asked for.
inline constexpr uint32_t 标签_查找栏 = 31;         // its background
inline constexpr uint32_t 标签_查找 = 32;           // "查找"
inline constexpr uint32_t 查找编辑框 = 33;          // the text looked for
inline constexpr uint32_t 按钮_上一个 = 34;         // previous match
inline constexpr uint32_t 按钮_下一个 = 35;         // next match
inline constexpr uint32_t 标签_查找结果 = 36;       // "3/17"
inline constexpr uint32_t 按钮_关闭查找 = 37;       // close the strip
inline constexpr uint32_t 时钟_查找 = 38;           // looks for the text a moment after typing
inline constexpr uint32_t 时钟_休眠 = 39;           // when background tabs are looked at for sleeping
// The question bar above the page: what a page asks to do; hidden until one asks.
inline constexpr uint32_t 标签_权限栏 = 80;         // its background
inline constexpr uint32_t 标签_权限问题 = 81;       // "127.0.0.1:8000 想要获取您的位置"
inline constexpr uint32_t 按钮_权限允许 = 82;       // allow / open the link this once
inline constexpr uint32_t 按钮_权限拒绝 = 83;       // refuse
inline constexpr uint32_t 按钮_始终允许 = 84;       // a link: always let this site open such links
inline constexpr uint32_t 按钮_关闭权限栏 = 85;     // no answer: the page is told no, nothing is kept
}  // namespace main_form

namespace status_form {
inline constexpr uint32_t 时钟_渐隐显示 = 1;        // fade timer
inline constexpr uint32_t 标签_状态文本 = 2;        // status text label
inline constexpr uint32_t 时钟_下载提示 = 3;        // how long an ended download's news stays
inline constexpr uint32_t 时钟_缩放提示 = 4;        // how long the zoom's news stays
}  // namespace status_form

namespace downloads_form {
inline constexpr uint32_t 标签_无下载 = 1;          // shown while the list is empty
inline constexpr uint32_t 按钮_打开文件夹 = 2;      // open the download folder
inline constexpr uint32_t 按钮_上一页 = 3;          // newer rows
inline constexpr uint32_t 按钮_下一页 = 4;          // older rows
inline constexpr uint32_t 标签_页码 = 5;            // which rows are shown
inline constexpr uint32_t 外形框1 = 6;
// The rows, newest download first: four controls each.
inline constexpr int32_t kRows = 8;
constexpr uint32_t row_name(int32_t row) { return 10 + 4 * uint32_t(row); }       // 标签: file name
constexpr uint32_t row_state(int32_t row) { return 11 + 4 * uint32_t(row); }      // 标签: progress or outcome
constexpr uint32_t row_primary(int32_t row) { return 12 + 4 * uint32_t(row); }    // 按钮: cancel/retry/open/allow
constexpr uint32_t row_secondary(int32_t row) { return 13 + 4 * uint32_t(row); }  // 按钮: folder/refuse
}  // namespace downloads_form

namespace settings_form {
inline constexpr uint32_t 标签4 = 1;
inline constexpr uint32_t 组合框1 = 2;              // tab-bar position box
inline constexpr uint32_t 标签3 = 3;
inline constexpr uint32_t 外形框3 = 4;
inline constexpr uint32_t 外形框2 = 5;
inline constexpr uint32_t 标签2 = 6;                // default-browser status line
inline constexpr uint32_t 按钮1 = 7;                // default-browser button
inline constexpr uint32_t 外形框1 = 8;
inline constexpr uint32_t 标签1 = 9;
inline constexpr uint32_t 选择夹1 = 10;             // tab control
inline constexpr uint32_t 组合框2 = 11;             // what a start without an address opens
inline constexpr uint32_t 标签5 = 12;
inline constexpr uint32_t 按钮_清除浏览数据 = 40;    // opens the clear-browsing-data dialog
inline constexpr uint32_t 标签_浏览数据 = 41;
inline constexpr uint32_t 标签6 = 13;
inline constexpr uint32_t 组合框3 = 14;             // background tabs sleep: on or off
inline constexpr uint32_t 标签7 = 15;
inline constexpr uint32_t 组合框4 = 16;             // how long a background tab waits before it sleeps
// Where keywords are searched and what the home page is (one block, ids 60-69).
inline constexpr uint32_t 标签_搜索引擎 = 60;
inline constexpr uint32_t 组合框_搜索引擎 = 61;      // the engines, then 自定义
inline constexpr uint32_t 编辑框_搜索地址 = 62;      // a custom engine's address, "%s" for the keyword
inline constexpr uint32_t 按钮_搜索地址 = 63;        // keeps the custom address
inline constexpr uint32_t 标签_主页 = 64;
inline constexpr uint32_t 组合框_主页 = 65;          // default, blank, the new-tab page, 自定义
inline constexpr uint32_t 编辑框_主页地址 = 66;      // a custom home page's address
inline constexpr uint32_t 按钮_主页地址 = 67;        // keeps the custom address
inline constexpr uint32_t 标签_选择提示 = 68;        // why a custom address was refused, or that it was kept
// Spelling and saved passwords, the last rows (ids 70-77).
inline constexpr uint32_t 标签_拼写检查 = 70;
inline constexpr uint32_t 组合框_拼写检查 = 71;       // underline misspelled words: on or off
inline constexpr uint32_t 标签_密码 = 72;
inline constexpr uint32_t 标签_已保存密码 = 73;       // one saved login: its site and user name
inline constexpr uint32_t 按钮_上一个密码 = 74;
inline constexpr uint32_t 按钮_下一个密码 = 75;
inline constexpr uint32_t 按钮_删除密码 = 76;
inline constexpr uint32_t 按钮_显示密码 = 77;        // asks first, then shows it in a window of its own
// Two switches and the kept site permissions, under the saved passwords (ids 90-99).
inline constexpr uint32_t 标签_内容拦截 = 90;
inline constexpr uint32_t 组合框_内容拦截 = 91;       // content blocking: on or off
inline constexpr uint32_t 标签_开发者工具 = 92;
inline constexpr uint32_t 组合框_开发者工具 = 93;     // the engine's inspector: on or off
inline constexpr uint32_t 标签_网站权限 = 94;
inline constexpr uint32_t 标签_网站权限项 = 95;       // one kept permission: its site and what it may do
inline constexpr uint32_t 按钮_上一个权限 = 96;
inline constexpr uint32_t 按钮_下一个权限 = 97;
inline constexpr uint32_t 组合框_权限选择 = 98;       // its answer: 允许 or 拒绝
inline constexpr uint32_t 按钮_删除权限 = 99;         // forgets it: the site is asked again
}  // namespace settings_form

namespace favourites_form {
inline constexpr uint32_t 标签_名称 = 1;
inline constexpr uint32_t 编辑框_名称 = 2;          // the chosen entry's title
inline constexpr uint32_t 标签_文件夹 = 3;
inline constexpr uint32_t 编辑框_文件夹 = 4;        // its folder, names joined by "/"
inline constexpr uint32_t 标签_地址 = 5;            // its address, or a hint while none is chosen
inline constexpr uint32_t 按钮_保存 = 6;
inline constexpr uint32_t 按钮_删除 = 7;
inline constexpr uint32_t 按钮_打开 = 8;
inline constexpr uint32_t 外形框1 = 9;
inline constexpr uint32_t 标签_无收藏 = 10;         // shown while there are none
inline constexpr uint32_t 外形框2 = 11;
inline constexpr uint32_t 按钮_导入 = 12;
inline constexpr uint32_t 按钮_导出 = 13;
inline constexpr uint32_t 按钮_上一页 = 14;
inline constexpr uint32_t 标签_页码 = 15;
inline constexpr uint32_t 按钮_下一页 = 16;
// The rows, in the list's order: a button each, which chooses its entry.
inline constexpr int32_t kRows = 10;
constexpr uint32_t row_button(int32_t row) { return 20 + uint32_t(row); }
}  // namespace favourites_form
// The drop-down under the address box: what the typed text matches.
namespace suggestions_form {
inline constexpr uint32_t 时钟_联想 = 1;            // follows the typed text
inline constexpr uint32_t 外形框_边框 = 2;          // the outline
inline constexpr uint32_t 标签_选中 = 3;            // the highlight behind the chosen row
inline constexpr int32_t kRows = 8;
inline constexpr int32_t kRowHeight = 26;
constexpr uint32_t row_title(int32_t row) { return 10 + 2 * uint32_t(row); }    // 标签: the page's title
constexpr uint32_t row_address(int32_t row) { return 11 + 2 * uint32_t(row); }  // 标签: its address
}  // namespace suggestions_form

namespace history_form {
inline constexpr uint32_t 编辑框_搜索 = 1;
inline constexpr uint32_t 按钮_搜索 = 2;
inline constexpr uint32_t 标签_无记录 = 3;
inline constexpr uint32_t 按钮_上一页 = 4;
inline constexpr uint32_t 按钮_下一页 = 5;
inline constexpr uint32_t 标签_页码 = 6;
inline constexpr uint32_t 外形框1 = 7;
inline constexpr int32_t kRows = 12;
constexpr uint32_t row_time(int32_t row) { return 20 + 5 * uint32_t(row); }        // 标签: day and time
constexpr uint32_t row_title(int32_t row) { return 21 + 5 * uint32_t(row); }       // 标签: title, a click opens it
constexpr uint32_t row_address(int32_t row) { return 22 + 5 * uint32_t(row); }     // 标签: address
constexpr uint32_t row_delete(int32_t row) { return 23 + 5 * uint32_t(row); }      // 按钮: delete the entry
constexpr uint32_t row_delete_day(int32_t row) { return 24 + 5 * uint32_t(row); }  // 按钮: delete its day
}  // namespace history_form

namespace clear_data_form {
inline constexpr uint32_t 标签_内容 = 1;
inline constexpr uint32_t 组合框_内容 = 2;          // what is cleared
inline constexpr uint32_t 标签_时间 = 3;
inline constexpr uint32_t 组合框_时间 = 4;          // from when
inline constexpr uint32_t 标签_说明 = 5;
inline constexpr uint32_t 按钮_清除 = 6;
inline constexpr uint32_t 按钮_取消 = 7;
}  // namespace clear_data_form

namespace fullscreen_notice_form {
inline constexpr uint32_t 时钟_全屏提示 = 1;        // how long the notice stays
inline constexpr uint32_t 外形框_边框 = 2;          // the outline
inline constexpr uint32_t 标签_网站 = 3;            // the host of the page on show
inline constexpr uint32_t 标签_提示 = 4;            // how to leave
}  // namespace fullscreen_notice_form

const FormSpec& main_window_form();
// The main window of a private instance.
const FormSpec& private_main_window_form();
const FormSpec& status_window_form();
const FormSpec& settings_window_form();
const FormSpec& downloads_window_form();
const FormSpec& favourites_window_form();
const FormSpec& suggestions_window_form();
const FormSpec& history_window_form();
const FormSpec& clear_data_window_form();
const FormSpec& fullscreen_notice_form_spec();

}  // namespace tavrel
