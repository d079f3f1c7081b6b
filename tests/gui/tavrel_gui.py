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
import subprocess
import tempfile
import threading
import time

MAIN_SIZE = (847, 560)
SETTINGS_SIZE = (457, 330)


def binary_path():
    path = os.environ.get("TAVREL_BINARY", "")
    if not path or not os.access(path, os.X_OK):
        raise RuntimeError("TAVREL_BINARY does not name the built program: %r" % path)
    return path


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


class Display:
    """An Xvfb server of its own, on the first free display number."""

    def __init__(self, width=1280, height=1024, window_manager=False):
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
            wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.run(["xprop", "-root"]), 10)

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
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env(),
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout
        shot = Screenshot(self.width, self.height, raw)
        if path:
            subprocess.run(["import", "-window", "root", path], env=self.env(), timeout=30)
        return shot

    def stop(self):
        for p in (self.wm, self.proc):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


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

    def __init__(self, display, args=(), env=None, home=None):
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
        argv = [os.fsencode(binary_path())] + [a if isinstance(a, bytes) else os.fsencode(a) for a in args]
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
            raise AssertionError("no window of %dx%d appeared; program output:\n%s"
                                 % (size[0], size[1], self.output()[-3000:]))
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
