// The default-browser keys of the classes root, carried out on a Linux
// desktop by the freedesktop.org means:
//
//   <class>\shell\            "e"      our entry becomes the user's default
//                                      application for the class's types
//                             other    our entry is taken out of those defaults
//   <class>\shell\e\command\  command  the desktop entry tavrel.desktop, whose
//                                      Exec runs the program the command names
//
// Reads give the desktop's real state back in the same terms, so that the
// settings dialog shows what the desktop will actually do. Every other key
// reads as missing and takes no writes.
//
// The command arrives in its Windows form, "<dir>\<file>" "%1". Its path
// is never pasted into the Exec line: it is written as one argument with
// the desktop entry's quoting and escaping, so that no character of a
// directory name can add arguments or change what runs.
#include "platform/gtk/desktop_registry.h"

#include "platform/common/atomic_file.h"
#include "platform/common/xdg_dirs.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavrel {

namespace {

constexpr const char* kDesktopId = "tavrel.desktop";
constexpr const char* kDefaultsGroup = "[Default Applications]";
constexpr const char* kEntryGroup = "[Desktop Entry]";
constexpr const char* kOurVerb = "e";
constexpr const char* kOtherVerb = "open";

struct ShellClass {
    const char* name;
    std::vector<const char*> types;  // the first one is what a read consults
};

const ShellClass kClasses[] = {
    {"htmlfile", {"text/html", "application/xhtml+xml"}},
    {"HTTP", {"x-scheme-handler/http"}},
    {"https", {"x-scheme-handler/https"}},
    {"InternetShortcut", {"application/x-mswinurl"}},
    {"mhtmlfile", {"multipart/related", "application/x-mimearchive"}},
};

// --- key paths --------------------------------------------------------------------

enum class KeyKind { None, Verb, Command };

struct Key {
    KeyKind kind = KeyKind::None;
    const ShellClass* cls = nullptr;
};

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

// Key names compare without regard to case, as the registry's do.
Key parse_key(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        parts.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    Key key;
    for (const auto& c : kClasses)
        if (!parts.empty() && same_letters(parts[0], c.name)) key.cls = &c;
    if (!key.cls || parts.size() < 2 || !same_letters(parts[1], "shell")) return {};
    if (parts.size() == 2) key.kind = KeyKind::Verb;
    else if (parts.size() == 4 && same_letters(parts[2], kOurVerb) && same_letters(parts[3], "command"))
        key.kind = KeyKind::Command;
    else
        return {};
    return key;
}

// --- the user's directories -----------------------------------------------------------

std::vector<std::string> data_directories() {
    std::vector<std::string> dirs;
    if (auto h = xdg::data_home(); !h.empty()) dirs.push_back(h);
    for (auto& d : xdg::data_dirs()) dirs.push_back(d);
    return dirs;
}

std::vector<std::string> config_directories() {
    std::vector<std::string> dirs;
    if (auto h = xdg::config_home(); !h.empty()) dirs.push_back(h);
    for (auto& d : xdg::config_dirs()) dirs.push_back(d);
    return dirs;
}

// --- files ----------------------------------------------------------------------------

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's text; nothing when it does not exist; an error when it exists
// but cannot be read (then it must not be overwritten from a blank).
struct FileText {
    bool ok = true;
    bool exists = false;
    std::string text;
};

FileText read_file(const std::string& path) {
    FileText out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.ok = errno == ENOENT;
        return out;
    }
    out.exists = true;
    char buf[8192];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.ok = false;
            break;
        }
        if (n == 0) break;
        out.text.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

bool make_directories(const std::string& dir) {
    return !dir.empty() && g_mkdir_with_parents(dir.c_str(), 0700) == 0;
}

// A list kept as a link (a managed dotfile, say) is edited where it lies.
std::string resolve_link(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    std::free(real);
    return out;
}

// --- key files (desktop entries and mimeapps.list) -------------------------------------

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

bool is_group_line(const std::string& line) {
    std::string t = trim(line);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// "key=value" → key and value, spaces around '=' dropped; nothing for
// comments, blank lines and group headers.
std::optional<std::pair<std::string, std::string>> key_value(const std::string& line) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == '[') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

// Every value of the key inside the group, in file order.
std::vector<std::string> group_values(const std::string& text, const char* group,
                                      const std::string& key) {
    std::vector<std::string> out;
    bool inside = false;
    for (const auto& line : split_lines(text)) {
        if (is_group_line(line)) {
            inside = trim(line) == group;
            continue;
        }
        if (!inside) continue;
        if (auto kv = key_value(line); kv && kv->first == key) out.push_back(kv->second);
    }
    return out;
}

std::vector<std::string> split_list(const std::string& value) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        std::string item = trim(value.substr(start, end - start));
        if (!item.empty() && std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

// The string escapes of key-file values.
std::string escape_value(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string unescape_value(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char n = s[++i];
        switch (n) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += n; break;
        }
    }
    return out;
}

// --- the Exec line ------------------------------------------------------------------------

// One argument of an Exec line. Quoted when it holds a reserved character;
// inside the quotes '"', '`', '$' and '\' take a backslash. A literal '%'
// is doubled everywhere, so no part of it reads as a field code.
std::string exec_argument(const std::string& arg) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

struct ExecArg {
    std::string text;
    bool field_code = false;  // a lone %u, %f, ...: replaced by the launcher
};

// An Exec value (after the string escapes) split into its arguments, or
// nothing when its quoting is broken.
std::optional<std::vector<ExecArg>> parse_exec(const std::string& line) {
    std::vector<std::string> raw;
    std::string cur;
    bool in_arg = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size() && std::strchr("\"`$\\", line[i + 1])) cur += line[++i];
            else if (c == '"') quoted = false;
            else cur += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_arg) raw.push_back(cur);
            cur.clear();
            in_arg = false;
        } else if (c == '"') {
            quoted = in_arg = true;
        } else {
            cur += c;
            in_arg = true;
        }
    }
    if (quoted) return std::nullopt;
    if (in_arg) raw.push_back(cur);

    std::vector<ExecArg> out;
    for (const auto& r : raw) {
        if (r.size() == 2 && r[0] == '%' && r[1] != '%') {
            out.push_back({r, true});
            continue;
        }
        std::string text;
        for (size_t i = 0; i < r.size(); ++i) {
            text += r[i];
            if (r[i] == '%' && i + 1 < r.size() && r[i + 1] == '%') ++i;
        }
        out.push_back({text, false});
    }
    return out;
}

// "<dir>\<file>" "%1" → the program's path. The file name never holds a
// backslash in practice but a directory may, so the split prefers the
// place that names an existing file, trying the last backslash first.
std::optional<std::string> program_of_command(const std::string& command) {
    static constexpr std::string_view suffix = "\" \"%1\"";
    if (command.size() < 1 + suffix.size() || command[0] != '"' ||
        command.compare(command.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string joined = command.substr(1, command.size() - 1 - suffix.size());
    std::vector<std::string> splits;  // last backslash first
    for (size_t k = joined.size(); k-- > 0;)
        if (joined[k] == '\\' && k + 1 < joined.size())
            splits.push_back(joined.substr(0, k) + "/" + joined.substr(k + 1));
    for (const auto& path : splits)
        if (path[0] == '/' && is_regular_file(path)) return path;
    if (!splits.empty() && splits.front()[0] == '/') return splits.front();
    return std::nullopt;
}

// The program's path back in the command's Windows form.
std::string command_of_program(const std::string& path) {
    size_t slash = path.rfind('/');
    return "\"" + path.substr(0, slash) + "\\" + path.substr(slash + 1) + "\" \"%1\"";
}

std::string all_types() {
    std::string out;
    for (const auto& c : kClasses)
        for (const char* t : c.types) out += std::string(t) + ";";
    return out;
}

std::string desktop_entry(const std::string& program) {
    return std::string(kEntryGroup) + "\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Tavrel\n"
           "Name[zh_CN]=Tavrel浏览器\n"
           "GenericName=Web Browser\n"
           "GenericName[zh_CN]=网页浏览器\n"
           "Exec=" + escape_value(exec_argument(program) + " %u") + "\n"
           "Terminal=false\n"
           "MimeType=" + all_types() + "\n"
           "Categories=Network;WebBrowser;\n";
}

std::string applications_dir() {
    std::string h = xdg::data_home();
    return h.empty() ? std::string() : h + "/applications";
}

// Desktop-file ids name subdirectories with '-': "a-b.desktop" may lie at
// applications/a/b.desktop too.
std::string find_entry_in(const std::string& dir, const std::string& id) {
    if (is_regular_file(dir + "/" + id)) return dir + "/" + id;
    for (size_t i = id.find('-'); i != std::string::npos; i = id.find('-', i + 1)) {
        std::string sub = dir + "/" + id.substr(0, i);
        if (is_directory(sub))
            if (auto found = find_entry_in(sub, id.substr(i + 1)); !found.empty()) return found;
    }
    return {};
}

std::string find_entry(const std::string& id) {
    if (id.find('/') != std::string::npos) return {};
    for (const auto& d : data_directories())
        if (auto found = find_entry_in(d + "/applications", id); !found.empty()) return found;
    return {};
}

// --- default applications ------------------------------------------------------------------

std::vector<std::string> current_desktops() {
    std::vector<std::string> out;
    const char* v = std::getenv("XDG_CURRENT_DESKTOP");
    if (!v) return out;
    std::string text = v;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        std::string d = text.substr(start, end - start);
        if (!d.empty() && d.find('/') == std::string::npos) {
            for (auto& ch : d) ch = g_ascii_tolower(ch);
            out.push_back(d);
        }
        start = end + 1;
    }
    return out;
}

// The lists in the order the desktop consults them: per directory, the
// list for the current desktop before the common one; the user's config first,
// then the system's, then the data directories.
std::vector<std::string> mimeapps_lists() {
    std::vector<std::string> dirs = config_directories();
    for (const auto& d : data_directories()) dirs.push_back(d + "/applications");
    std::vector<std::string> out;
    const auto desktops = current_desktops();
    for (const auto& d : dirs) {
        for (const auto& desk : desktops) out.push_back(d + "/" + desk + "-mimeapps.list");
        out.push_back(d + "/mimeapps.list");
    }
    return out;
}

// The desktop-file id of the default application for the type: the first
// installed one named in the first list that names any; the older
// defaults.list files come last. Empty when nothing is set.
std::string default_application(const std::string& type) {
    for (const auto& list : mimeapps_lists()) {
        FileText f = read_file(list);
        if (!f.exists) continue;
        for (const auto& value : group_values(f.text, kDefaultsGroup, type))
            for (const auto& id : split_list(value))
                if (!find_entry(id).empty()) return id;
    }
    for (const auto& d : data_directories()) {
        FileText f = read_file(d + "/applications/defaults.list");
        if (!f.exists) continue;
        for (const auto& value : group_values(f.text, kDefaultsGroup, type))
            for (const auto& id : split_list(value))
                if (!find_entry(id).empty()) return id;
    }
    return {};
}

// Puts our entry first in the user's defaults for each type, or takes it
// out; everything else in the file stays as it was.
bool edit_user_defaults(const std::vector<const char*>& types, bool ours) {
    const std::string dir = xdg::config_home();
    if (dir.empty()) return false;
    const std::string path = resolve_link(dir + "/mimeapps.list");
    if (path.empty()) return false;
    FileText f = read_file(path);
    if (!f.ok) return false;
    if (!f.exists && !ours) return true;

    std::vector<std::string> lines = split_lines(f.text);
    bool changed = false;
    for (const char* type : types) {
        std::vector<size_t> at;  // lines of this key inside the defaults group
        std::vector<std::string> apps;
        size_t group_end = std::string::npos;  // after the first group's last entry
        int group = 0;  // which defaults group we are in, 0 for none
        int groups_seen = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (is_group_line(lines[i])) {
                group = trim(lines[i]) == kDefaultsGroup ? ++groups_seen : 0;
                if (group == 1) group_end = i + 1;
                continue;
            }
            if (group == 0) continue;
            if (group == 1 && !trim(lines[i]).empty()) group_end = i + 1;
            if (auto kv = key_value(lines[i]); kv && kv->first == type) {
                at.push_back(i);
                for (auto& id : split_list(kv->second))
                    if (std::find(apps.begin(), apps.end(), id) == apps.end()) apps.push_back(id);
            }
        }
        std::vector<std::string> wanted;
        if (ours) wanted.push_back(kDesktopId);
        for (const auto& id : apps)
            if (id != kDesktopId) wanted.push_back(id);
        if (wanted == apps && at.size() <= 1) continue;

        std::string line;
        if (!wanted.empty()) {
            line = std::string(type) + "=";
            for (const auto& id : wanted) line += id + ";";
        }
        // Remove from the bottom so that earlier indices stay right.
        for (size_t k = at.size(); k-- > 1;) lines.erase(lines.begin() + long(at[k]));
        if (!at.empty()) {
            if (line.empty()) lines.erase(lines.begin() + long(at[0]));
            else lines[at[0]] = line;
        } else if (!line.empty()) {
            if (group_end == std::string::npos) {
                if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
                lines.push_back(kDefaultsGroup);
                lines.push_back(line);
            } else {
                lines.insert(lines.begin() + long(group_end), line);
            }
        }
        changed = true;
    }
    if (!changed) return true;

    std::string text;
    for (const auto& l : lines) text += l + "\n";
    struct stat st {};
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644;
    size_t slash = path.rfind('/');
    return make_directories(path.substr(0, slash)) && write_file_atomically(path, text, mode);
}

bool write_desktop_entry(const std::string& program) {
    // The entry must be UTF-8 text; a path that is not cannot be written
    // faithfully, and a wrong Exec is worse than none.
    if (!g_utf8_validate(program.c_str(), gssize(program.size()), nullptr) ||
        program.find('\0') != std::string::npos)
        return false;
    const std::string dir = applications_dir();
    if (!make_directories(dir)) return false;
    const std::string path = dir + "/" + kDesktopId;
    const std::string text = desktop_entry(program);
    FileText old = read_file(path);
    if (old.exists && old.text == text) return true;
    return write_file_atomically(path, text, 0644);
}

// --- an installed entry ------------------------------------------------------------------

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The program an entry's Exec names, as a path: a bare name is looked up
// in PATH as the launcher does. When that is the running program, its own
// path, so that it compares equal with the command the core builds.
std::string exec_program(const std::string& name) {
    std::string path = name;
    if (name.find('/') == std::string::npos) {
        gchar* found = g_find_program_in_path(name.c_str());
        if (!found) return {};
        path = found;
        g_free(found);
    }
    if (path.empty() || path[0] != '/') return {};
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string me(self, size_t(n));
        if (me != path && same_file(me, path)) return me;
    }
    return path;
}

// The program an entry runs with a document ("<program> %u"), or nothing
// when its Exec is not of that form.
std::optional<std::string> entry_program(const std::string& text) {
    auto values = group_values(text, kEntryGroup, "Exec");
    if (values.empty()) return std::nullopt;
    auto args = parse_exec(unescape_value(values.back()));
    if (!args || args->size() != 2 || (*args)[0].field_code || (*args)[0].text.empty() ||
        !(*args)[1].field_code || !std::strchr("uUfF", (*args)[1].text[1]))
        return std::nullopt;
    std::string program = exec_program((*args)[0].text);
    if (program.empty()) return std::nullopt;
    return program;
}

std::string without_trailing_slashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// Whether the program was installed with an entry of its own, that the
// desktop reads and that runs this very program: <prefix>/bin/<program>
// beside <prefix>/share/applications/tavrel.desktop, with <prefix>/share
// among the data directories the desktop reads (the user's own too: a
// prefix of ~/.local). Such a program is registered through that entry,
// with no second one among the user's.
bool installed_entry_runs(const std::string& program) {
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string dir = program.substr(0, slash);
    if (dir.size() < 4 || dir.compare(dir.size() - 4, 4, "/bin") != 0) return false;
    const std::string share = dir.substr(0, dir.size() - 4) + "/share";
    bool seen = false;
    for (const auto& d : data_directories())
        if (without_trailing_slashes(d) == share) seen = true;
    if (!seen) return false;
    const std::string entry = share + "/applications/" + kDesktopId;
    if (!is_regular_file(entry)) return false;
    FileText f = read_file(entry);
    auto runs = entry_program(f.text);
    return runs && same_file(*runs, program);
}

// Our own entry among the user's, written when the program ran from
// somewhere else, would hide the installed one: it goes, if it is still
// exactly as we wrote it. One the user has changed stays.
bool drop_written_user_entry() {
    const std::string dir = applications_dir();
    if (dir.empty()) return false;
    const std::string path = dir + "/" + kDesktopId;
    FileText f = read_file(path);
    if (!f.ok) return false;
    if (!f.exists) return true;
    auto values = group_values(f.text, kEntryGroup, "Exec");
    if (values.empty()) return false;
    auto args = parse_exec(unescape_value(values.back()));
    if (!args || args->empty() || (*args)[0].field_code) return false;
    if (f.text != desktop_entry((*args)[0].text)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// The program our entry runs, in the command's Windows form; the raw Exec
// value when it is not of the form we write or install.
std::optional<std::string> registered_command() {
    const std::string path = find_entry(kDesktopId);
    if (path.empty()) return std::nullopt;
    FileText f = read_file(path);
    auto values = group_values(f.text, kEntryGroup, "Exec");
    if (values.empty()) return std::nullopt;
    if (auto program = entry_program(f.text)) return command_of_program(*program);
    return unescape_value(values.back());
}

}  // namespace

std::string desktop_registry_read(const std::string& key_path, const std::string& fallback) {
    Key key = parse_key(key_path);
    switch (key.kind) {
        case KeyKind::Verb: {
            std::string id = default_application(key.cls->types.front());
            if (id.empty()) return fallback;
            return id == kDesktopId ? kOurVerb : kOtherVerb;
        }
        case KeyKind::Command: {
            auto command = registered_command();
            return command ? *command : fallback;
        }
        case KeyKind::None:
            break;
    }
    return fallback;
}

void desktop_registry_write(const std::string& key_path, const std::string& text) {
    Key key = parse_key(key_path);
    switch (key.kind) {
        case KeyKind::Verb:
            edit_user_defaults(key.cls->types, text == kOurVerb);
            break;
        case KeyKind::Command:
            if (auto program = program_of_command(text)) {
                if (installed_entry_runs(*program)) drop_written_user_entry();
                else write_desktop_entry(*program);
            }
            break;
        case KeyKind::None:
            break;
    }
}

}  // namespace tavrel
