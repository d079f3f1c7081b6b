#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>

#include "platform/common/session_files.h"

namespace tavrel::session_files {

namespace {

std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* s) {
    const int len = int(std::wcslen(s));
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, len, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s, len, out.data(), n, nullptr, nullptr);
    return out;
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The session store's writer thread and the favourites store's callers
// both make temporaries.
std::atomic<unsigned> g_serial{0};

}  // namespace

// Held open with no sharing: nobody else can open it while this process
// lives, and the system closes it when the process dies.
Lock take_lock(const std::string& path) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kNoLock;
    return reinterpret_cast<Lock>(h);
}

void release_lock(Lock lock) {
    if (lock != kNoLock) CloseHandle(reinterpret_cast<HANDLE>(lock));
}

// The same lock, taken in turns: another process holding it is a sharing
// violation, which lasts only while that one reads or writes, so the open is
// tried again for a while.
Lock wait_for_lock(const std::string& path) {
    const std::wstring name = wide(path);
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<Lock>(h);
        if (GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    return kNoLock;
}

void make_folder(const std::string& path) { CreateDirectoryW(wide(path).c_str(), nullptr); }

std::vector<std::pair<long long, std::string>> files_in(const std::string& folder) {
    std::vector<std::pair<long long, std::string>> found;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(wide(folder + "/*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const long long when =
            static_cast<long long>((static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime);
        found.emplace_back(when, narrow(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

bool read_whole(const std::string& path, std::string& out) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.clear();
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) {
        out.append(buf, got);
        if (out.size() > (64u << 20)) break;  // no session is this big
    }
    CloseHandle(h);
    return true;
}

Read read_file(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Read::Missing : Read::Failed;
    }
    // A link is opened as itself, and is no file of ours to read (as
    // O_NOFOLLOW refuses it on POSIX).
    BY_HANDLE_FILE_INFORMATION info;
    Read result = GetFileInformationByHandle(h, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                      ? Read::Whole
                      : Read::Failed;
    char buf[65536];
    while (result == Read::Whole) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) result = Read::Failed;
        if (got == 0) break;
        out.append(buf, got);
        if (out.size() > limit) break;
    }
    CloseHandle(h);
    return result;
}

// A temporary beside the file, flushed to the disk, then moved over it in
// one step that is itself written through.
bool replace_whole(const std::string& path, const std::string& bytes) {
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temp = wide(path + ".tmp." + std::to_string(GetCurrentProcessId()) + std::to_string(g_serial++ % 1000));
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
        ok = WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) && wrote > 0;
        done += wrote;
    }
    ok = ok && FlushFileBuffers(h);
    CloseHandle(h);
    ok = ok && MoveFileExW(temp.c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

void keep_previous(const std::string& path) {
    const std::wstring prev = wide(path + ".prev");
    DeleteFileW(prev.c_str());
    // No link (a file system without them): the fallback is then only the
    // replacement in one step itself.
    CreateHardLinkW(prev.c_str(), wide(path).c_str(), nullptr);
}

void remove_leftovers(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
    const std::string prefix = (cut == std::string::npos ? path : path.substr(cut + 1)) + ".tmp.";
    for (const auto& [when, name] : files_in(folder))
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            all_digits(name.substr(prefix.size())))
            DeleteFileW(wide(folder + "/" + name).c_str());
}

void remove_file(const std::string& path) { DeleteFileW(wide(path).c_str()); }

void rename_file(const std::string& from, const std::string& to) {
    MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING);
}

Moved move_unless_taken(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name in use.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return Moved::Done;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Moved::Taken : Moved::Failed;
}

std::string new_id() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return std::to_string(us / 1000000) + "-" + std::to_string(us % 1000000) + "-" +
           std::to_string(GetCurrentProcessId());
}

}  // namespace tavrel::session_files
