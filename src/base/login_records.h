// What this window knows of the logins the desktop's keyring keeps for it:
// part of the program's state; the decisions are in page/passwords.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrel {

struct LoginBook {
    // The user heard once that no keyring answers, so nothing is offered.
    bool told_no_keyring = false;
    // The keyring's list as last read, and the one the settings dialog shows.
    std::vector<Platform::SavedLogin> listed;
    int32_t shown = 0;
    bool list_read = false;  // the keyring answered since the dialog asked
};

}  // namespace tavrel
