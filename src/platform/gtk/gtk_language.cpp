#include "platform/gtk/gtk_language.h"

#include <glib.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace tavrel {

namespace {

// "en_US.UTF-8@euro" -> "en-US"; "C" and "POSIX" name no language.
std::string language_tag(const char* name) {
    std::string tag = name;
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (tag.empty() || tag == "C" || tag == "POSIX") return {};
    for (char& ch : tag)
        if (ch == '_') ch = '-';
    return tag;
}

bool names_no_language(const char* locale) {
    return !locale || !std::strcmp(locale, "C") || !std::strcmp(locale, "POSIX");
}

// The categories LC_ALL overrides, set one by one to what it says, so
// that LC_ALL itself can go without changing any of them.
const char* const kCategories[] = {"LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                                   "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                   "LC_MEASUREMENT", "LC_IDENTIFICATION"};

}  // namespace

std::vector<std::string> speak_chinese() {
    std::setlocale(LC_ALL, "");
    // What the user asked for, before LANGUAGE is ours.
    std::vector<std::string> languages;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string tag = language_tag(*name);
        if (tag.empty()) continue;
        bool known = false;
        for (const auto& l : languages) known = known || l == tag;
        if (!known) languages.push_back(tag);
    }
    // The engine's own choice for a user who named no language.
    if (languages.empty()) languages.push_back("en-US");

    // Message catalogues are consulted in the order of LANGUAGE, except
    // under the C locale, where every text stays the program's own
    // (English) whatever LANGUAGE says. C.UTF-8 is built into the C
    // library and changes nothing but that, and the character set.
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    if (names_no_language(messages)) {
        if (const char* all = g_getenv("LC_ALL"); all && *all) {
            for (const char* category : kCategories) g_setenv(category, all, TRUE);
            g_unsetenv("LC_ALL");
        }
        if (std::setlocale(LC_MESSAGES, "C.UTF-8")) g_setenv("LC_MESSAGES", "C.UTF-8", TRUE);
    }
    g_setenv("LANGUAGE", "zh_CN:zh", TRUE);
    return languages;
}

}  // namespace tavrel
