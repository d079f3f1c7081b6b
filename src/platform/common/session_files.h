// What the session and favourites stores need of the system's files, one
// implementation per system (session_files_posix.cpp, session_files_win32.cpp).
// Paths are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::session_files {

// A held lock; kNoLock when none.
using Lock = std::intptr_t;
inline constexpr Lock kNoLock = -1;

// Takes the lock file (made if missing) for as long as the process runs or
// until released; kNoLock when another process holds it. The system lets go
// of it when the process dies.
Lock take_lock(const std::string& path);
void release_lock(Lock lock);
// Takes the lock file (made if missing) for a short turn of reading or
// writing, waiting while another process has it (on Windows for a couple of
// seconds at most); kNoLock when it could not be had.
Lock wait_for_lock(const std::string& path);

void make_folder(const std::string& path);
// The names of the plain files in the folder, each with its last write time
// (larger is newer; only compared with each other).
std::vector<std::pair<long long, std::string>> files_in(const std::string& folder);
// The file's bytes; false when it cannot be opened. Links are not followed
// where the system has them.
bool read_whole(const std::string& path, std::string& out);
// As read_whole, but a missing file is told from one that cannot be read, and
// a read that fails half-way fails. Stops once more than limit bytes are in.
enum class Read { Whole, Missing, Failed };
Read read_file(const std::string& path, std::string& out, size_t limit);
// Replaces the file's contents whole: a reader or a crash finds the old
// file or the new one, never half.
bool replace_whole(const std::string& path, const std::string& bytes);
// Makes <path>.prev the file now at path (none when path is missing).
void keep_previous(const std::string& path);
// Removes what a writer of path that died half-way left behind.
void remove_leftovers(const std::string& path);
void remove_file(const std::string& path);
void rename_file(const std::string& from, const std::string& to);
// Renames, but never over a file that is there already (Taken).
enum class Moved { Done, Taken, Failed };
Moved move_unless_taken(const std::string& from, const std::string& to);
// A name for a new session: digits and "-", unique to this moment and process.
std::string new_id();

}  // namespace tavrel::session_files
