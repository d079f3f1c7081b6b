"""Helpers for the real-program tests.

A test class starts its own X server (Display), starts the browser with a
fresh home and XDG directories (Browser), finds its windows with xdotool,
xwininfo and xprop, clicks and types with xdotool, reads pixels from
screenshots, and serves pages from 127.0.0.1 (PageServer).

    class MyTest(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            cls.display = Display()

        @classmethod
        def tearDownClass(cls):
            cls.display.stop()

        def test_something(self):
            with Browser(self.display) as b:
                win = b.main_window()
                b.click_in(win, 823, 11)
                self.assertEqual(b.wait_exit(), 0)
"""

import http.server
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

MAIN_SIZE = (847, 560)
SETTINGS_SIZE = (457, 757)
# Client points of the settings window's rows under the saved passwords.
SETTINGS_BLOCKING_BOX = (196, 654)     # 内容拦截 开启 / 关闭
SETTINGS_DEVTOOLS_BOX = (372, 654)     # 开发者工具 开启 / 关闭
SETTINGS_SITE_ANSWER_BOX = (328, 707)  # the kept site permission's 允许 / 拒绝
SETTINGS_SITE_DELETE = (396, 707)      # 删除 beside it


def binary_path():
    path = os.environ.get("TAVREL_BINARY", "")
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError("TAVREL_BINARY does not name the built program: %r" % path)
    return path


def require_tools(*names):
    """Skips the test (or the class, from setUpClass) when a program it
    runs is not installed; scripts/deps.sh installs them all."""
    missing = [n for n in names if not shutil.which(n)]
    if missing:
        raise unittest.SkipTest("needs %s (scripts/deps.sh installs it)" % ", ".join(missing))


# --- processes ------------------------------------------------------------------------

def process_tree(root):
    """The root and every process below it, from /proc."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(ppid, []).append(int(name))
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def comm(pid):
    """The process's name, or "" once it is gone."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def is_web_process(pid):
    return comm(pid).startswith("WebKitWebProces")


def pss_kib(pid):
    """The process's proportional set size, 0 once it is gone."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def free_port():
    """A port on 127.0.0.1 nobody listens on now: loads from it fail at once."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout=10.0, interval=0.05):
    """The predicate's first true value, or None when the time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def end_process(p, timeout=5):
    """Asks a helper process of the test to end, and ends it if it will not."""
    if not p or p.poll() is not None:
        return
    p.terminate()
    try:
        p.wait(timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


class Display:
    """An Xvfb server of its own, on the first free display number."""

    def __init__(self, width=1280, height=1024, window_manager=False):
        require_tools("Xvfb", "xdotool", "xwininfo", "xprop", *(["openbox"] if window_manager else []))
        self.width, self.height = width, height
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip():
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # openbox takes the root window's selection once it manages the screen.
            if not wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.run(["xprop", "-root"]), 10):
                self.stop()
                raise RuntimeError("openbox did not take the screen")

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        if extra:
            env.update(extra)
        return env

    def run(self, argv, check=False):
        """Runs an X client on this display; its standard output as text."""
        p = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=30)
        if check and p.returncode != 0:
            raise RuntimeError("%s failed with %d" % (argv[0], p.returncode))
        return p.stdout.decode("utf-8", "replace")

    # --- input ------------------------------------------------------------------
    # No --sync on mousemove: it waits for the pointer to move, forever
    # when it already is at that place. X delivers the motion before the
    # click anyway.
    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def move(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y)])

    def key(self, *keys):
        """Key presses as xdotool names them: "Return", "ctrl+Return"."""
        self.run(["xdotool", "key", "--delay", "30"] + list(keys))

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "30", text])

    # --- pixels -----------------------------------------------------------------
    def screenshot(self, path=None):
        """The whole screen: a Screenshot, also saved as PNG when a path is given."""
        require_tools("import")
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout
        shot = Screenshot(self.width, self.height, raw)
        if path:
            subprocess.run(["import", "-window", "root", path], env=self.env(), timeout=30)
        return shot

    def stop(self):
        for p in (self.wm, self.proc):
            end_process(p)


class Screenshot:
    def __init__(self, width, height, rgb):
        if len(rgb) < width * height * 3:
            raise RuntimeError("screenshot too short: %d bytes" % len(rgb))
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region_colours(self, x, y, w, h):
        """The set of colours in a rectangle."""
        return {self.pixel(x + dx, y + dy) for dy in range(h) for dx in range(w)}


class Window:
    """A top-level X window of the program, as xwininfo and xprop see it."""

    def __init__(self, display, wid):
        self.display, self.id = display, wid

    def info(self):
        out = self.display.run(["xwininfo", "-id", str(self.id)])
        def field(name):
            m = re.search(r"^\s*%s:\s*(-?\d+)" % re.escape(name), out, re.M)
            return int(m.group(1)) if m else None
        return {
            "x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
            "width": field("Width"), "height": field("Height"),
            "viewable": "IsViewable" in out,
        }

    def geometry(self):
        """The client area: x, y, width, height on the screen."""
        i = self.info()
        return i["x"], i["y"], i["width"], i["height"]

    def frame_extents(self):
        """left, right, top, bottom of the window manager's frame; zeros without one."""
        value = self.prop("_NET_FRAME_EXTENTS")
        try:
            return tuple(int(v) for v in value.split(",")) if value else (0, 0, 0, 0)
        except ValueError:
            return (0, 0, 0, 0)

    def outer_geometry(self):
        """The outer rectangle, frame included, as the program's forms give it."""
        x, y, w, h = self.geometry()
        left, right, top, bottom = self.frame_extents()
        return x - left, y - top, w + left + right, h + top + bottom

    def prop(self, name):
        """The text of one property as xprop prints it, or None when unset."""
        out = self.display.run(["xprop", "-id", str(self.id), name])
        if "not found" in out or "no such atom" in out or "=" not in out:
            return None
        return out.split("=", 1)[1].strip()

    def wm_class(self):
        value = self.prop("WM_CLASS")
        return re.findall(r'"([^"]*)"', value) if value else []

    def title(self):
        value = self.prop("_NET_WM_NAME")
        m = re.search(r'"(.*)"', value or "")
        return m.group(1) if m else ""


class Browser:
    """The program under test, with a home and XDG directories of its own."""

    def __init__(self, display, args=(), env=None, home=None, wrapper=()):
        """wrapper: a command the program is started through, its arguments
        last (for example a private mount namespace)."""
        self.display = display
        self.own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="tavrel-home-")
        self.config = os.path.join(self.home, "config")
        self.data = os.path.join(self.home, "data")
        self.cache = os.path.join(self.home, "cache")
        self.log_path = os.path.join(self.home, "program.log")
        extra = {"HOME": self.home, "XDG_CONFIG_HOME": self.config, "XDG_DATA_HOME": self.data,
                 "XDG_CACHE_HOME": self.cache, "NO_AT_BRIDGE": "1"}
        if env:
            extra.update(env)
        keep_lists_home(self.config)
        argv = [os.fsencode(w) for w in wrapper] + [os.fsencode(binary_path())] + \
            [a if isinstance(a, bytes) else os.fsencode(a) for a in args]
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(argv, env=display.env(extra), stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def crash_report(self):
        return os.path.join(self.cache, "tavrel", "last-crash.txt")

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def running(self):
        return self.proc.poll() is None

    def windows(self, only_visible=True):
        """The program's top-level windows."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if only_visible else []) + \
               ["--pid", str(self.proc.pid)]
        ids = [int(line) for line in self.display.run(argv).split() if line.strip().isdigit()]
        return [Window(self.display, i) for i in ids]

    def window_of_size(self, size, timeout=20):
        def find():
            for w in self.windows():
                if w.info()["viewable"] and w.outer_geometry()[2:] == tuple(size):
                    return w
            return None
        w = wait_until(find, timeout, 0.1)
        if not w:
            seen = ["%d: %r, frame %r" % (other.id, other.info(), other.frame_extents())
                    for other in self.windows(only_visible=False)]
            raise AssertionError("no window of %dx%d appeared; the program's windows:\n%s\n"
                                 "program output:\n%s"
                                 % (size[0], size[1], "\n".join(seen) or "none", self.output()[-3000:]))
        return w

    def main_window(self, timeout=20):
        return self.window_of_size(MAIN_SIZE, timeout)

    def click_in(self, window, x, y, button=1):
        """A click at a point of the window's client area."""
        wx, wy, _, _ = window.geometry()
        self.display.click(wx + x, wy + y, button)

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


FILTER_LISTS_LINE = "HKCU\\\\kst\\\\filterlists\\\\="
SETTINGS_HEADER = "TAVREL-SETTINGS 1\n"


def keep_lists_home(config):
    """A fresh home's content-blocking list is fetched from outside: the
    program under test fetches none unless its settings name one. A settings
    file the test wrote keeps its values (a damaged one is left alone)."""
    path = os.path.join(config, "tavrel", "settings")
    try:
        if not os.path.lexists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(SETTINGS_HEADER + FILTER_LISTS_LINE + "\n")
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                text = f.read()
            if text.startswith(SETTINGS_HEADER.encode()) and text.endswith(b"\n") \
                    and FILTER_LISTS_LINE.split("=")[0].encode() not in text:
                with open(path, "ab") as f:
                    f.write(FILTER_LISTS_LINE.encode() + b"\n")
    except OSError:
        pass


class PageServer:
    """Serves the given pages from 127.0.0.1: {"/path": "html text" or (bytes, content type)}."""

    def __init__(self, pages):
        self.pages = dict(pages)
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                server.requests.append(self.path)
                page = server.pages.get(self.path.split("?", 1)[0])
                if page is None:
                    self.send_error(404)
                    return
                body, kind = (page.encode("utf-8"), "text/html; charset=utf-8") \
                    if isinstance(page, str) else page
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# --- reading the screen without a process per look ------------------------------------

class ScreenReader:
    """Grabs rectangles of the screen through Xlib in this process: much
    cheaper than a screenshot program when a test looks many times."""

    class _XImage(__import__("ctypes").Structure):
        import ctypes as _c
        _fields_ = [("width", _c.c_int), ("height", _c.c_int), ("xoffset", _c.c_int),
                    ("format", _c.c_int), ("data", _c.POINTER(_c.c_ubyte)), ("byte_order", _c.c_int),
                    ("bitmap_unit", _c.c_int), ("bitmap_bit_order", _c.c_int), ("bitmap_pad", _c.c_int),
                    ("depth", _c.c_int), ("bytes_per_line", _c.c_int), ("bits_per_pixel", _c.c_int)]

    def __init__(self, display):
        import ctypes
        self._c = ctypes
        x = self._x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(self._XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(self._XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte))]
        x.XFree.argtypes = [ctypes.c_void_p]
        self._dpy = x.XOpenDisplay(display.name.encode())
        if not self._dpy:
            raise RuntimeError("cannot open %s" % display.name)
        self._root = x.XDefaultRootWindow(self._dpy)

    def grab(self, x, y, width, height):
        """The rectangle as a Screenshot of its own size (24-bit TrueColor screens)."""
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self._x.XGetImage(self._dpy, self._root, x, y, width, height, all_planes, z_pixmap)
        if not image:
            raise RuntimeError("XGetImage failed for %dx%d+%d+%d" % (width, height, x, y))
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError("unexpected %d bits per pixel" % im.bits_per_pixel)
            raw = self._c.string_at(im.data, im.bytes_per_line * height)
        finally:
            self._x.XDestroyImage(image)
        # BGRX rows to RGB.
        stride = width * 4
        rgb = bytearray(width * height * 3)
        for row in range(height):
            line = raw[row * im.bytes_per_line:row * im.bytes_per_line + stride]
            out = row * width * 3
            rgb[out:out + width * 3:3] = line[2::4]
            rgb[out + 1:out + width * 3:3] = line[1::4]
            rgb[out + 2:out + width * 3:3] = line[0::4]
        return Screenshot(width, height, bytes(rgb))

    def title(self, window):
        """The window's _NET_WM_NAME, as text ("" when unset)."""
        c = self._c
        name = self._x.XInternAtom(self._dpy, b"_NET_WM_NAME", 0)
        utf8 = self._x.XInternAtom(self._dpy, b"UTF8_STRING", 0)
        kind, fmt = c.c_ulong(), c.c_int()
        count, after = c.c_ulong(), c.c_ulong()
        data = c.POINTER(c.c_ubyte)()
        status = self._x.XGetWindowProperty(self._dpy, window.id, name, 0, 4096, 0, utf8, c.byref(kind),
                                            c.byref(fmt), c.byref(count), c.byref(after), c.byref(data))
        if status != 0 or not data:
            return ""
        try:
            return c.string_at(data, count.value).decode("utf-8", "replace")
        finally:
            self._x.XFree(data)

    def grab_window(self, window):
        """The window's client area."""
        x, y, w, h = window.geometry()
        return self.grab(x, y, w, h)

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None


# --- the tab strip, read from the screen ------------------------------------------------

TAB_OUTLINE = (160, 160, 160)
# A header's face: unselected, selected, under the pointer.
TAB_FACES = {(222, 222, 222), (255, 255, 255), (238, 243, 250)}
TAB_SELECTED_FACE = (255, 255, 255)
TAB_CLOSE_SIZE = 16
NEW_TAB_GAP, NEW_TAB_SIZE = 5, 14


class TabHeaders:
    """The headers of the main window's tab strip, in client coordinates."""

    def __init__(self, spans, top, bottom, selected):
        self.spans = spans            # [(left, width)] from the first header on
        self.top, self.bottom = top, bottom
        self.selected = selected      # index of the header with the selected face, or None

    def __len__(self):
        return len(self.spans)

    @property
    def centre_y(self):
        return (self.top + self.bottom) // 2

    def rect(self, i):
        left, width = self.spans[i]
        return left, self.top, width, self.bottom - self.top + 1

    def header_point(self, i):
        """A point on the header clear of its close button."""
        left, width = self.spans[i]
        return left + max(2, (width - TAB_CLOSE_SIZE) // 3), self.centre_y

    def close_point(self, i):
        """The middle of the header's close button (16 x 16 at its right end)."""
        left, width = self.spans[i]
        return left + width - TAB_CLOSE_SIZE // 2, self.centre_y

    def new_tab_point(self):
        """The middle of the new-tab button behind the last header."""
        left, width = self.spans[-1]
        return left + width + NEW_TAB_GAP + NEW_TAB_SIZE // 2, self.centre_y


def _header_row(shot, y):
    """The headers a row crosses where it runs clear of captions and buttons:
    outline, face, outline, then the next header or the strip's background."""
    width = shot.width
    x = next((x for x in range(0, min(24, width)) if shot.pixel(x, y) == TAB_OUTLINE), None)
    if x is None:
        return None
    spans, faces = [], []
    while x < width and shot.pixel(x, y) == TAB_OUTLINE:
        face = shot.pixel(x + 1, y) if x + 1 < width else None
        if face not in TAB_FACES:
            break
        end = x + 1
        while end < width and shot.pixel(end, y) == face:
            end += 1
        if end >= width or shot.pixel(end, y) != TAB_OUTLINE or end - x + 1 > 400:
            return None
        spans.append((x, end - x + 1))
        faces.append(face)
        x = end + 1
    if not spans or (x < width and shot.pixel(x, y) in TAB_FACES):
        return None
    return tuple(spans), faces


def tab_headers(shot):
    """The tab headers seen in a grab of the main window's client area, or
    None when no row of headers shows."""
    rows = {}
    bands = list(range(40, min(140, shot.height))) + list(range(max(0, shot.height - 80), shot.height))
    for y in bands:
        found = _header_row(shot, y)
        if found:
            rows.setdefault(found[0], []).append((y, found[1]))
    if not rows:
        return None
    spans, seen = max(rows.items(), key=lambda kv: len(kv[1]))
    ys = [y for y, _ in seen]
    faces = seen[0][1]
    selected = next((i for i, f in enumerate(faces) if f == TAB_SELECTED_FACE), None)
    # The clear rows lie just inside the outline above and below.
    return TabHeaders(list(spans), min(ys) - 1, max(ys) + 1, selected)


def settled_tab_headers(screen, window, fits, timeout=15):
    """The tab headers once fits(headers) holds and two reads 0.1 s apart
    agree, or None when the time runs out. The window caption changes as soon
    as a title arrives, the strip only when it is next drawn: a click aimed
    from a read in between lands on the wrong spot (the new-tab point on a
    widened last header's close button)."""
    def look():
        h = tab_headers(screen.grab_window(window))
        if not h or not fits(h):
            return None
        time.sleep(0.1)
        again = tab_headers(screen.grab_window(window))
        if again and fits(again) and again.spans == h.spans and again.selected == h.selected:
            return again
        return None
    return wait_until(look, timeout, 0.03)


# --- events of the runtime's trace, and the tab strip's scroll arrows -----------

def traced_events(browser, name):
    """The first arguments (a) of the traced events of that kind, in order."""
    pattern = r"^tavrel: \S+ event %s form \d+ handler \d+ sender \S+ a=(-?\d+) " % name
    return [int(a) for a in re.findall(pattern, browser.output(), re.M)]


TAB_ARROW_ON = (64, 64, 64)      # an arrow's triangle while it can scroll
TAB_ARROW_OFF = (176, 176, 176)  # and at the end it points to


class TabArrows:
    """The tab strip's two scroll arrows at the end of its header row."""

    def __init__(self, back, on):
        self.boxes = (back, on)   # (left, right) outline columns of each

    def point(self, which, y):
        """The middle of arrow 0 (back) or 1 (on), on the row y."""
        left, right = self.boxes[which]
        return (left + right) // 2, y

    def can_scroll(self, shot, which, y):
        """Whether the arrow's triangle shows it can scroll further."""
        return shot.pixel(*self.point(which, y)) == TAB_ARROW_ON


def tab_arrows(shot, headers):
    """The scroll arrows at the right end of the headers' row, or None when
    the headers all fit and the strip shows none. Read along a line above the
    arrows' triangles: two boxes side by side, four outline columns."""
    y = headers.top + 2
    x = shot.width - 1
    while x > shot.width - 40 and shot.pixel(x, y) != TAB_OUTLINE:
        x -= 1
    edges = []
    while x > 0 and len(edges) < 4:
        if shot.pixel(x, y) == TAB_OUTLINE:
            edges.append(x)
        elif shot.pixel(x, y) not in TAB_FACES:
            return None
        x -= 1
    if len(edges) < 4 or edges[0] - edges[3] > 60:
        return None
    # Right to left: the on arrow's two sides, then the back arrow's.
    return TabArrows((edges[3], edges[2]), (edges[1], edges[0]))
# --- a server with answers of the test's own ---------------------------------------------

class RoutedServer:
    """Serves 127.0.0.1 from functions: {"/path": fn(request) -> (status, headers, body)}
    for GET and POST. request has .method, .path, .query, .body (bytes) and .headers;
    body may be str (sent as UTF-8 HTML) or bytes. Every request is recorded in
    .requests as (method, path)."""

    def __init__(self, routes, host="127.0.0.1", port=0, ssl_context=None):
        self.routes = dict(routes)
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def answer(self, method):
                path, _, self.query = self.path.partition("?")
                self.method = method
                length = int(self.headers.get("Content-Length") or 0)
                self.body = self.rfile.read(length) if length else b""
                server.requests.append((method, path))
                route = server.routes.get(path)
                if route is None:
                    self.send_error(404)
                    return
                status, headers, body = route(self)
                if isinstance(body, str):
                    body = body.encode("utf-8")
                    headers = dict({"Content-Type": "text/html; charset=utf-8"}, **headers)
                try:
                    self.send_response(status)
                    for k, v in headers.items():
                        self.send_header(k, v)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def do_GET(self):
                self.answer("GET")

            def do_POST(self):
                self.answer("POST")

        self.httpd = http.server.ThreadingHTTPServer((host, port), Handler)
        if ssl_context is not None:
            self.httpd.socket = ssl_context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.scheme = "https" if ssl_context is not None else "http"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path="/"):
        return "%s://127.0.0.1:%d%s" % (self.scheme, self.port, path)

    def count(self, method, path):
        return self.requests.count((method, path))

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def choose_in_box(browser, window, point, moves):
    """Opens the combo box at a client point of the window, moves its choice
    by moves items (down when positive) and takes it."""
    browser.click_in(window, *point)
    # The keys must reach the open list, not the closed box.
    if not wait_until(lambda: any(w.prop("_NET_WM_WINDOW_TYPE") == "_NET_WM_WINDOW_TYPE_COMBO"
                                  for w in browser.windows()), 10):
        raise AssertionError("the list of the box at %r did not open" % (point,))
    browser.display.key(*((["Down"] * moves if moves > 0 else ["Up"] * -moves) + ["Return"]))


def find_window_named(display, name, timeout=10):
    """The first visible top-level window whose title is name, or None."""
    def find():
        out = display.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(name)])
        ids = [int(line) for line in out.split() if line.strip().isdigit()]
        return Window(display, ids[0]) if ids else None
    return wait_until(find, timeout, 0.1)
def colour_bounds(shot, colour, left, top, width, height):
    """(left, top, right, bottom) of the pixels of exactly this colour inside
    the rectangle, inclusive, or None when there are none."""
    pattern = bytes(colour)
    found = None
    for y in range(top, top + height):
        start = (y * shot.width + left) * 3
        row = shot.rgb[start:start + width * 3]
        first = row.find(pattern)
        while first != -1 and first % 3:
            first = row.find(pattern, first + 1)
        if first == -1:
            continue
        last = row.rfind(pattern)
        while last % 3:
            last = row.rfind(pattern, 0, last + 2)
        x1, x2 = left + first // 3, left + last // 3
        if found is None:
            found = [x1, y, x2, y]
        else:
            found = [min(found[0], x1), found[1], max(found[2], x2), y]
    return tuple(found) if found else None


class BrowserTestCase(unittest.TestCase):
    """The set-up the real-program tests share.

    Each test class gets an X server of its own (with a window manager when
    WINDOW_MANAGER is true) and, when PAGES is set, a PageServer with those
    pages; both last for the class and are stopped after its last test, also
    when a later step of a subclass's setUpClass fails. A subclass that needs
    more calls super().setUpClass() first and hands what it starts to
    cls.for_class (or cls.addClassCleanup).

    Inside a test, start_browser and temp_home give a program and a folder
    that end with the test:

        class MyTest(BrowserTestCase):
            PAGES = {"/a": "<title>A</title>"}

            def test_something(self):
                b = self.start_browser([self.server.url("/a")])
                self.assertEqual(b.main_window().title(), "A")
    """

    PAGES = None
    WINDOW_MANAGER = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if cls.PAGES is not None:
            cls.server = PageServer(cls.PAGES)
            cls.addClassCleanup(cls.server.stop)
        cls.display = Display(window_manager=cls.WINDOW_MANAGER)
        cls.addClassCleanup(cls.display.stop)

    @classmethod
    def for_class(cls, thing):
        """Stops thing (a server, anything with stop()) after the class's
        last test; returns it."""
        cls.addClassCleanup(thing.stop)
        return thing

    def start_browser(self, args=(), **kwargs):
        """A Browser (same arguments, without the display) stopped after the test."""
        b = Browser(self.display, args, **kwargs)
        self.addCleanup(b.stop)
        return b

    def temp_home(self, prefix="tavrel-home-"):
        """A new empty folder, removed after the test."""
        home = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, home, True)
        return home


class DripServer:
    """Serves /slow slowly: its length is announced, its bytes come in drops
    over some seconds, so the page keeps loading meanwhile. `started` is set
    once the page is asked for; with held=True nothing is answered until
    `release` is set."""

    def __init__(self, body, seconds=3.0, drops=30, held=False):
        started = self.started = threading.Event()
        release = self.release = threading.Event()
        if not held:
            release.set()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                started.set()
                release.wait(60)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                step = len(body) // drops + 1
                try:
                    for i in range(0, len(body), step):
                        self.wfile.write(body[i:i + step])
                        self.wfile.flush()
                        time.sleep(seconds / drops)
                except (BrokenPipeError, ConnectionResetError):
                    pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d/slow" % self.port

    def stop(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()
