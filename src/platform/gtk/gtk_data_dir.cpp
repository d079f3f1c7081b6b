/*
 * Judges a folder by really creating a uniquely named file in it.
 */
#include "platform/gtk/gtk_data_dir.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <unistd.h>

namespace tavrel {

bool folder_is_writable(const std::string& dir) {
    if (dir.empty() || !g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) return false;
    gchar* probe = g_build_filename(dir.c_str(), ".tavrel-write-test-XXXXXX", nullptr);
    // Fills in the X's within probe itself, so the unlink below names the file just made.
    const int fd = g_mkstemp_full(probe, O_RDWR, 0600);
    const bool ok = fd >= 0;
    if (ok) {
        ::close(fd);
        g_unlink(probe);
    }
    g_free(probe);
    return ok;
}

}  // namespace tavrel
