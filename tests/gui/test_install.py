"""The program as it is installed: --help and --version without a display,
the icon on its windows, the desktop entry's window class, and the
default-browser role of a program installed under a prefix with its own
desktop entry."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import tavrel_gui
import test_settings as ts
from tavrel_gui import SETTINGS_SIZE, Browser, Display, require_tools, wait_until


def build_dir():
    # The program is built at the top of its build directory.
    return os.path.dirname(os.path.realpath(tavrel_gui.binary_path()))


def entry_value(path, key):
    with open(path, encoding="utf-8") as f:
        m = re.search(r"^%s=(.*)$" % re.escape(key), f.read(), re.M)
    return m.group(1) if m else None


def window_icons(window):
    """The sizes of the pictures in the window's _NET_WM_ICON, each with the
    colour of its middle pixel as (a, r, g, b); empty when it has none."""
    out = window.display.run(["xprop", "-id", str(window.id), "-f", "_NET_WM_ICON", "32c", "=$0+",
                              "_NET_WM_ICON"])
    if "=" not in out:
        return {}
    values = [int(v) for v in re.findall(r"\d+", out.split("=", 1)[1])]
    icons, at = {}, 0
    while at + 2 <= len(values):
        w, h = values[at], values[at + 1]
        pixels = values[at + 2:at + 2 + w * h]
        if w <= 0 or h <= 0 or len(pixels) != w * h:
            break
        argb = pixels[(h // 2) * w + w // 2]
        icons[(w, h)] = ((argb >> 24) & 255, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
        at += 2 + w * h
    return icons


class CommandLineInfoTest(unittest.TestCase):
    """--help and --version answer with no display and touch no file; any
    other first argument, however close, stays an address."""

    def run_alone(self, *args):
        home = tempfile.mkdtemp(prefix="tavrel-info-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"))
        p = subprocess.run([tavrel_gui.binary_path()] + list(args), env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=30)
        return p, os.listdir(home)

    def test_help_and_version_answer_without_a_display(self):
        version = re.compile(r"tavrel \d+\.\d+(\.\d+)*\n")
        cases = [
            (["--help"], lambda out: out.startswith("用法：tavrel [--private] [--new-window] [网址]\n") and "--version" in out
             and "--private" in out
             and "XDG_CONFIG_HOME" in out and "last-crash.txt" in out and "TAVREL_TRACE" in out),
            (["--version"], version.fullmatch),
            # Only the first argument is looked at; what follows is ignored.
            (["--version", "http://127.0.0.1/"], version.fullmatch),
        ]
        for args, good in cases:
            with self.subTest(args=args):
                p, left = self.run_alone(*args)
                out = p.stdout.decode("utf-8")
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(good(out), out)
                self.assertEqual(p.stderr, b"")
                self.assertEqual(left, [], "nothing is written under the home")

    def test_a_closed_output_is_a_failure(self):
        with open("/dev/full", "w") as full:
            p = subprocess.run([tavrel_gui.binary_path(), "--version"], stdout=full,
                               stderr=subprocess.DEVNULL, timeout=30)
        self.assertEqual(p.returncode, 1)

    def test_an_unknown_option_is_a_usage_error_without_a_display(self):
        # Without a display the program could only fail to start: an exit
        # with 2 and the usage shows nothing was taken for an address.
        for arg in ("-h", "--HELP", "--help=all", "--version ", "-v", "--bogus-flag", "-"):
            with self.subTest(arg=arg):
                p, left = self.run_alone(arg)
                err = p.stderr.decode("utf-8")
                self.assertEqual(p.returncode, 2, err)
                self.assertIn("“%s”" % arg, err)
                self.assertIn("用法：tavrel [--private] [--new-window] [网址]\n", err)
                self.assertEqual(p.stdout, b"")
                self.assertEqual(left, [], "nothing is written under the home")


class UnknownOptionTest(tavrel_gui.BrowserTestCase):
    """On a display, with the search pointed at our own server: a mistyped
    option opens no window and asks nothing of any server; after "--" the
    same text is the first tab's address."""
    PAGES = {"/": "<html><head><title>home</title></head><body>home</body></html>"}

    def home_searching_here(self):
        home = self.temp_home()
        os.makedirs(os.path.join(home, "config", "tavrel"))
        with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\search\\\\=%s\nHKCU\\\\kst\\\\homepage\\\\=%s\n"
                    % (self.server.url("/search?q\\=%s"), self.server.url("/")))
        return home

    def test_bogus_flag_exits_with_2_and_no_window_and_no_request(self):
        self.server.requests.clear()  # the class's server also served the other test
        b = self.start_browser(["--bogus-flag"], home=self.home_searching_here(), env={"TAVREL_TRACE": "1"})
        self.assertEqual(b.wait_exit(15), 2, b.output()[-2000:])
        self.assertIn("“--bogus-flag”", b.output())
        self.assertEqual(b.windows(only_visible=False), [])
        self.assertEqual(self.server.requests, [])

    def test_after_the_separator_it_is_the_address(self):
        b = self.start_browser(["--", "--bogus-flag"], home=self.home_searching_here(), env={"TAVREL_TRACE": "1"})
        b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: any(r.startswith("/search?q=--bogus-flag") for r in self.server.requests),
                                   30), self.server.requests)


class WindowIconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def assert_icon(self, window, what):
        icons = wait_until(lambda: window_icons(window), 10)
        self.assertTrue(icons, "%s has no _NET_WM_ICON" % what)
        for size in (16, 32, 48):
            self.assertIn((size, size), icons, "%s: no %d-pixel icon in %r" % (what, size, sorted(icons)))
        # The middle of the globe: opaque and blue.
        a, r, g, b = icons[(48, 48)]
        self.assertEqual(a, 255, what)
        self.assertTrue(b > 150 and b > r + 40, "%s: the icon's middle is %r" % (what, (r, g, b)))

    def test_main_window_and_settings_carry_the_icon_and_the_entry_names_the_class(self):
        b = Browser(self.display, ["about:blank"])
        self.addCleanup(b.stop)
        win = b.main_window(timeout=40)
        self.assert_icon(win, "the main window")

        # The desktop entry's StartupWMClass is the main window's class.
        entry = os.path.join(build_dir(), "packaging", "tavrel.desktop")
        self.assertTrue(os.path.exists(entry), entry)
        wanted = entry_value(entry, "StartupWMClass")
        got = wait_until(lambda: win.wm_class() if len(win.wm_class()) == 2 and
                         win.wm_class()[1] == wanted else None, 10)
        self.assertEqual(got and got[1], wanted, "WM_CLASS %r" % win.wm_class())

        b.click_in(win, *ts.SETTINGS_BUTTON)
        dialog = b.window_of_size(SETTINGS_SIZE)
        self.assert_icon(dialog, "the settings window")


def png_rgb(path):
    """The picture's width, height and rows of (r, g, b)."""
    size = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE,
                          timeout=30, check=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                         timeout=30, check=True).stdout
    return w, h, [[tuple(raw[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]


class ScaledDesktopTest(unittest.TestCase):
    """With GDK_SCALE=2 the window draws the pictures rendered at twice the
    pixels, not the usual ones blown up."""

    def test_title_bar_button_is_the_sharp_render_pixel_for_pixel(self):
        require_tools("import", "convert", "identify")
        sharp = os.path.join(build_dir(), "src", "platform", "gtk", "pictures", "minimise-rest@2x.png")
        self.assertTrue(os.path.exists(sharp), sharp)
        pw, ph, picture = png_rgb(sharp)
        display = Display(width=1800, height=1200)
        self.addCleanup(display.stop)
        b = Browser(display, ["about:blank"], env={"GDK_SCALE": "2"})
        self.addCleanup(b.stop)
        win = b.window_of_size((847 * 2, 560 * 2), timeout=40)
        x0, y0, w, _ = win.geometry()

        def found():
            shot = display.screenshot()
            # The title bar's buttons sit at its right end, in its first rows.
            for y in range(y0, y0 + 12):
                for x in range(x0 + w - 300, x0 + w - pw):
                    if all(shot.pixel(x + i, y + j) == picture[j][i]
                           for j in range(ph) for i in range(pw)):
                        return (x - x0, y - y0)
            return None
        self.assertTrue(wait_until(found, 15, 0.5), "the sharp minimise button is not on the screen")


class InstalledRegistrationTest(ts.SettingsTestBase):
    """A program installed under a prefix (bin/tavrel beside
    share/applications/tavrel.desktop, the prefix's share among the desktop's
    data directories) registers through the installed entry."""

    @classmethod
    def setUpClass(cls):
        require_tools("xdg-mime", "xdg-open", "cmake")
        super().setUpClass()
        cls.prefix = tempfile.mkdtemp(prefix="tavrel-prefix-")
        subprocess.run(["cmake", "--install", build_dir(), "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        cls.installed = os.path.join(cls.prefix, "bin", "tavrel")
        share = os.path.join(cls.prefix, "share")
        cls.env = {"XDG_DATA_DIRS": share + ":/usr/share",
                   "PATH": os.path.join(cls.prefix, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin")}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)
        super().tearDownClass()

    role_texts = ts.DefaultBrowserTest.role_texts
    wait_role = ts.DefaultBrowserTest.wait_role
    wait_launched = ts.DefaultBrowserTest.wait_launched

    def register(self, home, program):
        with ts.program_at(program):
            b, win = self.start(home, self.env)
        dialog = self.open_settings(b, win)
        b.click_in(dialog, *ts.ROLE_BUTTON)
        self.wait_role(b, ours=True)
        return b, dialog

    def test_the_installed_entry_is_used_and_an_old_own_entry_goes(self):
        home = self.new_home()
        user_entry = os.path.join(home, "data", "applications", "tavrel.desktop")

        # From the build tree: today's entry among the user's.
        b, _ = self.register(home, os.path.realpath(tavrel_gui.binary_path()))
        self.assertTrue(os.path.exists(user_entry))
        self.assertNotIn("is not beside the program", b.output())
        b.stop()

        # Installed: that entry would hide the installed one, so it goes,
        # and no other is written; the dialog and the desktop agree.
        b, dialog = self.register(home, self.installed)
        self.assertFalse(os.path.exists(user_entry), "the user's own entry is gone")
        # It finds the web processes' extension in the installed layout.
        self.assertNotIn("is not beside the program", b.output())
        desk = dict(ts.desktop_env(b), **self.env)
        env = self.display.env(desk)
        env.pop("XDG_CURRENT_DESKTOP", None)
        for mime_type in ("text/html", "x-scheme-handler/http", "x-scheme-handler/https"):
            out = subprocess.run(["xdg-mime", "query", "default", mime_type], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
            self.assertEqual(out.stdout.decode().strip(), "tavrel.desktop", mime_type)

        # The desktop opens a link with the installed program.
        self.server.requests.clear()
        opener = subprocess.Popen(["xdg-open", self.server.url("/opened")], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(ts.stop_quietly, opener)
        pid = self.wait_launched(self.installed, b, "/opened")
        ts.kill_quietly(pid, self.installed, b.home)
        b.stop()

        # The next start reads the same state back.
        with ts.program_at(self.installed):
            b2, win2 = self.start(home, self.env)
        self.open_settings(b2, win2)
        self.wait_role(b2, ours=True)
        self.assertFalse(os.path.exists(user_entry))


if __name__ == "__main__":
    unittest.main()
