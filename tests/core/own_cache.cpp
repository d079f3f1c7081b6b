// The core tests start the crash kit with every program they make: it must
// find its report folder in a cache of the tests' own, never the user's (a
// crash report left there by a real run would be announced to every test).
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

#if defined(__unix__)
struct OwnCache {
    std::string dir;
    OwnCache() {
        char name[] = "/tmp/tavrel-core-cache-XXXXXX";
        if (::mkdtemp(name)) {
            dir = name;
            ::setenv("XDG_CACHE_HOME", name, 1);
        }
    }
    ~OwnCache() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};
const OwnCache own_cache;
#endif

}  // namespace
