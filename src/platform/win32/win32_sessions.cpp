// The window's saved session on Windows: the same store as the Linux
// program's, in %LOCALAPPDATA%\tavrel\sessions (the temporary folder when
// there is no such variable).
#include <windows.h>

#include <iterator>

#include "platform/win32/win32_text.h"
#include "platform/win32/win32_toolkit.h"

namespace tavrel {

namespace {

std::wstring local_data_folder() {
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, DWORD(std::size(buf)));
    if (n > 0 && n < std::size(buf)) return std::wstring(buf, n);
    const DWORD t = GetTempPathW(DWORD(std::size(buf)), buf);
    if (t == 0 || t >= std::size(buf)) return {};
    std::wstring dir(buf, t);
    while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
    return dir;
}

}  // namespace

std::string Win32Toolkit::data_folder() {
    const std::wstring base = local_data_folder();
    if (base.empty()) return {};
    // A folder that cannot be made means files that do not last.
    CreateDirectoryW((base + L"\\tavrel").c_str(), nullptr);
    return narrow(base + L"\\tavrel");
}

SessionStore* Win32Toolkit::sessions() {
    if (!sessions_tried_) {
        sessions_tried_ = true;
        const std::string folder = data_folder();
        if (!folder.empty()) sessions_ = std::make_unique<SessionStore>(folder + "\\sessions");
    }
    return sessions_.get();
}

std::vector<std::string> Win32Toolkit::free_sessions() {
    // A new window's start takes over no session (see usage.h).
    if (new_window_) return {};
    SessionStore* s = sessions();
    return s ? s->free_sessions() : std::vector<std::string>{};
}

std::string Win32Toolkit::read_session(const std::string& id) {
    SessionStore* s = sessions();
    return s ? s->read(id) : std::string();
}

bool Win32Toolkit::hold_session(const std::string& id) {
    SessionStore* s = sessions();
    return s && s->hold(id);
}

void Win32Toolkit::write_session(const std::string& text, bool final) {
    SessionStore* s = sessions();
    if (!s) return;
    s->write(text);
    if (final) s->flush();
}

void Win32Toolkit::remove_session(const std::string& id) {
    if (SessionStore* s = sessions()) s->remove(id);
}

}  // namespace tavrel
