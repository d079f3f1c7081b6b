/* A stand-in for a desktop's launcher, for the Wayland tests: it maps a
 * small window of its own, takes the keyboard focus as a launcher the user
 * just used would, and asks the compositor for an activation token from
 * that focus. The token goes to stdout (one line); the program then stays
 * (its token lives as long as its window) until stdin closes. */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

/* Connects to the Wayland display, shows one grey square and trades the serial of its keyboard
   focus for a token. main sends the requests in a fixed order, and the listener callbacks carry
   the answers back through the file-level variables: on_global fills in the interface pointers,
   and configured, focused and token_done each end one of main's waiting loops. The callbacks run
   only while main is inside a roundtrip or a dispatch, on its own thread, so these variables need
   no lock. */
enum { SIDE = 64 };

/* This and the next four stay null until on_global binds them, so null after main's roundtrip
   means the compositor does not offer that interface. */
static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct wl_seat *seat;
static struct xdg_wm_base *wm_base;
static struct xdg_activation_v1 *activation;
static struct wl_surface *surface;
/* Holds a usable value only once focused is 1; on_enter sets both. */
static uint32_t focus_serial;
static int focused, configured, token_done;

/* Runs once for each global announced. The last argument of each bind is the protocol version
   asked for, which also limits the events that arrive: a keyboard from a version 1 seat gets no
   repeat event. */
static void on_global(void *data, struct wl_registry *r, uint32_t name, const char *iface, uint32_t version) {
    (void)data;
    (void)version;
    if (!strcmp(iface, wl_compositor_interface.name))
        compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
    else if (!strcmp(iface, wl_shm_interface.name))
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (!strcmp(iface, wl_seat_interface.name))
        seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
    else if (!strcmp(iface, xdg_wm_base_interface.name))
        wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
    else if (!strcmp(iface, xdg_activation_v1_interface.name))
        activation = wl_registry_bind(r, name, &xdg_activation_v1_interface, 1);
}
/* Empty, but it must exist: libwayland aborts when an event arrives for a listener slot that is
   null. */
static void on_global_remove(void *data, struct wl_registry *r, uint32_t name) {
    (void)data, (void)r, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_ping(void *data, struct xdg_wm_base *b, uint32_t serial) {
    (void)data;
    /* A client that leaves pings unanswered may be treated as hung. */
    xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

/* Acknowledges the configure before raising the flag, because main's next commit, the one with the
   buffer, is only allowed after it. */
static void on_surface_configure(void *data, struct xdg_surface *s, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(s, serial);
    configured = 1;
}
static const struct xdg_surface_listener xdg_surface_listener = {on_surface_configure};

static void on_keymap(void *d, struct wl_keyboard *k, uint32_t f, int32_t fd, uint32_t size) {
    (void)d, (void)k, (void)f, (void)size;
    /* The descriptor belongs to the receiver, so it is closed even though the keymap is not read. */
    close(fd);
}
static void on_enter(void *d, struct wl_keyboard *k, uint32_t serial, struct wl_surface *s, struct wl_array *keys) {
    (void)d, (void)k, (void)keys;
    if (s == surface) {
        /* Stored before main leaves its loop, since the token request quotes this serial as proof
           of focus. */
        focus_serial = serial;
        focused = 1;
    }
}
/* Losing the focus later does not clear focused or the serial. */
static void on_leave(void *d, struct wl_keyboard *k, uint32_t serial, struct wl_surface *s) {
    (void)d, (void)k, (void)serial, (void)s;
}
static void on_key(void *d, struct wl_keyboard *k, uint32_t serial, uint32_t t, uint32_t key, uint32_t state) {
    (void)d, (void)k, (void)serial, (void)t, (void)key, (void)state;
}
static void on_modifiers(void *d, struct wl_keyboard *k, uint32_t serial, uint32_t a, uint32_t b, uint32_t c,
                         uint32_t g) {
    (void)d, (void)k, (void)serial, (void)a, (void)b, (void)c, (void)g;
}
static void on_repeat(void *d, struct wl_keyboard *k, int32_t rate, int32_t delay) {
    (void)d, (void)k, (void)rate, (void)delay;
}
static const struct wl_keyboard_listener keyboard_listener = {on_keymap, on_enter, on_leave, on_key, on_modifiers,
                                                              on_repeat};

static void on_token(void *data, struct xdg_activation_token_v1 *t, const char *token) {
    (void)data;
    (void)t;
    printf("%s\n", token);
    /* Stdout to a pipe is buffered in blocks, and the program stays alive after this line, so
       without the flush a reader would keep waiting. */
    fflush(stdout);
    token_done = 1;
}
static const struct xdg_activation_token_v1_listener token_listener = {on_token};

/* Returns NULL when the memory file cannot be created, sized or mapped; main then exits with 1. */
static struct wl_buffer *grey_buffer(void) {
    /* Four bytes a pixel: 64 * 4 = 256 bytes a row, 256 * 64 = 16384 in all. */
    const int stride = SIDE * 4, size = stride * SIDE;
    int fd = memfd_create("launcher", 0);
    /* A new memory file is empty, and writing to a mapping beyond its end would kill the process,
       so it gets its size first. */
    if (fd < 0 || ftruncate(fd, size) != 0) return NULL;
    void *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return NULL;
    /* The same value in every byte gives equal red, green and blue; the fourth byte is ignored in
       this format. */
    memset(pixels, 0x80, size);
    munmap(pixels, size);
    struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer *b = wl_shm_pool_create_buffer(pool, 0, SIDE, SIDE, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
       pool request was made, so both can go now. */
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
}

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "activation_launcher: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* Returns once the compositor has handled the registry request, by which time on_global has
       seen the globals. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !seat || !wm_base || !activation) {
        fprintf(stderr, "activation_launcher: the compositor lacks a global this needs (xdg-activation?)\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    wl_keyboard_add_listener(wl_seat_get_keyboard(seat), &keyboard_listener, NULL);

    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface *xs = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xs, &xdg_surface_listener, NULL);
    struct xdg_toplevel *top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_set_title(top, "launcher");
    xdg_toplevel_set_app_id(top, "activation-launcher");
    /* A commit without a buffer asks for the first configure; attaching a buffer before that is a
       protocol error. */
    wl_surface_commit(surface);
    while (!configured && wl_display_dispatch(display) != -1) {
    }
    struct wl_buffer *buffer = grey_buffer();
    if (!buffer) return 1;
    wl_surface_attach(surface, buffer, 0, 0);
    /* This commit maps the window; only a mapped window can be given the focus awaited next. */
    wl_surface_commit(surface);
    while (!focused && wl_display_dispatch(display) != -1) {
    }

    struct xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(token, &token_listener, NULL);
    xdg_activation_token_v1_set_serial(token, focus_serial, seat);
    xdg_activation_token_v1_set_surface(token, surface);
    xdg_activation_token_v1_set_app_id(token, "tavrel");
    /* The serial, surface and app id must be set before this commit, which is what makes the
       compositor answer through on_token. */
    xdg_activation_token_v1_commit(token);
    while (!token_done && wl_display_dispatch(display) != -1) {
    }

    /* Serve the compositor (pings) until stdin closes. */
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        /* poll sends nothing itself, so queued requests, pongs among them, must be flushed before
           sleeping. */
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) break;
        /* Any condition counts, a hangup too; read then tells the end of input (0) from a byte,
           which is dropped. */
        if (fds[1].revents) {
            char c;
            if (read(STDIN_FILENO, &c, 1) <= 0) break;
        }
        if (fds[0].revents & POLLIN && wl_display_dispatch(display) == -1) break;
    }
    wl_display_disconnect(display);
    return 0;
}
