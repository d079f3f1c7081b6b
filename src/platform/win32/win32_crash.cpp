/*
 * Records a crash in a small text file and ends the process. install has to run first: it hooks
 * the process-wide exception filter and fills the two path buffers that write_report and
 * read_report depend on. When a fault reaches the filter, it describes the exception, hands the
 * text to the installed routine and ends the process should that routine come back. The report is
 * written under a temporary name and then renamed, so a half-written one does not take the place
 * of the last complete report.
 */
#include "platform/win32/win32_crash.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>

namespace tavrel::win32_crash {

namespace {

// The filter may run on a broken heap: paths are kept ready in fixed buffers.
wchar_t g_report_path[MAX_PATH * 2];
// Filled together with g_report_path or not at all, so the writer and the reader need to test only
// the other buffer for being empty.
wchar_t g_report_tmp[MAX_PATH * 2];
FaultRoutine g_on_fault = nullptr;

void put(HANDLE file, const char* text) {
    DWORD written = 0;
    WriteFile(file, text, DWORD(std::strlen(text)), &written, nullptr);
}

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "access violation";
        case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
        case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
        case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
        case EXCEPTION_BREAKPOINT: return "breakpoint";
        default: return "unhandled exception";
    }
}

// The description lives in a static buffer rather than on the faulting thread's stack, which may
// be nearly used up. A bad memory access gives a text such as "access violation (code 0xc0000005
// at ...)". The declared LONG is never returned, because end_process does not come back.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    static char what[160];
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    const void* address = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionAddress : nullptr;
    std::snprintf(what, sizeof what, "%s (code 0x%08lx at %p)", exception_name(code), static_cast<unsigned long>(code),
                  address);
    if (g_on_fault) g_on_fault(what, unsigned(code));
    // Reached when no routine was installed or when it returned; the exception code then becomes
    // the exit code.
    end_process(unsigned(code));
}

std::wstring widen_path(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures. As the byte count is passed explicitly, the result has no
    // terminator in it: the two UTF-8 bytes of an accented "e" give n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow_path(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string install(FaultRoutine on_fault) {
    g_on_fault = on_fault;
    // No "has stopped working" box, no critical-error box, no missing-disk box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(on_unhandled_exception);

    std::wstring dir;
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, DWORD(std::size(buf)));
    // On success n leaves out the terminator and is below the buffer size. A value that does not
    // fit returns the size it needs instead, which fails this test and leads to the temporary
    // directory.
    if (n > 0 && n < std::size(buf)) {
        dir.assign(buf, n);
    } else {
        // This path comes with a trailing backslash. It is stripped below because the next step
        // adds its own separator.
        const DWORD t = GetTempPathW(DWORD(std::size(buf)), buf);
        if (t > 0 && t < std::size(buf)) dir.assign(buf, t);
        while (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
    }
    dir += L"\\tavrel";
    const std::wstring path = dir + L"\\last-crash.txt";
    const std::wstring tmp = path + L".tmp";
    // The temporary name is the longer of the two by four characters, so this one test covers both
    // buffers, and the strict comparison leaves room for the terminator. A path too long leaves
    // both empty, which turns reporting off.
    if (tmp.size() < std::size(g_report_tmp)) {
        std::wmemcpy(g_report_path, path.c_str(), path.size() + 1);
        std::wmemcpy(g_report_tmp, tmp.c_str(), tmp.size() + 1);
    }
    return narrow_path(dir);
}

void make_report_dir(const std::string& dir) {
    const std::wstring wide = widen_path(dir);
    // Creates each level in turn, as CreateDirectoryW makes only the last part of a path.
    // "C:\a\tavrel" yields "C:", which is skipped, then "C:\a", then the whole. Failures are
    // ignored, since a level that exists already also counts as one.
    for (size_t i = 1; i <= wide.size(); ++i) {
        if (i == wide.size() || wide[i] == L'\\' || wide[i] == L'/') {
            const std::wstring part = wide.substr(0, i);
            if (part.size() == 2 && part[1] == L':') continue;  // a drive
            CreateDirectoryW(part.c_str(), nullptr);
        }
    }
}

void write_report(const char* what) {
    if (!g_report_path[0]) return;
    HANDLE file = CreateFileW(g_report_tmp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char line[600];
    put(file, "Tavrel crash report\r\nwhat: ");
    put(file, what ? what : "");
    std::snprintf(line, sizeof line, "\r\npid: %lu\r\nbacktrace:\r\n", static_cast<unsigned long>(GetCurrentProcessId()));
    put(file, line);
    void* frames[62];
    // Skipping 0 frames keeps the reporting code's own calls at the head of the list.
    const USHORT count = CaptureStackBackTrace(0, 62, frames, nullptr);
    for (USHORT i = 0; i < count; ++i) {
        HMODULE module = nullptr;
        wchar_t module_path[MAX_PATH] = L"?";
        // The flag leaves the module's reference count alone, so there is nothing to release
        // afterwards. For an address in no module, module stays null, the name stays "?" and the
        // offset printed is the full address.
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) &&
            module)
            GetModuleFileNameW(module, module_path, MAX_PATH);
        const wchar_t* base = std::wcsrchr(module_path, L'\\');
        base = base ? base + 1 : module_path;
        // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor.
        char name[MAX_PATH * 3] = "?";
        WideCharToMultiByte(CP_UTF8, 0, base, -1, name, int(sizeof name), nullptr, nullptr);
        // The offset stays the same wherever the module was loaded: address 0x10001234 in a module
        // at 0x10000000 prints +0x1234.
        std::snprintf(line, sizeof line, "  %p %s+0x%llx\r\n", frames[i], name,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) -
                                                      reinterpret_cast<uintptr_t>(module)));
        put(file, line);
    }
    // The contents go to the disk before the rename makes them the current report.
    FlushFileBuffers(file);
    CloseHandle(file);
    MoveFileExW(g_report_tmp, g_report_path, MOVEFILE_REPLACE_EXISTING);
}

std::string read_report() {
    std::string text;
    if (!g_report_path[0]) return text;
    HANDLE file = CreateFileW(g_report_path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
    CloseHandle(file);
    return text;
}

// TerminateProcess ends the process without running exit handlers or the DLLs' detach code, which
// could hang or fault again after a crash.
void end_process(unsigned exit_code) {
    TerminateProcess(GetCurrentProcess(), exit_code);
    ExitProcess(exit_code);  // not reached
}

}  // namespace tavrel::win32_crash
