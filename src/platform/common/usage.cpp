/*
 * Reads the command line's options and builds the texts for help, version and a mistyped option.
 * option_request decides what was asked for, and program_arguments then drops the "--" that ended
 * the options. Nothing here prints or exits: each function returns its result and leaves the rest
 * to the caller.
 */
#include "platform/common/usage.h"

#include <cstring>

#ifndef TAVREL_VERSION
#error "the build passes TAVREL_VERSION, the project's version"
#endif

namespace tavrel {

OptionRequest option_request(int argc, const char* const* argv) {
    // Addresses are passed over, so "tavrel a --help" still asks for help. An empty argument
    // counts as an address, and a lone "-" as an unknown option.
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* a = argv[i];
        // Has to come before the test for "-", or "--" itself would be reported as an unknown
        // option.
        if (std::strcmp(a, "--") == 0) break;
        if (a[0] != '-') continue;
        if (std::strcmp(a, "--help") == 0) return {InfoRequest::Help, {}};
        if (std::strcmp(a, "--version") == 0) return {InfoRequest::Version, {}};
        return {InfoRequest::UnknownOption, a};
    }
    return {};
}

InfoRequest info_request(int argc, const char* const* argv) { return option_request(argc, argv).request; }

std::vector<std::string> program_arguments(std::vector<std::string> arguments) {
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (*it == "--") {
            // Only the first one goes: "--", "--", "-x" leaves "--", "-x". erase invalidates the
            // iterator, so the loop must end here.
            arguments.erase(it);
            break;
        }
    }
    return arguments;
}

std::string unknown_option_text(const std::string& option, UsageFlavour flavour) {
    return "tavrel：不认识的选项“" + option + "”\n\n" + usage_text(flavour);
}

const char* program_version() { return TAVREL_VERSION; }

std::string version_text() { return std::string("tavrel ") + program_version() + "\n"; }

std::string usage_text(UsageFlavour flavour) {
    std::string text =
        "用法：tavrel [网址]\n"
        "\n"
        "打开 Tavrel浏览器。给出网址（或关键字）时第一个标签页打开它，否则打开主页。\n"
        "只看第一个参数，其余参数不起作用。以 - 开头的参数是选项，不是网址。\n"
        "\n"
        "  --help      显示本说明并退出\n"
        "  --version   显示版本号并退出\n"
        "  --          其后的参数即使以 - 开头也不是选项\n"
        "\n";
    // Only the part on file places and environment variables differs; the text above serves both
    // flavours.
    if (flavour == UsageFlavour::Linux) {
        text +=
            "文件位置：\n"
            "  设置        $XDG_CONFIG_HOME/tavrel/settings（默认 ~/.config/tavrel/settings）\n"
            "  网页数据    $XDG_DATA_HOME/tavrel/web（Cookie 和本地存储，默认 ~/.local/share/tavrel/web）\n"
            "  网页缓存    $XDG_CACHE_HOME/tavrel/web（默认 ~/.cache/tavrel/web）\n"
            "  崩溃报告    $XDG_CACHE_HOME/tavrel/last-crash.txt（默认 ~/.cache/tavrel/last-crash.txt）\n"
            "  下载        桌面的下载文件夹（XDG_DOWNLOAD_DIR），没有时为 ~/Downloads\n"
            "\n"
            "环境变量：\n"
            "  XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME   改变上面的文件夹\n"
            "  DISPLAY          要使用的 X 显示\n"
            "  TAVREL_TRACE=1   把每个事件和属性写入打印到标准错误，供排查问题\n";
    } else {
        text +=
            "文件位置：\n"
            "  设置        注册表 HKEY_CURRENT_USER\\kst\n"
            "  网页数据    由系统的网页浏览控件保存\n"
            "  崩溃报告    %LOCALAPPDATA%\\tavrel\\last-crash.txt\n"
            "\n"
            "环境变量：\n"
            "  LOCALAPPDATA     改变崩溃报告的文件夹\n"
            "  TAVREL_TRACE=1   把每个事件和属性写入打印到标准错误，供排查问题\n";
    }
    return text;
}

}  // namespace tavrel
