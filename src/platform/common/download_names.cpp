#include "platform/common/download_names.h"

#include <cstdint>

namespace tavrel {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 if it is not one.
size_t utf8_sequence(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t len = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    // C1 controls are as invisible as C0 ones.
    if (cp >= 0x80 && cp < 0xA0) return 0;
    return len;
}

bool refused_ascii(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
        case '<': case '>': case ':': case '"': case '|': case '?': case '*': return true;
        default: return false;
    }
}

// Cuts s to at most max bytes, never inside a character (s is valid UTF-8).
std::string cut_utf8(const std::string& s, size_t max) {
    if (s.size() <= max) return s;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

void trim(std::string& s, bool leading_dots) {
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || (leading_dots && s[start] == '.'))) ++start;
    s.erase(0, start);
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
}

// Where the extension starts ("a.txt" -> 1, "a.tar.gz" -> 1, "a" -> npos).
size_t extension_start(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::string::npos;
    if (dot >= 4 && name.compare(dot - 4, 4, ".tar") == 0 && dot - 4 > 0) return dot - 4;
    return dot;
}

}  // namespace

std::string sanitise_download_name(std::string_view suggested, std::string_view fallback) {
    // Only the last path component, whichever separator the page used.
    size_t cut = suggested.find_last_of("/\\");
    if (cut != std::string_view::npos) suggested.remove_prefix(cut + 1);

    std::string clean;
    for (size_t i = 0; i < suggested.size();) {
        size_t len = utf8_sequence(suggested, i);
        if (len == 0) {
            clean += '_';
            ++i;
            continue;
        }
        if (len == 1 && refused_ascii(static_cast<unsigned char>(suggested[i]))) {
            // A control character is dropped, a refused sign replaced.
            if (static_cast<unsigned char>(suggested[i]) >= 0x20 && suggested[i] != 0x7F) clean += '_';
        } else {
            clean.append(suggested.substr(i, len));
        }
        i += len;
    }
    trim(clean, true);

    if (clean.size() > kDownloadNameMaxBytes) {
        size_t ext = extension_start(clean);
        std::string extension = ext == std::string::npos ? "" : clean.substr(ext);
        // An absurd extension is part of the name, not something to keep.
        if (extension.size() > 32) extension.clear();
        std::string stem = clean.substr(0, clean.size() - extension.size());
        clean = cut_utf8(stem, kDownloadNameMaxBytes - extension.size()) + extension;
        trim(clean, true);
    }
    if (clean.empty()) clean = std::string(fallback);
    return clean;
}

std::string numbered_download_name(const std::string& name, int n) {
    if (n <= 0) return name;
    const std::string mark = " (" + std::to_string(n) + ")";
    size_t ext = extension_start(name);
    if (ext == std::string::npos) return name + mark;
    return name.substr(0, ext) + mark + name.substr(ext);
}

std::string claim_free_download_name(const std::string& name,
                                     const std::function<bool(const std::string&)>& claim, int limit) {
    for (int n = 0; n < limit; ++n) {
        std::string candidate = numbered_download_name(name, n);
        if (claim(candidate)) return candidate;
    }
    return {};
}

std::string choose_download_folder(const std::string& desktop_download_dir, const std::string& home) {
    auto strip = [](std::string s) {
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    const std::string dir = strip(desktop_download_dir), h = strip(home);
    if (!dir.empty() && dir != h && dir != "/") return dir;
    // No home to put a folder in: no folder at all rather than a shared one.
    if (h.empty() || h == "/") return {};
    return h + "/Downloads";
}

}  // namespace tavrel
