#include "platform/gtk/web_gl_warmup.h"

#include <dlfcn.h>
#include <glib.h>
#include <glob.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace tavrel {

namespace {

GThread* g_warmup = nullptr;

bool has_render_node() {
    glob_t g{};
    const bool found = glob("/dev/dri/renderD*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
}

gpointer warm_up(gpointer) {
    // Loaded at run time so that a machine without EGL still starts.
    void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!egl) return nullptr;
    auto get_proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
    auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(dlsym(egl, "eglInitialize"));
    auto get_display = get_proc ? reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"))
                                : nullptr;
    if (!initialize || !get_display) return nullptr;
    // The display the engine asks for where it has no render node: the same
    // display for the same arguments, so the engine's own initialisation
    // finds it done. Kept initialised, and the library loaded, for it.
    EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display != EGL_NO_DISPLAY) initialize(display, &major, &minor);
    return nullptr;
}

}  // namespace

void start_gl_warmup() {
    if (const char* off = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"); off && std::strcmp(off, "0") != 0) return;
    // With a GPU the engine takes another display, on its render node; what
    // that costs was never measured here, so it is left to the engine.
    if (has_render_node()) return;
    if (!g_warmup) g_warmup = g_thread_new("gl-warmup", warm_up, nullptr);
}

void finish_gl_warmup() {
    if (g_warmup) g_thread_join(std::exchange(g_warmup, nullptr));
}

}  // namespace tavrel
