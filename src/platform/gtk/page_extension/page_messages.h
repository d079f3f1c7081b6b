// What the browser's extension in each web process tells the page's view.
// Shared by both sides; includes nothing.
#pragma once

namespace tavrel::page_messages {

// The requests the engine's content filters stopped on the page since its
// document was made (the main frame's and its frames'): one unsigned 32-bit
// number, the total so far.
inline constexpr char kRequestsBlocked[] = "tavrel.requests-blocked";

// The extension's file in its folder, and where that folder lies beside the
// program: in the build tree, and relative to bin/ once installed.
inline constexpr char kExtensionFile[] = "libtavrel-page.so";
inline constexpr char kBuildFolder[] = "web-extensions";
inline constexpr char kInstalledFolder[] = "../lib/tavrel/web-extensions";

}  // namespace tavrel::page_messages
