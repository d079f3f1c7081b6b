// Writes the manual page tavrel.1 from the very text `tavrel --help` prints,
// so the two can never tell the user different things. The text keeps its
// Chinese; the section names are the English ones man, whatis and the
// desktop's help browsers look for.
//
//   make_man_page DATE > tavrel.1
//
// The help text's shape: a first line "用法：<synopsis>", paragraphs, blocks
// of indented "  term   meaning" rows, and headed blocks whose first line
// ends in "：". Rows before any heading are the options.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/usage.h"

namespace {

// roff reads a backslash as an escape, a leading dot or quote as a request,
// and a plain '-' as a hyphen that may break or turn into a dash.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// "  --help      显示本说明并退出" → ("--help", "显示本说明并退出"): the term
// ends at the first run of two spaces.
std::pair<std::string, std::string> split_row(const std::string& line) {
    const std::string row = trim(line);
    const auto gap = row.find("  ");
    if (gap == std::string::npos) return {row, {}};
    return {row.substr(0, gap), trim(row.substr(gap))};
}

const std::map<std::string, std::string> kSectionNames = {
    {"文件位置", "FILES"},
    {"环境变量", "ENVIRONMENT"},
};

const std::string kHeadingMark = "：";  // the full-width colon that ends a heading

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_man_page DATE\n");
        return 2;
    }
    const std::string date = argv[1];
    std::istringstream in(tavrel::usage_text(tavrel::UsageFlavour::Linux));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    const std::string usage_mark = "用法：";
    if (lines.empty() || lines[0].rfind(usage_mark, 0) != 0) {
        std::fprintf(stderr, "make_man_page: the help text does not start with %s\n", usage_mark.c_str());
        return 1;
    }

    std::string out;
    out += ".TH TAVREL 1 \"" + date + "\" \"tavrel " + tavrel::program_version() + "\" \"User Commands\"\n";
    // Left-aligned and unhyphenated: justifying Chinese text spreads its few
    // spaces wide, and a path must not break at a hyphen of roff's own.
    out += ".ad l\n.nh\n";
    out += ".SH NAME\ntavrel \\- 多标签页的网页浏览器\n";
    out += ".SH SYNOPSIS\n" + roff(lines[0].substr(usage_mark.size())) + "\n";

    std::string section;  // the section the text below belongs to
    bool in_paragraph = false;
    auto open_section = [&](const std::string& name) {
        if (section == name) return;
        section = name;
        out += ".SH " + name + "\n";
        in_paragraph = false;
    };
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (trim(line).empty()) {
            in_paragraph = false;
            continue;
        }
        if (line[0] != ' ' && ends_with(line, kHeadingMark)) {
            const std::string heading = line.substr(0, line.size() - kHeadingMark.size());
            const auto known = kSectionNames.find(heading);
            open_section(known != kSectionNames.end() ? known->second : roff(heading));
            continue;
        }
        if (line[0] == ' ') {
            if (section.empty() || section == "DESCRIPTION") open_section("OPTIONS");
            const auto [term, meaning] = split_row(line);
            out += ".TP\n.B " + roff(term) + "\n" + roff(meaning) + "\n";
            in_paragraph = false;
            continue;
        }
        if (section.empty()) open_section("DESCRIPTION");
        if (!in_paragraph) out += ".PP\n";
        out += roff(line) + "\n";
        in_paragraph = true;
    }
    out += ".SH SEE ALSO\n.BR xdg\\-open (1)\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
