// What pages ask to do, on Windows: the links for programs the web control
// stopped, and the site permissions file, %LOCALAPPDATA%\tavrel\permissions,
// kept as on Linux.
#include <cstdio>

#include "platform/common/site_permissions_format.h"
#include "platform/win32/win32_toolkit.h"
#include "platform/win32/win32_web_view.h"

namespace tavrel {

Platform::PermissionAsk Win32Toolkit::permission_request(uint64_t id) { return stopped_link(id); }

void Win32Toolkit::answer_permission(uint64_t id, bool allow) { answer_stopped_link(id, allow); }

Platform::FavouritesFile Win32Toolkit::read_site_permissions() {
    if (!site_permissions_tried_) {
        site_permissions_tried_ = true;
        const std::string folder = data_folder();
        if (!folder.empty())
            site_permissions_ = std::make_unique<KeptFile>(site_permissions_file(folder + "\\permissions"));
    }
    if (!site_permissions_) return {false, {}, {}};
    KeptFile::Loaded loaded = site_permissions_->read();
    if (!loaded.set_aside.empty())
        std::fprintf(stderr, "tavrel: the site permissions file was damaged; kept as %s\n", loaded.set_aside.c_str());
    return {loaded.ok, std::move(loaded.text), std::move(loaded.set_aside)};
}

bool Win32Toolkit::write_site_permissions(const std::string& text) {
    return site_permissions_ && site_permissions_->write(text);
}

}  // namespace tavrel
