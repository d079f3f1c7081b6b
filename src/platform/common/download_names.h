// Naming and placing downloaded files, without a toolkit: what a page
// suggests as a file name is cleaned before it names anything on disk, and a
// name already taken is never reused.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tavrel {

// The longest file name we make, in UTF-8 bytes (what Linux file systems
// count), leaving room under their 255 for " (9999)" and the ".part" suffix.
inline constexpr size_t kDownloadNameMaxBytes = 200;

// A suggested name made safe to use as one file name inside the download
// folder: only its last path component, no control characters, no
// characters the desktop's file systems refuse, no leading dots (no hidden
// files, no "..") or spaces, at most kDownloadNameMaxBytes bytes with the
// extension kept, never half a character; invalid UTF-8 becomes '_'. An
// empty result becomes `fallback`.
std::string sanitise_download_name(std::string_view suggested, std::string_view fallback = "下载文件");

// "name.ext" -> "name (n).ext"; a compound ".tar.*" extension stays whole.
// n == 0 gives the name itself.
std::string numbered_download_name(const std::string& name, int n);

// The first of name, "name (1)", ... for which `claim` succeeds. `claim`
// must take the name atomically (create it exclusively), so that two
// downloads of the same name can never both get it. Returns "" when none of
// the first `limit` candidates could be claimed.
std::string claim_free_download_name(const std::string& name,
                                     const std::function<bool(const std::string&)>& claim,
                                     int limit = 10000);

// The folder downloads go to: the desktop's download folder, unless it is
// unset, which the desktop reports as the home folder itself; then
// "<home>/Downloads". Never the home folder; "" when there is no home.
std::string choose_download_folder(const std::string& desktop_download_dir, const std::string& home);

}  // namespace tavrel
