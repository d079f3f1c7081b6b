// The bookmark-file HTML that browsers exchange favourites in:
//
//   <!DOCTYPE NETSCAPE-Bookmark-file-1>
//   <DL><p>
//       <DT><H3 ADD_DATE="...">folder</H3>
//       <DL><p>
//           <DT><A HREF="address" ADD_DATE="seconds">title</A>
//       </DL><p>
//   </DL><p>
//
// The reader takes any bytes: a file from elsewhere is outside input. It
// keeps entries whose address is a web or file address (no script or data
// addresses, nothing over kMaxImportedAddress bytes), makes every title and
// folder name valid UTF-8 without control characters, at most
// kMaxImportedText bytes as GBK counts them, and nests folders at most kMaxFolderDepth deep.
// Markup it does not know is skipped. The writer escapes every text it puts
// into the markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/common/favourites_format.h"

namespace tavrel {

constexpr size_t kMaxImportedAddress = 8192;
constexpr size_t kMaxImportedText = 1024;

std::vector<Favourite> read_bookmark_file(std::string_view html);
std::string write_bookmark_file(const std::vector<Favourite>& entries);

// A title or folder name made safe to keep and show: valid UTF-8 (a broken
// sequence becomes U+FFFD), control characters as spaces, runs of spaces as
// one, trimmed, cut on a character's edge to `limit` bytes as GBK counts
// them (ASCII one, any other character two).
std::string clean_favourite_text(std::string_view text, size_t limit = kMaxImportedText);
// Whether an address may be kept as a favourite from a file: http, https,
// ftp or file, no control characters or spaces, not longer than the limit.
bool importable_address(std::string_view address);

}  // namespace tavrel
