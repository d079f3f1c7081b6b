// The GTK toolkit's side of what pages ask to do: the engine's questions
// (web_permissions.h) and the site permissions file in the config folder.
#include <cstdio>

#include "platform/common/kept_file.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/gtk/web_permissions.h"
#include "platform/gtk/web_view.h"

namespace tavrel {

Platform::PermissionAsk GtkToolkit::permission_request(uint64_t id) {
    return engine_ ? permission_desk(*engine_).ask(id) : Platform::PermissionAsk{};
}

void GtkToolkit::answer_permission(uint64_t id, bool allow) {
    if (engine_) permission_desk(*engine_).answer(id, allow);
}

void GtkToolkit::answer_permission_query(uint64_t id, int32_t state) {
    if (engine_) permission_desk(*engine_).answer_query(id, state);
}

Platform::FavouritesFile GtkToolkit::read_site_permissions() {
    if (!site_permissions_) return {false, {}, {}};
    KeptFile::Loaded loaded = site_permissions_->read();
    if (!loaded.set_aside.empty())
        std::fprintf(stderr, "tavrel: the site permissions file was damaged; kept as %s\n", loaded.set_aside.c_str());
    return {loaded.ok, loaded.text, loaded.set_aside};
}

bool GtkToolkit::write_site_permissions(const std::string& text) {
    return site_permissions_ && site_permissions_->write(text);
}

}  // namespace tavrel
