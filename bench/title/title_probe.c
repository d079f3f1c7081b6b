/* Presses a key on the X server and times what follows on one window: when
 * its name (_NET_WM_NAME, else WM_NAME) first changes, and when each of the
 * screen rectangles given first looks different.
 *
 *   title_probe WINDOW KEYSYM... -- X,Y,W,H ...
 *
 * The keysyms are pressed in order and let go in reverse (Control_L t is
 * Ctrl+T). The clock starts as the last key goes down; the window's name is
 * read from its PropertyNotify events, the rectangles by reading them back
 * (XGetImage) between events. Prints one line:
 *
 *   name MS "NEW NAME" rect MS rect MS ...
 *
 * with -1 for what did not change within two seconds. It runs as its own
 * X client, so its events arrive as any other client of the window's would
 * see them.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_RECTS 8
#define MAX_KEYS 4
#define TIMEOUT_MS 2000.0

struct Watched {
    int x, y, w, h;
    XImage* before;
    double changed_ms;
};

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

/* The window's name as UTF-8, or "" (the caller frees it). */
static char* window_name(Display* d, Window w, Atom net_wm_name, Atom utf8) {
    Atom kind;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, net_wm_name, 0, 4096, False, utf8, &kind, &format, &count, &after, &data) ==
            Success &&
        data) {
        char* copy = strndup((const char*)data, count);
        XFree(data);
        return copy;
    }
    if (XGetWindowProperty(d, w, XA_WM_NAME, 0, 4096, False, AnyPropertyType, &kind, &format, &count, &after,
                           &data) == Success &&
        data) {
        char* copy = strndup((const char*)data, count);
        XFree(data);
        return copy;
    }
    return strdup("");
}

static int same_image(const XImage* a, const XImage* b) {
    if (a->height != b->height || a->bytes_per_line != b->bytes_per_line) return 0;
    return memcmp(a->data, b->data, (size_t)a->bytes_per_line * a->height) == 0;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: title_probe WINDOW KEYSYM... -- X,Y,W,H ...\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "title_probe: cannot open the display\n");
        return 2;
    }
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "title_probe: the server has no XTEST\n");
        return 2;
    }
    const Window target = (Window)strtoul(argv[1], NULL, 0);
    const Window root = DefaultRootWindow(d);

    KeyCode keys[MAX_KEYS];
    int key_count = 0;
    int i = 2;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        const KeySym sym = XStringToKeysym(argv[i]);
        if (sym == NoSymbol || key_count == MAX_KEYS) {
            fprintf(stderr, "title_probe: no key %s\n", argv[i]);
            return 2;
        }
        keys[key_count++] = XKeysymToKeycode(d, sym);
    }
    struct Watched rects[MAX_RECTS];
    int rect_count = 0;
    for (++i; i < argc && rect_count < MAX_RECTS; ++i) {
        struct Watched* r = &rects[rect_count];
        if (sscanf(argv[i], "%d,%d,%d,%d", &r->x, &r->y, &r->w, &r->h) != 4 || r->w < 1 || r->h < 1) {
            fprintf(stderr, "title_probe: not a rectangle: %s\n", argv[i]);
            return 2;
        }
        r->changed_ms = -1;
        ++rect_count;
    }

    const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSelectInput(d, target, PropertyChangeMask);
    char* before_name = window_name(d, target, net_wm_name, utf8);
    for (int r = 0; r < rect_count; ++r)
        rects[r].before = XGetImage(d, root, rects[r].x, rects[r].y, (unsigned)rects[r].w, (unsigned)rects[r].h,
                                    AllPlanes, ZPixmap);
    XSync(d, False);

    for (int k = 0; k + 1 < key_count; ++k) XTestFakeKeyEvent(d, keys[k], True, CurrentTime);
    XSync(d, False);
    const double start = now_ms();
    XTestFakeKeyEvent(d, keys[key_count - 1], True, CurrentTime);
    for (int k = key_count - 1; k >= 0; --k) XTestFakeKeyEvent(d, keys[k], False, CurrentTime);
    XFlush(d);

    double name_ms = -1;
    char* after_name = NULL;
    const int fd = ConnectionNumber(d);
    for (;;) {
        const double elapsed = now_ms() - start;
        int pending = 0;
        for (int r = 0; r < rect_count; ++r) pending += rects[r].changed_ms < 0 && rects[r].before;
        if ((name_ms >= 0 && pending == 0) || elapsed > TIMEOUT_MS) break;
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type != PropertyNotify || name_ms >= 0) continue;
            if (ev.xproperty.atom != net_wm_name && ev.xproperty.atom != XA_WM_NAME) continue;
            const double at = now_ms() - start;
            char* name = window_name(d, target, net_wm_name, utf8);
            if (strcmp(name, before_name) != 0) {
                name_ms = at;
                after_name = name;
            } else {
                free(name);
            }
        }
        for (int r = 0; r < rect_count; ++r) {
            if (rects[r].changed_ms >= 0 || !rects[r].before) continue;
            XImage* look = XGetImage(d, root, rects[r].x, rects[r].y, (unsigned)rects[r].w, (unsigned)rects[r].h,
                                     AllPlanes, ZPixmap);
            if (look && !same_image(look, rects[r].before)) rects[r].changed_ms = now_ms() - start;
            if (look) XDestroyImage(look);
        }
        /* Wakes for an event or after half a millisecond, for the next look. */
        struct pollfd p = {fd, POLLIN, 0};
        if (!XPending(d)) poll(&p, 1, pending ? 0 : 1);
        if (pending) {
            struct timespec pause = {0, 500000};
            nanosleep(&pause, NULL);
        }
    }

    printf("name %.2f \"", name_ms);
    for (const char* c = after_name ? after_name : ""; *c; ++c)
        if (*c != '"' && *c != '\n') putchar(*c);
    printf("\"");
    for (int r = 0; r < rect_count; ++r) printf(" rect %.2f", rects[r].changed_ms);
    printf("\n");
    free(before_name);
    free(after_name);
    for (int r = 0; r < rect_count; ++r)
        if (rects[r].before) XDestroyImage(rects[r].before);
    XCloseDisplay(d);
    return 0;
}
