#include "platform/win32/win32_info.h"

#include <windows.h>

#include <string>

#include "platform/common/usage.h"
#include "platform/win32/win32_text.h"

namespace tavrel {

namespace {

// Text for a console is written as UTF-16, so the Chinese shows whatever
// the console's code page; a redirected output gets the UTF-8 bytes.
bool write_out(const std::string& text, DWORD which = STD_OUTPUT_HANDLE) {
    HANDLE out = GetStdHandle(which);
    bool own = false;
    if (!out || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return true;  // nowhere to say it: not a fault
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) return false;
        own = true;
    }
    bool ok = true;
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        std::wstring wide = widen(text);
        DWORD done = 0;
        ok = WriteConsoleW(out, wide.data(), DWORD(wide.size()), &done, nullptr) && done == wide.size();
    } else {
        size_t at = 0;
        while (ok && at < text.size()) {
            DWORD done = 0;
            ok = WriteFile(out, text.data() + at, DWORD(text.size() - at), &done, nullptr) && done > 0;
            at += done;
        }
    }
    if (own) CloseHandle(out);
    return ok;
}

}  // namespace

bool answer_info_request(int argc, const char* const* argv, int& code) {
    std::string text;
    const OptionRequest options = option_request(argc, argv);
    switch (options.request) {
        case InfoRequest::Help: text = usage_text(UsageFlavour::Windows); break;
        case InfoRequest::Version: text = version_text(); break;
        case InfoRequest::UnknownOption:
            write_out(unknown_option_text(options.option, UsageFlavour::Windows), STD_ERROR_HANDLE);
            code = kUsageExitCode;
            return true;
        case InfoRequest::None: return false;
    }
    code = write_out(text) ? 0 : 1;
    return true;
}

}  // namespace tavrel
