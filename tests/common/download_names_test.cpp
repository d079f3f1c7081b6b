/*
 * Follows a suggested download name through its stages: sanitise_download_name reduces it to one
 * file name, numbered_download_name adds a counter, and claim_free_download_name tries numbers
 * until its callback accepts one. The choice of the download folder is checked separately. The
 * claiming test keeps the set of taken names between its calls, so the order of its lines matters.
 */
#include "platform/common/download_names.h"
#include "utf8_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavrel {
namespace {

TEST(DownloadNames, SuggestedNamesBecomeOneSafeFileName) {
    struct Case {
        std::string suggested, expected;
    };
    // Only the part after the last slash or backslash counts, and leading dots go. Reserved
    // characters and undecodable bytes become one underscore each, while a newline, tab or DEL
    // disappears. A name with nothing left gets the fixed fallback.
    const Case cases[] = {
        {"budget.csv", "budget.csv"},
        {"预算 2024.xlsx", "预算 2024.xlsx"},
        {"../../.bashrc", "bashrc"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"/etc/passwd", "passwd"},
        {"dir/", "下载文件"},
        {"..", "下载文件"},
        {".", "下载文件"},
        {"", "下载文件"},
        {"   ", "下载文件"},
        {".hidden", "hidden"},
        {"a\nb\tc\x7f.txt", "abc.txt"},
        {"what?<>|*\":.txt", "what_______.txt"},
        {"trailing. . .", "trailing"},
        {std::string("bad\xff\xfe.bin"), "bad__.bin"},
        {std::string("\xc0\xaf..\xc0\xafx"), "__..__x"},  // overlong slashes stay bytes, not separators
        {std::string("c1\xc2\x85.txt"), "c1__.txt"},        // a C1 control is no character to keep
    };
    for (const auto& c : cases) EXPECT_EQ(sanitise_download_name(c.suggested), c.expected) << c.suggested;
}

TEST(DownloadNames, LongNamesAreCutByBytesKeepingTheExtensionAndWholeCharacters) {
    std::string han;
    for (int i = 0; i < 150; ++i) han += "预";  // 450 bytes
    // These cover a double extension, a single one, none, and one that is longer than the limit by
    // itself.
    for (const std::string& suggested : {han + ".tar.gz", std::string(300, 'a') + ".pdf", han,
                                         "x." + std::string(300, 'e')}) {
        std::string got = sanitise_download_name(suggested);
        EXPECT_LE(got.size(), kDownloadNameMaxBytes) << suggested;
        // A UTF-8 character has at most four bytes, so cutting at a character border wastes at
        // most three.
        EXPECT_GT(got.size(), kDownloadNameMaxBytes - 4) << suggested;
        EXPECT_TRUE(valid_utf8(got)) << got;
        // Still room for a number and the partial-file suffix under the file systems' 255.
        EXPECT_LT(numbered_download_name(got, 9999).size() + 5, 255u);
    }
    EXPECT_EQ(sanitise_download_name(han + ".tar.gz").substr(sanitise_download_name(han + ".tar.gz").size() - 7),
              ".tar.gz");
    // This start offset finds ".pdf" only if the result is exactly at the limit, which plain ASCII
    // can reach.
    EXPECT_EQ(sanitise_download_name(std::string(300, 'a') + ".pdf").substr(kDownloadNameMaxBytes - 4), ".pdf");
}

TEST(DownloadNames, NumberedNamesGoBeforeTheExtension) {
    EXPECT_EQ(numbered_download_name("budget.csv", 0), "budget.csv");
    EXPECT_EQ(numbered_download_name("budget.csv", 1), "budget (1).csv");
    EXPECT_EQ(numbered_download_name("预算.xlsx", 2), "预算 (2).xlsx");
    EXPECT_EQ(numbered_download_name("src.tar.gz", 1), "src (1).tar.gz");
    EXPECT_EQ(numbered_download_name("README", 3), "README (3)");
    // The .tar.gz pair counts as one extension only when a name stands before it; here just .gz
    // does.
    EXPECT_EQ(numbered_download_name(".tar.gz", 1), ".tar (1).gz");
}

TEST(DownloadNames, AClaimedNameIsNeverHandedOutTwice) {
    std::set<std::string> taken = {"budget.csv", "budget (1).csv", "budget (3).csv"};
    // Checking and taking are one step: insert reports false for a name already in the set.
    auto claim = [&](const std::string& n) { return taken.insert(n).second; };
    EXPECT_EQ(claim_free_download_name("budget.csv", claim), "budget (2).csv");
    // The call above took (2) and (3) was taken from the start, so the next free number is 4.
    EXPECT_EQ(claim_free_download_name("budget.csv", claim), "budget (4).csv");
    EXPECT_EQ(claim_free_download_name("new.csv", claim), "new.csv");
    EXPECT_EQ(claim_free_download_name("new.csv", claim), "new (1).csv");
    // Nothing claimable (a full or read-only folder): no name rather than a taken one.
    EXPECT_EQ(claim_free_download_name("x", [](const std::string&) { return false; }, 50), "");
}

TEST(DownloadNames, TheDownloadFolderIsNeverTheHomeFolder) {
    EXPECT_EQ(choose_download_folder("/home/u/下载", "/home/u"), "/home/u/下载");
    EXPECT_EQ(choose_download_folder("/home/u", "/home/u"), "/home/u/Downloads");
    EXPECT_EQ(choose_download_folder("/home/u/", "/home/u"), "/home/u/Downloads");
    EXPECT_EQ(choose_download_folder("", "/home/u"), "/home/u/Downloads");
    EXPECT_EQ(choose_download_folder("/", "/home/u"), "/home/u/Downloads");
    // With the root as home there is no fallback either, and the empty result means no folder.
    EXPECT_EQ(choose_download_folder("", "/"), "");
}

}  // namespace
}  // namespace tavrel
