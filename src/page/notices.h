// What the browser tells the user when something could not be done for
// them, or went wrong last time: a link or a download no desktop program
// opens, and a start after the browser crashed.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

// The setting that names the last crash report the user was told of.
inline constexpr const char* kCrashReportSeenKey = "kst\\crashseen\\";
inline constexpr const char* kCrashNoticeText = "Tavrel浏览器上次意外关闭。查看崩溃报告";

// A backend's launch found no program (NoProgram): said on the status strip.
void on_no_program(Program& p, int32_t what, bool found_but_failed, const std::string& name);
// At start-up: a crash report the user has not been told of waits for the
// first page's end on the status strip, which then offers to show it.
void announce_unseen_crash_report(Program& p);
// The status strip now shows a waiting notice: the crash notice takes clicks.
void notice_reached_strip(Program& p);
// Something else took the strip: it no longer offers the report.
void crash_notice_left_strip(Program& p);
// A click on the strip: opens the report in a new tab when the strip offers it.
bool take_crash_notice_click(Program& p);

}  // namespace tavrel
