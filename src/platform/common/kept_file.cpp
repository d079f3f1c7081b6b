#include "platform/common/kept_file.h"

#include <utility>

#include "platform/common/session_files.h"

namespace tavrel {

namespace {

namespace files = session_files;

// No file of ours is anywhere near this; a bigger one is not ours.
constexpr size_t kMaxFile = 64u << 20;

#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
#else
constexpr const char* kSeparators = "/";
#endif

// Without the lock (it could not be made, or another process kept it too
// long) the turn goes ahead: the file is only ever replaced whole, so the
// worst is one window's change undone by another's, not a file cut short.
class Lock {
public:
    explicit Lock(const std::string& path) : held_(files::wait_for_lock(path)) {}
    ~Lock() { files::release_lock(held_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    files::Lock held_;
};

std::string base_name(const std::string& path) {
    const size_t cut = path.find_last_of(kSeparators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Moves path to the first free "<path>.damaged[.N]"; "" when it could not.
std::string set_aside(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        const std::string to = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
        switch (files::move_unless_taken(path, to)) {
            case files::Moved::Done: return to;
            case files::Moved::Taken: continue;
            case files::Moved::Failed: return {};
        }
    }
    return {};
}

}  // namespace

KeptFile::KeptFile(std::string path, std::function<KeptRead(std::string_view)> classify)
    : path_(std::move(path)), classify_(std::move(classify)) {}

KeptFile::Loaded KeptFile::read() {
    Lock lock(path_ + ".lock");
    Loaded loaded;
    writable_ = false;
    if (files::read_file(path_, loaded.text, kMaxFile) == files::Read::Failed) {
        loaded.ok = false;
        loaded.text.clear();
        return loaded;
    }
    const KeptRead how = classify_(loaded.text);
    if (how == KeptRead::Newer) {
        loaded.ok = false;
        loaded.text.clear();
        return loaded;
    }
    if (how == KeptRead::Damaged) {
        loaded.text.clear();
        const std::string to = set_aside(path_);
        if (to.empty()) {
            loaded.ok = false;  // left where it is: never written over
            return loaded;
        }
        loaded.set_aside = base_name(to);
    }
    writable_ = true;
    return loaded;
}

bool KeptFile::write(const std::string& text) {
    if (!writable_) return false;
    Lock lock(path_ + ".lock");
    return files::replace_whole(path_, text);
}

}  // namespace tavrel
