#include "settings/default_browser.h"

#include "base/program.h"

namespace tavrel {

namespace {

constexpr const char* kVerb = "e";
constexpr const char* kShellDefault = "open";

std::string shell_key(const char* cls) { return std::string(cls) + "\\shell\\"; }
std::string command_key(const char* cls) { return std::string(cls) + "\\shell\\e\\command\\"; }

}  // namespace

// Registration and the check both build the command here, so that they can
// never disagree about its form. The platform maps it to the desktop's own
// launcher format (and its quoting) from the same directory and file name.
std::string browser_command(Program& p) {
    return "\"" + p.ui.run_directory() + "\\" + p.ui.executable_name() + "\" \"%1\"";
}

void register_as_default_browser(Program& p) {
    for (const char* cls : shell_classes) {
        p.ui.write_registry_value(RegistryRoot::ClassesRoot, shell_key(cls), kVerb);
        p.ui.write_registry_value(RegistryRoot::ClassesRoot, command_key(cls), browser_command(p));
    }
}

void hand_back_default_browser(Program& p) {
    // The verb and its command stay; only the default verb goes back.
    for (const char* cls : shell_classes)
        p.ui.write_registry_value(RegistryRoot::ClassesRoot, shell_key(cls), kShellDefault);
}

bool is_default_browser(Program& p) {
    const std::string verb = p.ui.read_registry_text(RegistryRoot::ClassesRoot, shell_key("htmlfile"), "");
    const std::string command =
        p.ui.read_registry_text(RegistryRoot::ClassesRoot, command_key("htmlfile"), "");
    return verb == kVerb && command == browser_command(p);
}

}  // namespace tavrel
