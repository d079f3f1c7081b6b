"""The settings window of the real program: the stored tab-strip position,
and the default-browser role as the desktop itself sees it (xdg-mime,
xdg-open and the desktop entry)."""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

import tavrel_gui
from tavrel_gui import SETTINGS_SIZE, BrowserTestCase, require_tools, wait_until

# Points in the main window's client area (one tab open).
SETTINGS_BUTTON = (826, 37)
# Points in the settings window's client area.
POSITION_BOX = (260, 215)
ROLE_BUTTON = (261, 145)

# A spot of the tab strip's header row when it lies above the page, and one
# when it lies below; to the right of the headers and clear of the settings
# window, which opens over the main window's left part.
HEADER_ROW_ABOVE = (700, 61)
HEADER_ROW_BELOW = (700, 545)
HEADER_ROW_COLOUR = (236, 236, 236)

STATUS_OURS = "(当前默认浏览器为：Kestrin浏览器)"
STATUS_OTHER = "(当前默认浏览器为：其他浏览器)"
ACTION_HAND_BACK = "设置为其他浏览器"
ACTION_REGISTER = "将Kestrin设置为默认浏览器"

# Properties as the runtime's trace (TAVREL_TRACE=1) names them.
PROP_CAPTION = "Caption"
PROP_SELECTED_ITEM = "SelectedItem"
# Controls of the settings window.
STATUS_LINE = 6
ROLE = 7
POSITION = 2

TRACE = {"TAVREL_TRACE": "1"}
# A trace line may carry a time stamp after the program's name.
STAMP = r"(?:[0-9.]+ )?"


def traced(browser, pattern):
    """Whether a trace line matches the pattern (the part after the stamp)."""
    return re.search(r"^tavrel: %s%s" % (STAMP, pattern), browser.output(), re.M) is not None


def count_traced(browser, pattern):
    return len(re.findall(r"^tavrel: %s%s" % (STAMP, pattern), browser.output(), re.M))
PAGE = {"/start": "<html><head><title>start</title></head><body>start</body></html>",
        "/opened": "<html><head><title>opened</title></head><body>opened</body></html>"}


def header_side(display, window):
    """"above", "below", or None while neither row shows the headers."""
    shot = display.screenshot()
    x0, y0, _, _ = window.geometry()
    above = shot.pixel(x0 + HEADER_ROW_ABOVE[0], y0 + HEADER_ROW_ABOVE[1]) == HEADER_ROW_COLOUR
    below = shot.pixel(x0 + HEADER_ROW_BELOW[0], y0 + HEADER_ROW_BELOW[1]) == HEADER_ROW_COLOUR
    if above != below:
        return "above" if above else "below"
    return None


def settings_window_id(browser):
    """The runtime's id of the newest settings window, from the trace."""
    ids = re.findall(r"^tavrel: %sevent Created form 3 handler 0 sender (\d+):0" % STAMP, browser.output(),
                     re.M)
    return int(ids[-1]) if ids else None


def last_write(browser, control, prop):
    """The last value the program wrote to a settings-window control."""
    window = settings_window_id(browser)
    if window is None:
        return None
    values = re.findall(r"^tavrel: %sset %d:%d prop %s = (.*)$" % (STAMP, window, control, prop),
                        browser.output(), re.M)
    return values[-1] if values else None


def desktop_env(browser, extra=None):
    env = {"HOME": browser.home, "XDG_CONFIG_HOME": browser.config, "XDG_DATA_HOME": browser.data,
           # Where no default is set, xdg-open must not fall back to any
           # other browser of this machine.
           "BROWSER": "/nonexistent"}
    if extra:
        env.update(extra)
    return env


def xdg_default(display, browser, mime_type):
    env = display.env(desktop_env(browser))
    env.pop("XDG_CURRENT_DESKTOP", None)
    out = subprocess.run(["xdg-mime", "query", "default", mime_type], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30)
    return out.stdout.decode().strip()


def parse_exec(value):
    """An Exec value of a desktop entry as the argument vector it runs:
    the key file's string escapes first, then the entry's quoting rules."""
    unescaped, i = "", 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            unescaped += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(
                value[i + 1], "\\" + value[i + 1])
            i += 2
            continue
        unescaped += c
        i += 1
    args, cur, quoted, in_arg, i = [], "", False, False, 0
    while i < len(unescaped):
        c = unescaped[i]
        if quoted:
            if c == "\\" and i + 1 < len(unescaped) and unescaped[i + 1] in '"`$\\':
                cur += unescaped[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                cur += c
        elif c == " ":
            if in_arg:
                args.append(cur)
            cur, in_arg = "", False
        elif c == '"':
            quoted = in_arg = True
        else:
            cur += c
            in_arg = True
        i += 1
    if quoted:
        raise ValueError("unbalanced quotes in %r" % value)
    if in_arg:
        args.append(cur)
    # Field codes stay as they are; a doubled percent is one literal percent.
    return [a if re.fullmatch(r"%[a-zA-Z]", a) else a.replace("%%", "%") for a in args]


def entry_exec(browser):
    path = os.path.join(browser.data, "applications", "tavrel.desktop")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^Exec=(.*)$", text, re.M)
    return m.group(1) if m else None


def processes_running(path, home):
    """Ids of the processes whose executable is the file at path, started
    with the given home (other tests may run the same program meanwhile)."""
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % name) != path:
                    continue
                with open("/proc/%s/environ" % name, "rb") as f:
                    if b"HOME=" + os.fsencode(home) in f.read().split(b"\0"):
                        pids.append(int(name))
            except OSError:
                pass
    return pids


@contextlib.contextmanager
def program_at(path):
    """Browsers started inside run the executable at path."""
    saved = os.environ.get("TAVREL_BINARY")
    os.environ["TAVREL_BINARY"] = path
    try:
        yield
    finally:
        if saved is None:
            os.environ.pop("TAVREL_BINARY", None)
        else:
            os.environ["TAVREL_BINARY"] = saved


class SettingsTestBase(BrowserTestCase):
    PAGES = PAGE

    def new_home(self):
        return self.temp_home("tavrel-settings-")

    def start(self, home, env=None):
        b = self.start_browser([self.server.url("/start")], env=dict(TRACE, **(env or {})), home=home)
        return b, b.main_window(timeout=40)

    def open_settings(self, browser, window):
        browser.click_in(window, *SETTINGS_BUTTON)
        return browser.window_of_size(SETTINGS_SIZE)

    def choose_position(self, browser, dialog, item):
        """Picks an item of the position box by its index from the list."""
        current = int(last_write(browser, POSITION, PROP_SELECTED_ITEM) or 0)
        browser.click_in(dialog, *POSITION_BOX)
        # The keys must reach the open list, not the closed box.
        self.assertTrue(wait_until(lambda: any(w.prop("_NET_WM_WINDOW_TYPE") == "_NET_WM_WINDOW_TYPE_COMBO"
                                               for w in browser.windows()), 10), "the list opens")
        keys = ["Up"] * (current - item) + ["Down"] * (item - current)
        self.display.key(*(keys + ["Return"]))

    def assert_headers(self, window, side, timeout=10):
        got = wait_until(lambda: header_side(self.display, window) == side, timeout, 0.2)
        self.assertTrue(got, "headers %s expected, seen %s" % (side, header_side(self.display, window)))


class TabPositionTest(SettingsTestBase):
    def test_first_run_below_then_above_at_once_and_at_the_next_start(self):
        home = self.new_home()
        b, win = self.start(home)
        self.assert_headers(win, "below")

        dialog = self.open_settings(b, win)
        self.assertEqual(wait_until(lambda: last_write(b, POSITION, PROP_SELECTED_ITEM)), "1")
        self.choose_position(b, dialog, 0)
        self.assert_headers(win, "above")
        self.assertTrue(dialog.info()["viewable"], "the dialog stays open")

        b.stop()
        b2, win2 = self.start(home)
        self.assert_headers(win2, "above")
        dialog2 = self.open_settings(b2, win2)
        self.assertEqual(wait_until(lambda: last_write(b2, POSITION, PROP_SELECTED_ITEM)), "0")
        self.assertTrue(dialog2)

    def test_second_click_on_the_settings_button_opens_no_second_window(self):
        b, win = self.start(self.new_home())
        self.open_settings(b, win)
        b.click_in(win, *SETTINGS_BUTTON)
        time.sleep(1.0)
        dialogs = [w for w in b.windows() if (w.info()["width"], w.info()["height"]) == SETTINGS_SIZE]
        self.assertEqual(len(dialogs), 1)
        self.assertEqual(count_traced(b, r"event Created form 3 handler 0 "), 1)

    def test_damaged_settings_files_read_as_the_default(self):
        header = "TAVREL-SETTINGS 1\n"
        # The stored key as the file writes it, its backslashes escaped.
        key = "HKCU\\\\kst\\\\wz\\\\"
        cases = {
            "garbage": ("text", "this is not a settings file\n[kst]\nwz=0\n", "below"),
            "binary": ("bytes", bytes(range(256)) * 64 + b"\0\0" + key.encode() + b"=0\n", "below"),
            "huge": ("bytes", header.encode() + (b"x" * 100 + b"\n") * 30000
                     + key.encode() + b"=0\n", "below"),
            "not a number": ("text", header + key + "=abc\n", "above"),
        }
        for name, (kind, contents, side) in cases.items():
            with self.subTest(name):
                home = self.new_home()
                os.makedirs(os.path.join(home, "config", "tavrel"))
                path = os.path.join(home, "config", "tavrel", "settings")
                with open(path, "wb") as f:
                    f.write(contents if kind == "bytes" else contents.encode())
                b, win = self.start(home)
                self.assert_headers(win, side)
                self.assertTrue(b.running())
                b.stop()

    def test_unwritable_settings_keep_the_window_on_the_stored_value(self):
        home = self.new_home()
        # A directory where the file should be: every write fails, also for root.
        os.makedirs(os.path.join(home, "config", "tavrel", "settings"))
        b, win = self.start(home)
        self.assert_headers(win, "below")
        dialog = self.open_settings(b, win)
        self.choose_position(b, dialog, 0)
        # The choice went through the save (the strip was laid out again) ...
        self.assertTrue(wait_until(lambda: traced(b, r"event ListItemSelected form 3 "), 5),
                        "the position was chosen")
        time.sleep(1.0)
        # ... but the window follows what is stored, and the program lives.
        self.assert_headers(win, "below", timeout=2)
        self.assertTrue(b.running())


class DialogLooksTest(SettingsTestBase):
    def test_a_larger_desktop_font_grows_the_role_button_around_its_caption(self):
        # 1.5: the button grows within the dialog; 2: the dialog grows wider too.
        for scale in ("1.5", "2"):
            with self.subTest(scale=scale):
                self.check_role_button(scale)

    def check_role_button(self, scale):
        b, win = self.start(self.new_home(), env={"GDK_DPI_SCALE": scale})
        b.click_in(win, *SETTINGS_BUTTON)
        dialog = wait_until(lambda: next((w for w in b.windows() if w.title() == "浏览器配置"), None), 20)
        self.assertTrue(dialog, "the settings window did not open")
        screen = tavrel_gui.ScreenReader(self.display)
        self.addCleanup(screen.close)
        x0, y = ROLE_BUTTON

        def button_span(shot):
            """The button's face along its middle row: the run of pixels
            that are not the page's white around the given point."""
            if shot.pixel(x0, y) == (255, 255, 255):
                return None
            left = right = x0
            while left > 0 and shot.pixel(left - 1, y) != (255, 255, 255):
                left -= 1
            while right < shot.width - 1 and shot.pixel(right + 1, y) != (255, 255, 255):
                right += 1
            return left, right
        shot = wait_until(lambda: (lambda s: s if button_span(s) else None)(screen.grab_window(dialog)), 10, 0.2)
        self.assertTrue(shot, "no button at %r" % (ROLE_BUTTON,))
        time.sleep(0.5)  # the caption is drawn with the button
        shot = screen.grab_window(dialog)
        left, right = button_span(shot)
        # The button keeps its place: the heading on its left stays clear.
        self.assertGreaterEqual(left, 158)
        ink = [x for x in range(left - 40, shot.width - 8) for dy in range(-4, 5)
               if sum(shot.pixel(x, y + dy)) < 300]
        self.assertTrue(ink, "the caption is not drawn")
        # All of the caption lies on the button's face, clear of its edges.
        self.assertGreaterEqual(min(ink), left + 2, (left, right, min(ink)))
        self.assertLessEqual(max(ink), right - 2, (left, right, max(ink)))
        b.stop()


class DefaultBrowserTest(SettingsTestBase):
    @classmethod
    def setUpClass(cls):
        require_tools("xdg-mime", "xdg-open")
        super().setUpClass()

    def role_texts(self, b):
        return last_write(b, STATUS_LINE, PROP_CAPTION), last_write(b, ROLE, PROP_CAPTION)

    def wait_role(self, b, ours):
        want = (STATUS_OURS, ACTION_HAND_BACK) if ours else (STATUS_OTHER, ACTION_REGISTER)
        wait_until(lambda: self.role_texts(b) == want, 10)
        self.assertEqual(self.role_texts(b), want)

    def xdg_open(self, b, url, extra=None):
        env = self.display.env(desktop_env(b, extra))
        if not (extra and "XDG_CURRENT_DESKTOP" in extra):
            env.pop("XDG_CURRENT_DESKTOP", None)
        # Some launchers wait for the program they start: run it aside.
        opener = subprocess.Popen(["xdg-open", url], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(stop_quietly, opener)

    def wait_launched(self, program, b, path):
        """The id of the program started by the desktop for the page at path."""
        pid = wait_until(lambda: [p for p in processes_running(program, b.home) if p != b.proc.pid],
                         30)
        self.assertTrue(pid, "the desktop started no %s" % program)
        for p in pid:
            self.addCleanup(lambda p=p: kill_quietly(p, program, b.home))
        self.assertTrue(wait_until(lambda: path in self.server.requests, 30),
                        "the started program did not load %s" % path)
        return pid[0]

    def test_register_and_hand_back_as_the_desktop_sees_it(self):
        program = os.path.realpath(tavrel_gui.binary_path())
        home = self.new_home()
        # The user's browser until now, which the hand-back must bring back.
        apps = os.path.join(home, "data", "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "other-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                    "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n")
        os.makedirs(os.path.join(home, "config"))
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as f:
            f.write("[Added Associations]\ntext/plain=other-browser.desktop;\n\n"
                    "[Default Applications]\nx-scheme-handler/https=other-browser.desktop;\n"
                    "image/png=viewer.desktop;\n")

        b, win = self.start(home)
        dialog = self.open_settings(b, win)
        self.wait_role(b, ours=False)

        b.click_in(dialog, *ROLE_BUTTON)
        self.wait_role(b, ours=True)
        for mime_type in ("x-scheme-handler/http", "x-scheme-handler/https", "text/html"):
            self.assertEqual(xdg_default(self.display, b, mime_type), "tavrel.desktop", mime_type)
        self.assertEqual(parse_exec(entry_exec(b)), [program, "%u"])

        self.server.requests.clear()
        self.xdg_open(b, self.server.url("/opened"))
        pid = self.wait_launched(program, b, "/opened")
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            self.assertEqual(f.read().split(b"\0")[1], self.server.url("/opened").encode())
        # Its window opens over ours: gone again before the next click.
        kill_quietly(pid, program, b.home)
        wait_until(lambda: not processes_running(program, b.home)[1:], 10)
        time.sleep(0.5)

        b.click_in(dialog, *ROLE_BUTTON)
        self.wait_role(b, ours=False)
        self.assertEqual(xdg_default(self.display, b, "x-scheme-handler/https"), "other-browser.desktop")
        with open(os.path.join(home, "config", "mimeapps.list")) as f:
            kept = f.read()
        self.assertNotIn("tavrel.desktop", kept)
        for line in ("text/plain=other-browser.desktop;", "image/png=viewer.desktop;"):
            self.assertIn(line, kept)
        self.assertTrue(os.path.exists(os.path.join(b.data, "applications", "tavrel.desktop")),
                        "the entry stays; only the defaults go back")

        b.click_in(dialog, *ROLE_BUTTON)
        self.wait_role(b, ours=True)

    def test_awkward_directory_names_cannot_change_what_runs(self):
        require_tools("gio")  # the launcher xdg-open hands over to on that desktop
        place = self.temp_home("tavrel-copy-")
        odd = os.path.join(place, "my apps \"quoted\" 'single' $HOME `id` \\back ;& (x)")
        os.makedirs(odd)
        copy = os.path.join(odd, "tavrel")
        shutil.copy2(os.path.realpath(tavrel_gui.binary_path()), copy)

        home = self.new_home()
        with program_at(copy):
            b, win = self.start(home)
        dialog = self.open_settings(b, win)
        b.click_in(dialog, *ROLE_BUTTON)
        self.wait_role(b, ours=True)
        self.assertEqual(parse_exec(entry_exec(b)), [copy, "%u"])

        # A launcher that follows the entry's quoting (GLib's, which
        # xdg-open hands over to on such a desktop) starts exactly the copy.
        self.server.requests.clear()
        url = self.server.url("/opened") + "?q=$HOME&x=`id`"
        self.xdg_open(b, url, {"XDG_CURRENT_DESKTOP": "GNOME"})
        pid = self.wait_launched(copy, b, "/opened?q=$HOME&x=`id`")
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            self.assertEqual(f.read().split(b"\0")[1:2], [url.encode()])
        b.stop()

        # The program in its usual place is not the one registered.
        b2, win2 = self.start(home)
        self.open_settings(b2, win2)
        self.wait_role(b2, ours=False)


def stop_quietly(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def kill_quietly(pid, path, home):
    """Kills the process if it still is the program at path with that home:
    a process id that ended is soon given to another process of the machine."""
    if pid not in processes_running(path, home):
        return
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    unittest.main()
