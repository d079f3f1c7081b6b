// Replacing a file's contents so that no reader and no crash ever finds half
// of them.
//
// The contract, for every writer of the user's files:
//
// - The new contents go to a temporary file made afresh in the same folder
//   ("<path>.tmp.<digits>", never through a link), which gets exactly the
//   mode asked for (the umask does not apply). It is flushed to the disk,
//   renamed over <path>, and then the folder is flushed, so that the rename
//   itself survives a power cut. The folder must exist; it is not made here.
// - A reader at any moment sees the whole old file or the whole new one.
// - Success means <path> now holds exactly the bytes written, with that mode,
//   on the disk.
// - Failure (no room, a write or flush error, a folder that cannot be
//   written, a rename refused) is returned to the caller as false, with errno
//   saying why. <path> is then as it was, the old file or none, and the
//   temporary is removed. One failure comes after the rename: the folder
//   flush. Then the new file is in place but may not outlive a power cut;
//   the call still fails, and `replaced()` tells the caller the new file is
//   there. File systems that cannot flush a folder at all (EINVAL) count as
//   flushed: the data is then as safe as they allow.
// - <path> itself is replaced, not a file it links to: a caller that keeps
//   a link in place resolves it first.
// - A process that dies half-way leaves its temporary behind. Writers that
//   take turns under a lock of their own may clear such leftovers with
//   remove_stale_temporaries(); without such a lock the temporary could be a
//   live writer's.
//
// POSIX only: the Windows program writes no files of its own this way.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

class AtomicFile {
public:
    // Makes the temporary beside path; ok() says whether that worked.
    AtomicFile(std::string path, unsigned mode);
    // A temporary not committed is removed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False once anything has failed; later calls then do nothing.
    bool ok() const { return fd_ >= 0; }
    // Appends the bytes to the temporary.
    bool write(std::string_view bytes);
    // Flushes the temporary, renames it over the path and flushes the folder.
    // Once only; after it the object holds nothing.
    bool commit();
    // True once the new file has taken the path's place (even if the folder
    // flush after it failed).
    bool replaced() const { return replaced_; }

private:
    void discard();

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool replaced_ = false;
};

// The whole contract in one call.
bool write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode);

// Removes the temporaries that writers of path left when they died. Only for
// writers that hold a lock of their own while they write.
void remove_stale_temporaries(const std::string& path);

}  // namespace tavrel
