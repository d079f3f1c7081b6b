"""The real program on the desktop's accessibility bus (a private session
bus with its own AT-SPI bus): what a screen reader finds in the window and
can do with it, the window reached with the keyboard alone, and the engine's
and toolkit's texts in Chinese under an English or C locale."""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from tavrel_gui import (SETTINGS_SIZE, Browser, BrowserTestCase, RoutedServer, colour_bounds, require_tools,
                        wait_until)

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_probe.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one that has the AT-SPI bindings
PAGE_BODY = (600, 400)
SETTINGS_BUTTON = (826, 37)

# Every picture button a user can click, by the name a screen reader says.
TOOLBAR = {"后退", "前进", "主页", "刷新", "收藏夹", "转到", "配置"}
TITLE_BAR = {"最小化", "最大化", "退出程序", "关闭当前标签"}
STRIP = {"新建标签页", "关闭标签"}


def page(title, body=""):
    return "<html><head><meta charset='utf-8'><title>%s</title></head><body>%s</body></html>" % (title, body)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class AccessBus:
    """dbus-run-session with a runtime folder of its own: the AT-SPI bus
    starts on demand there and announces itself on the test's display."""

    def __init__(self, display):
        require_tools("dbus-run-session", SYSTEM_PYTHON)
        self.display = display
        self.runtime = tempfile.mkdtemp(prefix="tavrel-a11y-")
        os.chmod(self.runtime, 0o700)
        self.proc = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c", 'echo "$DBUS_SESSION_BUS_ADDRESS"; exec sleep 100000'],
            env=display.env({"XDG_RUNTIME_DIR": self.runtime}), stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.address = self.proc.stdout.readline().decode().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("no session bus")
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address, "XDG_RUNTIME_DIR": self.runtime,
                    "NO_AT_BRIDGE": "0"}

    def probe(self, *args):
        p = subprocess.run([SYSTEM_PYTHON, PROBE] + [str(a) for a in args], env=self.display.env(self.env),
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        return json.loads(p.stdout.decode() or "null")

    def stop(self):
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.proc.wait(10)
        shutil.rmtree(self.runtime, True)


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def showing(node):
    return "showing" in node["states"]


def in_page(root):
    """The nodes of the engine's pages, which are not ours to check."""
    inside = set()
    for n in walk(root):
        if n["role"] == "document web":
            inside.update(id(x) for x in walk(n))
    return inside


class AccessibilityTest(BrowserTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bus = cls.for_class(AccessBus(cls.display))
        cls.server = cls.for_class(RoutedServer({
            "/": lambda r: (200, {}, page("Home")),
            "/a": lambda r: (200, {}, page("A", "<p>a</p>")),
            "/b": lambda r: (200, {}, page("B", "<p>b</p>")),
        }))
        cls.home = tempfile.mkdtemp(prefix="tavrel-a11y-home-")
        cls.addClassCleanup(shutil.rmtree, cls.home, True)
        settings = os.path.join(cls.home, "config", "tavrel")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % cls.server.port)

    # --- acting and looking ---------------------------------------------------------
    def start(self, env=None):
        """The program on /a, then /b typed into the address box: Back goes somewhere."""
        b = Browser(self.display, [self.server.url("/a")], env=dict(self.bus.env, **(env or {})), home=self.home)
        self.addCleanup(b.stop)
        w = b.main_window(timeout=40)
        self.wait_title(w, "A")
        self.key("ctrl+l")
        self.display.type_text(self.server.url("/b"))
        self.key("Return")
        self.wait_title(w, "B")
        return b, w

    def key(self, *keys):
        self.display.key(*keys)

    def wait_title(self, w, title, timeout=15):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def tree(self, b):
        tree = wait_until(lambda: self.bus.probe("dump", b.proc.pid), 20, 0.5)
        self.assertIsNotNone(tree, "the program is on the accessibility bus")
        return tree

    def main_frame(self, b, w):
        frames = [n for n in self.tree(b)["children"] if n["role"] == "frame" and
                  any(x["role"] == "page tab list" for x in walk(n))]
        self.assertEqual(len(frames), 1, "one main window")
        return frames[0]

    def ours(self, frame):
        page_nodes = in_page(frame)
        return [n for n in walk(frame) if id(n) not in page_nodes]

    def strip(self, frame):
        lists = [n for n in self.ours(frame) if n["role"] == "page tab list"]
        self.assertEqual(len(lists), 1)
        return lists[0]

    def focused(self, b, w):
        hits = [n for n in self.ours(self.main_frame(b, w)) if "focused" in n["states"]]
        return [(n["role"], n["name"]) for n in hits]

    # --- the tests --------------------------------------------------------------------
    def test_every_control_has_a_name_a_role_and_an_action(self):
        b, w = self.start()
        frame = self.main_frame(b, w)
        nodes = self.ours(frame)
        buttons = {n["name"]: n for n in nodes if n["role"] == "push button" and showing(n)}
        # One tab, nothing ahead: Forward shows disabled, closing the tab on show is not offered.
        for name in sorted((TOOLBAR | TITLE_BAR | STRIP) - {"关闭当前标签"}):
            with self.subTest(button=name):
                self.assertIn(name, buttons)
                self.assertIn("click", buttons[name]["actions"])
                self.assertEqual("sensitive" in buttons[name]["states"], name != "前进")
        self.assertEqual(buttons["后退"]["description"], "Alt+←", "the key beside the name")
        self.assertEqual([n["role"] for n in nodes if n["role"] == "drawing area"], [],
                         "no control is an unnamed drawing area")
        self.assertEqual([n for n in nodes if n["role"] == "push button" and not n["name"]], [])
        boxes = [n for n in nodes if n["role"] == "text" and n["name"] == "地址栏"]
        self.assertEqual(len(boxes), 1, "the address box is named")
        self.assertIn(self.server.url("/b"), boxes[0].get("text", ""))
        live = [n for n in nodes if n["attributes"].get("live") == "polite"]
        self.assertEqual([n["role"] for n in live], ["status bar"], "the progress label is a live region")
        self.assertEqual(live[0].get("text"), "完毕", "the end of the load was said")

        # The click action does what a click does.
        self.assertEqual(self.bus.probe("act", b.proc.pid, "push button", "后退", "click"), {"done": True})
        self.wait_title(w, "A")

        # Three tabs, the second on show: three page tabs, the second selected.
        self.key("ctrl+t")
        self.wait_title(w, "Home")
        self.key("ctrl+t")
        self.assertTrue(wait_until(lambda: len(self.strip(self.main_frame(b, w))["children"]) == 3, 15))
        self.key("ctrl+2")
        self.wait_title(w, "Home")
        strip = wait_until(lambda: (lambda s: s if s["selected"] == [1] else None)(self.strip(self.main_frame(b, w))), 15)
        self.assertIsNotNone(strip, "the tab on show is the selected page tab")
        self.assertEqual([t["name"] for t in strip["children"]], ["A", "Home", "Home"])
        self.assertTrue(all(t["role"] == "page tab" and "close" in t["actions"] for t in strip["children"]))
        self.assertEqual(["selected" in t["states"] for t in strip["children"]], [False, True, False])
        close = [n for n in self.ours(self.main_frame(b, w)) if n["name"] == "关闭当前标签" and showing(n)]
        self.assertEqual([n["role"] for n in close], ["push button"])
        # A new tab has nowhere to go back to: its Back says so.
        back = [n for n in self.ours(self.main_frame(b, w)) if n["name"] == "后退" and showing(n)]
        self.assertEqual(len(back), 1)
        self.assertNotIn("sensitive", back[0]["states"])
        # A page tab's own action closes it.
        self.assertEqual(self.bus.probe("act", b.proc.pid, "page tab", "A", "close"), {"done": True})
        self.assertTrue(wait_until(lambda: len(self.strip(self.main_frame(b, w))["children"]) == 2, 15))
        self.assertTrue(b.running(), b.output()[-2000:])

    def test_the_keyboard_alone_reaches_back_and_the_third_tab(self):
        b, w = self.start()
        self.key("ctrl+t")
        self.wait_title(w, "Home")
        self.key("ctrl+t")
        self.assertTrue(wait_until(lambda: len(self.strip(self.main_frame(b, w))["children"]) == 3, 15))
        self.key("ctrl+1")
        self.wait_title(w, "B")
        b.click_in(w, *PAGE_BODY)
        self.key("F6")
        self.assertTrue(wait_until(lambda: self.focused(b, w) == [("push button", "后退")], 10), self.focused(b, w))
        self.key("Right")
        self.assertTrue(wait_until(lambda: self.focused(b, w) == [("push button", "主页")], 10), self.focused(b, w))
        self.key("Left", "Return")
        self.wait_title(w, "A")
        # Back is used up: the focus goes on to Forward, which takes over.
        self.assertTrue(wait_until(lambda: self.focused(b, w) == [("push button", "前进")], 10), self.focused(b, w))
        # Toolbar, address box, tabs: → twice shows the third tab.
        self.key("F6")
        self.assertTrue(wait_until(lambda: ("text", "地址栏") in self.focused(b, w), 10), self.focused(b, w))
        self.key("F6")
        self.assertTrue(wait_until(lambda: ("page tab list", "标签页") in self.focused(b, w), 10), self.focused(b, w))
        self.key("Right", "Right")
        self.wait_title(w, "Home")
        self.assertTrue(wait_until(lambda: self.strip(self.main_frame(b, w))["selected"] == [2], 10))
        # On into the page: F6 from the page is the toolbar again.
        self.key("Tab")
        self.assertTrue(wait_until(lambda: self.focused(b, w) == [], 10), self.focused(b, w))
        self.assertTrue(b.running(), b.output()[-2000:])

    def test_the_settings_rows_for_sites_are_named_and_reached_from_the_keyboard(self):
        with open(os.path.join(self.home, "config", "tavrel", "permissions"), "w") as f:
            f.write("tavrel-permissions 1\nsite =https://maps.invalid =geolocation allow 0\n"
                    "site =https://chat.invalid =camera deny 0\nend 2\n")
        self.addCleanup(os.remove, os.path.join(self.home, "config", "tavrel", "permissions"))
        b, w = self.start({"TAVREL_TRACE": "1"})
        b.click_in(w, *SETTINGS_BUTTON)
        window = b.window_of_size(SETTINGS_SIZE)
        self.display.run(["xdotool", "windowfocus", "--sync", str(window.id)])

        def dialog():
            frames = [n for n in (self.tree(b)["children"]) if n["role"] == "frame" and n["name"] == "浏览器配置"]
            return frames[0] if frames else None
        self.assertIsNotNone(wait_until(dialog, 15), "no settings window on the bus")
        boxes = {91: "内容拦截", 93: "开发者工具", 98: "此项网站权限"}
        buttons = {"上一项网站权限", "下一项网站权限", "删除此项网站权限"}
        names = {(n["role"], n["name"]) for n in walk(dialog())}
        self.assertLessEqual({("combo box", name) for name in boxes.values()} |
                             {("push button", name) for name in buttons}, names)

        # Tab goes round the window. A box's focus is not on the bus, so one
        # that has it is told by ↓ and ↑, which choose in it (and back).
        def focused():
            return [(n["role"], n["name"]) for n in walk(dialog()) if "focused" in n["states"]]
        reached = set()
        for _ in range(40):
            self.key("Tab")
            time.sleep(0.1)
            now = focused()
            if now:
                reached.update(name for role, name in now if role == "push button")
            else:
                self.key("Down", "Up")
            chosen = {int(h) for h in re.findall(r"ListItemSelected form 3 handler (\d+)", b.output())}
            if buttons - {"上一项网站权限"} <= reached and set(boxes) <= chosen:
                break
        self.assertLessEqual(buttons - {"上一项网站权限"}, reached, "Tab does not reach the buttons")
        self.assertLessEqual(set(boxes), chosen, "Tab does not reach the boxes")
        self.assertTrue(b.running(), b.output()[-2000:])


class ChineseWindowsTest(BrowserTestCase):
    """The engine's and the toolkit's own texts come from their Chinese
    catalogues whatever the locale says; the pages are still asked in the
    user's languages."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bus = cls.for_class(AccessBus(cls.display))
        cls.languages = []

        def file_page(r):
            cls.languages.append(r.headers.get("Accept-Language", ""))
            return 200, {}, page("F", "<input type=file>")

        def guarded(r):
            if r.headers.get("Authorization") == "Basic dXNlcjpzZWNyZXQ=":  # user:secret
                return 200, {}, page("OK")
            return 401, {"WWW-Authenticate": 'Basic realm="test"'}, page("refused")

        cls.server = cls.for_class(RoutedServer({
            "/file": file_page,
            "/guarded": guarded,
            "/confirm": lambda r: (200, {}, page("C", "<script>setTimeout(function () {"
                                                      " document.title = confirm('ok?') ? 'yes' : 'no' }, 100)</script>")),
        }))

    def start(self, path, locale):
        env = dict(self.bus.env, **locale)
        b = Browser(self.display, [self.server.url(path)], env=env)
        self.addCleanup(b.stop)
        return b, b.main_window(timeout=40)

    def names(self, b, shallow=False):
        def look():
            tree = self.bus.probe("dump", b.proc.pid, *(["shallow"] if shallow else []))
            return tree and [(n["role"], n["name"], n.get("text", "")) for n in walk(tree)]
        return wait_until(look, 20, 0.5) or []

    def wait_for(self, b, wanted, shallow=False):
        self.assertTrue(wait_until(lambda: all(w in self.names(b, shallow) for w in wanted), 20, 0.5),
                        "%r among %r" % (wanted, self.names(b, shallow)))

    def test_the_engine_and_toolkit_speak_chinese_under_any_locale(self):
        locales = [
            ("C.UTF-8", {"LANG": "C.UTF-8", "LC_ALL": "", "LANGUAGE": ""}),
            ("plain C, everything overridden", {"LANG": "en_US.UTF-8", "LC_ALL": "C", "LANGUAGE": "en"}),
        ]
        for what, locale in locales:
            with self.subTest(locale=what):
                b, w = self.start("/file", locale)
                # The engine draws the file input's button and its note.
                self.wait_for(b, [("push button", "选择文件", "未选择文件")])
                b.stop()

                b, w = self.start("/confirm", locale)
                self.wait_for(b, [("push button", "确定", ""), ("push button", "取消", "")], shallow=True)
                b.stop()

                # A failed load's technical line is the browser's own.
                b = Browser(self.display, ["http://127.0.0.1:%d/" % closed_port()], env=dict(self.bus.env, **locale))
                self.addCleanup(b.stop)
                b.main_window(timeout=40)
                self.wait_for(b, [("paragraph", "", "技术信息：连接被拒绝（g-io-error-quark 39）")])
                b.stop()

                b, w = self.start("/guarded", locale)
                self.wait_for(b, [("label", "需要身份验证", "需要身份验证"), ("text", "用户名", ""),
                                  ("password text", "密码", ""), ("push button", "登录", "")], shallow=True)
                self.display.type_text("user")
                self.display.key("Tab")
                self.display.type_text("secret")
                self.display.key("Return")
                self.assertTrue(wait_until(lambda: w.title() == "OK", 15), "signed in: %r" % w.title())
                self.assertTrue(b.running(), b.output()[-2000:])

    def test_a_program_the_browser_starts_gets_the_users_language(self):
        import question_bar as bar
        home = self.temp_home("tavrel-a11y-launch-")
        apps = os.path.join(home, "data", "applications")
        os.makedirs(apps)
        os.makedirs(os.path.join(home, "config"))
        seen = os.path.join(home, "seen")
        with open(os.path.join(apps, "test-mail.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test mail\n"
                    "Exec=/bin/sh -c 'echo \"${LANGUAGE-unset}|${LC_MESSAGES-unset}|${LC_ALL-unset}\" > \"%s\"' sh %%u\n"
                    "MimeType=x-scheme-handler/mailto;\n" % seen)
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/mailto=test-mail.desktop\n")
        self.server.routes["/mail"] = lambda r: (200, {}, page(
            "M", "<a href='mailto:a@example.com' style='display:block;font-size:60px;height:150px'>mail</a>"))
        b = Browser(self.display, [self.server.url("/mail")], home=home,
                    env={"TAVREL_TRACE": "1", "LANG": "C.UTF-8", "LC_ALL": "C", "LANGUAGE": "de"})
        self.addCleanup(b.stop)
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "M", 20))
        b.click_in(w, 60, 90)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        bar.click(b, w, bar.ALLOW)
        self.assertTrue(wait_until(lambda: os.path.exists(seen) and open(seen).read().strip(), 10))
        with open(seen) as f:
            self.assertEqual(f.read().strip(), "de|unset|C", "the user's own settings, not the browser's Chinese")

    def test_pages_are_asked_in_the_users_languages(self):
        cases = [
            ({"LANG": "de_DE.UTF-8", "LC_ALL": "", "LANGUAGE": ""}, "de-de"),
            ({"LANG": "C.UTF-8", "LC_ALL": "", "LANGUAGE": "fr_FR:en"}, "fr-fr"),
            ({"LANG": "C.UTF-8", "LC_ALL": "", "LANGUAGE": ""}, "en-us"),
        ]
        for locale, first in cases:
            with self.subTest(locale=locale):
                del self.languages[:]
                b, w = self.start("/file", locale)
                self.assertTrue(wait_until(lambda: w.title() == "F", 20))
                self.assertTrue(self.languages, "the page was asked for")
                self.assertEqual(self.languages[0].lower().split(",")[0], first, self.languages[0])
                b.stop()


class HighContrastTest(BrowserTestCase):
    """Under a high-contrast theme the skin's faint texts are made legible and
    the focus ring is drawn thick in black; any other theme keeps the skin's
    colours exactly."""

    PAGES = {"/a": page("A", "<p>a</p>")}
    SKIN_RING = (0, 96, 192)

    def look(self, theme):
        b = self.start_browser([self.server.url("/a")], env={"GTK_THEME": theme} if theme else {})
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "A", 15))
        x, y, _, _ = w.geometry()
        # A mouse user clicks buttons and the page: no ring.
        b.click_in(w, 350, 10)
        b.click_in(w, *PAGE_BODY)
        if not theme:
            self.assertIsNone(colour_bounds(self.display.screenshot(), self.SKIN_RING, x + 4, y + 20, 300, 36))
        # Back and Forward are disabled looks: F6 reaches Home, → the favourites star.
        self.display.key("F6", "Right")
        shot = None

        def ringed():
            nonlocal shot
            shot = self.display.screenshot()
            bounds = colour_bounds(shot, (0, 0, 0) if theme else self.SKIN_RING, x + 4, y + 20, 300, 36)
            return bounds and bounds[2] - bounds[0] + 1 == 27 and bounds[3] - bounds[1] + 1 == 27
        self.assertTrue(wait_until(ringed, 10), "a ring the size of a button round the focused one")
        # The page's address in the box, still in the box's hint grey until it is focused.
        box = [shot.pixel(px, py) for px in range(x + 200, x + 500) for py in range(y + 30, y + 46)]
        b.stop()
        return min(min(p) for p in box)

    def test_texts_and_ring_follow_a_high_contrast_theme_only(self):
        self.assertGreaterEqual(self.look(""), 200, "the skin's grey as it is")
        # 4.5:1 on white takes a grey of 118 or darker.
        self.assertLessEqual(self.look("HighContrast"), 118)


if __name__ == "__main__":
    unittest.main()
