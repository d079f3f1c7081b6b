// `tavrel.exe --help` and `--version` on Windows: a program without a
// console of its own writes into its parent's, or into a redirected output.
#pragma once

namespace tavrel {

// True when the arguments ask for the usage or the version, which are then
// written out, or hold an option that is none of ours (the usage goes to the
// error output); `code` is the exit code. Nothing else is touched.
bool answer_info_request(int argc, const char* const* argv, int& code);

}  // namespace tavrel
