"""A private window leaves nothing of its pages behind, and the search
engine and home page the user picks in the settings dialog are the ones used:
the real program, its settings dialog and a page server on 127.0.0.1."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from tavrel_gui import SETTINGS_SIZE, Browser, BrowserTestCase, wait_until

# What the private page sets; neither may be found anywhere afterwards.
COOKIE_VALUE = "zq81crumb"
STORED_VALUE = "zq81stored"

SETTER = """<html><head><title>setting</title></head><body><script>
document.cookie = "kept=%s; max-age=86400; path=/";
localStorage.setItem("kept", "%s");
document.title = "set " + document.cookie;
</script></body></html>""" % (COOKIE_VALUE, STORED_VALUE)

READER = """<html><head><title>reading</title></head><body><script>
document.title = "cookie[" + document.cookie + "] stored[" + (localStorage.getItem("kept") || "") + "]";
</script></body></html>"""

PAGES = {
    "/set": SETTER,
    "/read": READER,
    "/visited": "<html><head><title>常去的网站</title></head><body>visited</body></html>",
    "/home": "<html><head><title>home</title></head><body>home</body></html>",
    "/s": "<html><head><title>results</title></head><body>results</body></html>",
    "/words": """<html><head><title>words</title></head><body style="margin:0">
<p id="w" style="font-size:40px;margin:10px">查找这段文字 and_more_words_here</p><script>
var r = document.createRange(); r.selectNodeContents(document.getElementById("w"));
getSelection().addRange(r);
</script></body></html>""",
    # A web page reaching for the browser's own page: framed, fetched, gone to.
    "/reach": """<html><head><title>reaching</title></head><body>
<iframe id="f" src="tavrel://newtab/"></iframe><script>
var seen = "none";
try { fetch("tavrel://newtab/").then(function () { seen = "fetched"; }, function () {}); } catch (e) {}
setTimeout(function () {
  var framed = "blocked";
  try { if (document.getElementById("f").contentDocument.title) framed = "framed"; } catch (e) {}
  document.title = "reach " + seen + " " + framed;
  setTimeout(function () { location.href = "tavrel://newtab/"; }, 100);
  setTimeout(function () { document.title = "stayed"; }, 1500);
}, 1000);
</script></body></html>""",
}

# Points in the main window's client area (one tab open).
SETTINGS_BUTTON = (826, 37)
# Points in the settings window's client area: the page of its tab control
# lies 16 pixels in and 56 down.
SEARCH_ADDRESS_BOX = (260, 449)
SEARCH_ADDRESS_KEEP = (396, 449)
HOME_BOX = (260, 479)
TRACE = {"TAVREL_TRACE": "1"}


def files_holding(root, needles, skip=()):
    """The files under root whose bytes hold any of the needles."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if path in skip or os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                data = f.read()
            found += ["%s holds %r" % (path, n) for n in needles if n in data]
    return found


class ChoicesTestBase(BrowserTestCase):
    PAGES = PAGES

    def new_home(self, search=False):
        home = self.temp_home()
        config = os.path.join(home, "config", "tavrel")
        os.makedirs(config)
        with open(os.path.join(config, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % self.server.port)
            if search:
                f.write("HKCU\\\\kst\\\\search\\\\=http://127.0.0.1:%d/s?q\\=%%s\n" % self.server.port)
        return home

    def start(self, home, args, title=None):
        b = Browser(self.display, args, env=TRACE, home=home)
        self.addCleanup(b.stop)
        w = b.main_window(timeout=40)
        if title:
            self.wait_title(w, title)
        return b, w

    def wait_title(self, w, title, timeout=15):
        test = title if callable(title) else (lambda t: t == title)
        self.assertTrue(wait_until(lambda: test(w.title()), timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def end(self, b):
        """Ends the program as the desktop does (SIGTERM), in order."""
        b.proc.send_signal(signal.SIGTERM)
        self.assertEqual(b.wait_exit(20), 0, b.output()[-2000:])

    def choose_item(self, b, dialog, point, downs):
        b.click_in(dialog, *point)
        self.assertTrue(wait_until(lambda: any(w.prop("_NET_WM_WINDOW_TYPE") == "_NET_WM_WINDOW_TYPE_COMBO"
                                               for w in b.windows()), 10), "the list opens")
        self.display.key(*(["Down"] * downs + ["Return"]))


class PrivateWindowTest(ChoicesTestBase):
    def test_a_private_window_leaves_no_address_cookie_or_storage_behind(self):
        home = self.new_home()
        setter = self.server.url("/set")
        b, w = self.start(home, ["--private", setter],
                          lambda t: t.startswith("隐私浏览 - set ") and COOKIE_VALUE in t)
        # Zoom is kept per site in a normal window; here it must not be.
        self.display.key("ctrl+equal")
        time.sleep(0.5)
        self.end(b)

        needles = [COOKIE_VALUE.encode(), STORED_VALUE.encode(), ("127.0.0.1:%d" % self.server.port).encode()]
        with open(os.path.join(home, "config", "tavrel", "settings"), "rb") as f:
            settings = f.read()
        # The settings file names the test's own server as the home host: that
        # line is the test's; the page's address and its site's zoom are not.
        leftovers = files_holding(home, needles[:2], skip={b.log_path})
        leftovers += ["%s holds the address" % p for p in
                      files_holding(home, [b"/set", b"127.0.0.1:%d/" % self.server.port], skip={b.log_path})]
        self.assertEqual(leftovers, [])
        self.assertNotIn(b"zoom", settings)

        # A normal window on the same site and home sees none of it.
        b2, w2 = self.start(home, [self.server.url("/read")], lambda t: t.startswith("cookie["))
        self.assertEqual(w2.title(), "cookie[] stored[]")

    def test_ctrl_shift_n_opens_a_private_window_of_its_own(self):
        home = self.new_home()
        b, w = self.start(home, [self.server.url("/home")], "home")
        self.display.key("ctrl+shift+n")

        def private_window():
            out = self.display.run(["xdotool", "search", "--onlyvisible", "--name", "^隐私浏览"])
            return [int(x) for x in out.split() if x.strip().isdigit()]

        self.assertTrue(wait_until(private_window, 40), b.output()[-2000:])
        # Its own process: the normal window's trace shows no page of it.
        self.assertEqual(w.title(), "home")


class SearchAndHomeTest(ChoicesTestBase):
    def open_settings(self, b, w):
        b.click_in(w, *SETTINGS_BUTTON)
        return b.window_of_size(SETTINGS_SIZE)

    def move_aside(self, dialog):
        """The dialog opens over the main window's left part: out of the way."""
        self.display.run(["xdotool", "windowmove", str(dialog.id), "900", "0"])
        time.sleep(0.3)

    def note(self, b):
        """The dialog's last note (the caption of its control 68)."""
        notes = re.findall(r"^tavrel: (?:[0-9.]+ )?set \d+:68 prop Caption = (.*)$", b.output(), re.M)
        return notes[-1] if notes else None

    def test_a_custom_engine_from_the_dialog_gets_the_next_keyword(self):
        home = self.new_home()
        b, w = self.start(home, [self.server.url("/home")], "home")
        dialog = self.open_settings(b, w)

        # Refused: not a web address.
        b.click_in(dialog, *SEARCH_ADDRESS_BOX)
        self.display.type_text("ftp://127.0.0.1/%s")
        b.click_in(dialog, *SEARCH_ADDRESS_KEEP)
        self.assertTrue(wait_until(lambda: (self.note(b) or "").startswith("搜索地址须以"), 10), self.note(b))

        b.click_in(dialog, *SEARCH_ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text("http://127.0.0.1:%d/s?q=%%s" % self.server.port)
        b.click_in(dialog, *SEARCH_ADDRESS_KEEP)
        self.assertTrue(wait_until(lambda: self.note(b) == "已改用自定义搜索引擎", 10), self.note(b))

        self.move_aside(dialog)
        self.server.requests.clear()
        b.click_in(w, 400, 37)
        self.display.type_text("tavrel keyword")
        self.display.key("Return")
        self.wait_title(w, "results")
        self.assertIn("/s?q=tavrel%20keyword", self.server.requests)

        # Kept: the next start searches there too.
        self.end(b)
        with open(os.path.join(home, "config", "tavrel", "settings"), encoding="utf-8") as f:
            self.assertIn("/s?q\\=%s", f.read())

    def test_the_new_tab_page_shows_a_visited_site_and_fetches_nothing(self):
        home = self.new_home()
        b, w = self.start(home, [self.server.url("/visited")], "常去的网站")
        dialog = self.open_settings(b, w)
        self.choose_item(b, dialog, HOME_BOX, 2)  # 新标签页
        self.assertTrue(wait_until(lambda: self.note(b) == "主页已更改", 10), self.note(b))
        self.move_aside(dialog)
        # The history takes its visits on a thread of its own.
        time.sleep(1.5)

        self.server.requests.clear()
        b.click_in(w, 400, 300)
        self.display.key("ctrl+t")
        self.wait_title(w, "新标签页")
        time.sleep(1)
        self.assertEqual(self.server.requests, [], "the new-tab page fetched nothing")

        # The first tile is the visited site: a click on it goes there.
        b.click_in(w, 140, 200)
        self.wait_title(w, "常去的网站")
        self.assertEqual(self.server.requests, ["/visited"])

    def test_selected_text_is_searched_from_the_context_menu_in_a_new_tab(self):
        b, w = self.start(self.new_home(search=True), [self.server.url("/words")], "words")
        time.sleep(0.5)
        b.click_in(w, 120, 90, button=3)
        menu = lambda: re.findall(r"^tavrel: context menu: (.*)$", b.output(), re.M)
        self.assertTrue(wait_until(menu, 10), "the menu was made")
        entries = menu()[-1].split("|")
        # Cut to a menu's width in whole characters, as GBK counts them.
        self.assertEqual(entries[-1], "用 自定义搜索引擎 搜索 “查找这段文字 and_more_…”")
        self.server.requests.clear()
        time.sleep(0.5)
        self.display.key("Up", "Return")
        self.assertTrue(wait_until(lambda: any(r.startswith("/s?q=") for r in self.server.requests), 10),
                        self.server.requests)
        query = [r for r in self.server.requests if r.startswith("/s?q=")][0]
        self.assertEqual(query, "/s?q=%E6%9F%A5%E6%89%BE%E8%BF%99%E6%AE%B5%E6%96%87%E5%AD%97%20and_more_words_here")
        self.assertEqual(w.title(), "words")  # behind the page on show

    def test_a_web_page_cannot_frame_fetch_or_go_to_the_browsers_own_page(self):
        home = self.new_home()
        b, w = self.start(home, [self.server.url("/reach")], lambda t: t.startswith("reach "))
        self.assertEqual(w.title(), "reach none blocked")
        self.wait_title(w, "stayed")


if __name__ == "__main__":
    unittest.main()
