// What the user let each site do, as the program keeps it: a small text file
// in the XDG config folder (kept_file.h keeps the file).
//
//   tavrel-permissions 1
//   site =<origin> =<permission> <decision> <refusals>
//   ...
//   end <count>
//
// Fields are separated by one space. Text fields start with "=" and carry
// their bytes percent-escaped (every byte up to 0x20, 0x7f and above, and
// "%"), so nothing a page names breaks a line or a field. <origin> is
// "scheme://host[:port]", <permission> one of the names below (or
// "external:<scheme>" for handing that scheme's links to a program),
// <decision> "allow", "deny" or "ask", <refusals> how often the user has
// answered no since the decision was last set. One line per origin and
// permission. The last line names the count, so a cut file is told from a
// whole one; anything else is damage and the whole file is refused. A file
// of a later version is refused as newer (it must not be set aside or
// written over).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/kept_file.h"

namespace tavrel {

enum class SiteDecision { Ask, Allow, Deny };

struct SitePermission {
    std::string origin;
    std::string permission;
    SiteDecision decision = SiteDecision::Ask;
    int32_t refusals = 0;
    friend bool operator==(const SitePermission&, const SitePermission&) = default;
};

// The permissions pages ask for, by the names the file keeps.
namespace permission_names {
inline constexpr const char* kGeolocation = "geolocation";
inline constexpr const char* kNotifications = "notifications";
inline constexpr const char* kCamera = "camera";
inline constexpr const char* kMicrophone = "microphone";
inline constexpr const char* kScreen = "screen";
inline constexpr const char* kPointerLock = "pointer-lock";
inline constexpr const char* kClipboard = "clipboard";
inline constexpr const char* kMediaKeys = "media-keys";
inline constexpr const char* kPersistentStorage = "persistent-storage";
inline constexpr const char* kDeviceList = "device-list";
inline constexpr const char* kSiteData = "site-data";
inline constexpr const char* kExternalPrefix = "external:";
}  // namespace permission_names

enum class SitePermissionsRead { Ok, Damaged, Newer };

std::string site_permissions_to_text(const std::vector<SitePermission>& entries);
// The empty text reads as none kept. On anything but Ok, out is left empty.
SitePermissionsRead site_permissions_from_text(std::string_view text, std::vector<SitePermission>& out);
// The file at path, kept by the rules of kept_file.h.
KeptFile site_permissions_file(std::string path);

}  // namespace tavrel
