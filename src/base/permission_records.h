// What pages asked of the user and what the user let each site do: part of
// the program's state; the decisions are in page/site_permissions.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/site_permissions_format.h"
#include "platform/types.h"

namespace tavrel {

// One question for the bar above the page: a page's permission request, or
// a link it would hand to a program. Repeats of the same question by the
// same page join it, so one answer serves them all.
struct PermissionQuestion {
    ControlRef view;
    std::string origin;
    std::string permission;  // "camera+microphone" for both at once
    std::string address;     // a link: what the program would get
    std::string program;     // a link: the program's name
    std::vector<uint64_t> requests;
    // Commits of its page the question outlives: a login offer stays over
    // the page its form led to.
    int32_t outlives_commits = 0;
};

// What one tab's page has been through since it committed.
struct PageAsking {
    ControlRef view;
    int32_t gesture_used = 0;            // the user gesture that already brought a link question
    int32_t links_blocked = 0;           // links it was not let hand out
    std::vector<std::string> refused;    // "origin permission" the user said no to on this page
};

struct PermissionBook {
    // The file's rules as last read (or as answered this run, while the
    // file cannot be read).
    std::vector<SitePermission> rules;
    bool writable = false;
    bool told_damage = false;      // the user heard that the file was set aside
    bool told_unreadable = false;  // the user heard that answers will not last
    // Waiting questions, oldest first; the bar shows the first one of the tab on show.
    std::vector<PermissionQuestion> questions;
    std::vector<PageAsking> pages;
    // The view whose question the bar shows ({} while it is hidden).
    ControlRef bar_view;
    // The rule the settings dialog's row shows (an index into rules).
    int32_t listed_shown = 0;
};

}  // namespace tavrel
