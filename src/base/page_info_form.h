// The page info window: who the page on show is, its certificate, and what
// its site may do. Opened by a click on the address box's identity mark.
#pragma once

#include <cstdint>

#include "platform/form.h"

namespace tavrel {

namespace page_info_form {
inline constexpr uint32_t 标签_网站 = 1;          // the site's name
inline constexpr uint32_t 标签_连接 = 2;          // whether the connection is private
inline constexpr uint32_t 标签_连接说明 = 3;      // why not, or what it means
inline constexpr uint32_t 外形框1 = 4;
inline constexpr uint32_t 标签_证书 = 5;          // heading
inline constexpr uint32_t 标签_颁发给 = 6;
inline constexpr uint32_t 标签_颁发者 = 7;
inline constexpr uint32_t 标签_有效期 = 8;
inline constexpr uint32_t 标签_证书问题 = 9;      // why it is not trusted
inline constexpr uint32_t 外形框2 = 10;
inline constexpr uint32_t 标签_自动播放 = 11;     // heading
inline constexpr uint32_t 组合框_自动播放 = 12;   // allow / without sound / never
inline constexpr uint32_t 标签_自动播放说明 = 13;
inline constexpr uint32_t 标签_网站数据 = 14;     // heading
inline constexpr uint32_t 标签_数据情况 = 15;     // what the site keeps
inline constexpr uint32_t 按钮_清除数据 = 16;
inline constexpr uint32_t 外形框3 = 17;
inline constexpr uint32_t 标签_权限 = 18;         // heading
inline constexpr uint32_t 标签_无权限 = 19;       // no answers kept for the site
inline constexpr uint32_t 按钮_关闭 = 20;
inline constexpr uint32_t 标签_内容拦截 = 25;     // heading
inline constexpr uint32_t 标签_拦截情况 = 26;     // whether the site's ads and trackers are blocked
inline constexpr uint32_t 按钮_拦截 = 27;         // 在此网站停用 / 恢复拦截
inline constexpr int32_t kPermissionRows = 5;
constexpr uint32_t row_permission(int32_t row) { return 30 + 3 * uint32_t(row); }  // 标签: what it may do
constexpr uint32_t row_answer(int32_t row) { return 31 + 3 * uint32_t(row); }      // 组合框: the answer kept
constexpr uint32_t row_reset(int32_t row) { return 32 + 3 * uint32_t(row); }       // 按钮: forget the answer
}  // namespace page_info_form

const FormSpec& page_info_window_form();

}  // namespace tavrel
