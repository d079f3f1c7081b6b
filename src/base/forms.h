// The windows of the browser as data: every control with its form id,
// place, size, texts, fonts, colours and pictures. Control ids are fixed and
// named as in the forms; the core addresses controls by them.
#pragma once

#include <cstdint>

#include "platform/form.h"

namespace tavrel {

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
inline constexpr uint32_t 时钟_休眠 = 31;           // when background tabs are looked at for sleeping
}  // namespace main_form

namespace status_form {
inline constexpr uint32_t 时钟_渐隐显示 = 1;        // fade timer
inline constexpr uint32_t 标签_状态文本 = 2;        // status text label
inline constexpr uint32_t 时钟_下载提示 = 3;        // how long an ended download's news stays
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
inline constexpr uint32_t 标签6 = 13;
inline constexpr uint32_t 组合框3 = 14;             // background tabs sleep: on or off
inline constexpr uint32_t 标签7 = 15;
inline constexpr uint32_t 组合框4 = 16;             // how long a background tab waits before it sleeps
}  // namespace settings_form

const FormSpec& main_window_form();
const FormSpec& status_window_form();
const FormSpec& settings_window_form();
const FormSpec& downloads_window_form();

}  // namespace tavrel
