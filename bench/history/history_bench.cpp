// Fills a history of many pages and times the address box's suggestion
// query for typed texts of 1, 2 and 5 characters, Latin and Chinese, beside
// the same query answered by a plain scan of every row.
//
//   history_bench [pages=100000] [texts per kind=40]
//
// Prints one table row per kind: median and worst milliseconds of each, as
// CPU time of the querying thread (the query runs on the caller's thread),
// so that other work on a shared machine does not count; the wall-clock
// median is printed beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "platform/common/history_store.h"

namespace {

using namespace tavrel;
using Clock = std::chrono::steady_clock;

// Characters of Chinese page titles, the commonest first: drawn with a
// skewed distribution, so that some are everywhere and some rare.
const char* kHan =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定"
    "行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其"
    "新闻天气预报视频音乐体育财经科技游戏汽车房产旅游美食健康教育招聘购物地图翻译邮箱网盘论坛博客小说漫画直播电影";

std::vector<std::string> han_chars() {
    std::vector<std::string> out;
    const std::string s = kHan;
    for (size_t i = 0; i < s.size();) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

struct Corpus {
    std::mt19937 rng{20261216};
    std::vector<std::string> han = han_chars();
    std::vector<std::string> latin;

    Corpus() {
        const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "xe", "zu", "ba", "de",
                                   "fo", "gi", "ha", "jo", "pe", "qu", "ri", "wu", "yo", "ce", "li", "mo"};
        for (int i = 0; i < 600; ++i) {
            std::string w;
            const int n = 2 + int(rng() % 3);
            for (int k = 0; k < n; ++k) w += syllables[rng() % 24];
            latin.push_back(w);
        }
    }
    // Index skewed towards the front: a few words are everywhere.
    size_t skewed(size_t n) {
        std::exponential_distribution<double> d(6.0 / double(n));
        return std::min(n - 1, size_t(d(rng)));
    }
    std::string han_word() {
        std::string w;
        const int n = 2 + int(rng() % 3);
        for (int k = 0; k < n; ++k) w += han[skewed(han.size())];
        return w;
    }
    std::string latin_word() { return latin[skewed(latin.size())]; }
    std::string title() {
        std::string t;
        const int n = 2 + int(rng() % 5);
        for (int k = 0; k < n; ++k) t += (k ? " " : "") + (rng() % 3 ? han_word() : latin_word());
        return t;
    }
    std::string address(int i) {
        return "https://www." + latin_word() + ".com/" + latin_word() + "/" + std::to_string(i) + ".html";
    }
};

// The first 'chars' characters of the text.
std::string first_chars(const std::string& s, int chars) {
    size_t i = 0;
    for (int k = 0; k < chars && i < s.size(); ++k) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

struct Times {
    double median = 0, worst = 0;
};

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

Times summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int texts = argc > 2 ? std::atoi(argv[2]) : 40;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tavrel-history-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    Corpus corpus;
    const int64_t now = 1'800'000'000'000;
    std::vector<std::string> titles;
    {
        HistoryStore store((dir / "history.sqlite").string());
        const auto start = Clock::now();
        for (int i = 0; i < pages; ++i) {
            const std::string title = corpus.title();
            titles.push_back(title);
            const std::string address = corpus.address(i);
            const int visits = 1 + int(corpus.skewed(8));
            for (int v = 0; v < visits; ++v)
                store.add_visit(address, title, now - int64_t(corpus.rng() % (90LL * 24 * 3600 * 1000)));
        }
        while (store.opened() == HistoryStore::Opened::Unavailable) store.flush();
        store.flush();
        std::printf("filled %d pages in %.1f s\n", pages,
                    std::chrono::duration<double>(Clock::now() - start).count());
    }

    const auto opening = Clock::now();
    HistoryStore store((dir / "history.sqlite").string());
    while (store.opened() == HistoryStore::Opened::Unavailable) std::this_thread::yield();
    std::printf("opened (with its integrity check) in %.1f ms, on the store's own thread\n",
                std::chrono::duration<double, std::milli>(Clock::now() - opening).count());

    struct Kind {
        const char* name;
        int chars;
        bool chinese;
    };
    const Kind kinds[] = {{"Latin, 1 character", 1, false}, {"Latin, 2 characters", 2, false},
                          {"Latin, 5 characters", 5, false}, {"Chinese, 1 character", 1, true},
                          {"Chinese, 2 characters", 2, true}, {"Chinese, 5 characters", 5, true}};
    std::printf("\n| typed text | texts | index: median ms | index: worst ms | scan: median ms | scan: worst ms | index: wall median ms |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Kind& k : kinds) {
        std::vector<double> indexed, scanned, walls;
        for (int t = 0; t < texts; ++t) {
            // A text a user would type: the start of a word of some title
            // (Chinese words are run together to reach five characters).
            std::string text;
            if (k.chinese) {
                std::string run;
                while (int(run.size()) < 5 * 3) run += corpus.han_word();
                text = first_chars(run, k.chars);
            } else {
                std::string word;
                while (int(word.size()) < k.chars) word += corpus.latin_word();
                text = first_chars(word, k.chars);
            }
            const auto wall = Clock::now();
            const double a = thread_cpu_ms();
            const auto found = store.suggest(text, 8);
            const double b = thread_cpu_ms();
            walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - wall).count());
            const auto by_scan = store.suggest_by_scan(text, 8);
            const double c = thread_cpu_ms();
            indexed.push_back(b - a);
            scanned.push_back(c - b);
            if (found.size() != by_scan.size()) std::printf("  (differs for '%s': %zu against %zu)\n", text.c_str(), found.size(), by_scan.size());
        }
        const Times i = summary(indexed), s = summary(scanned), w = summary(walls);
        std::printf("| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f |\n", k.name, texts, i.median, i.worst, s.median,
                    s.worst, w.median);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
