"""Fullscreen and links on the real program: F11 and a page's element
fullscreen, in and out, from a normal and from a maximised window; middle,
Ctrl and Ctrl+Shift clicks on a link, the context menu's new tab, and a
page's window.close()."""

import re
import unittest

from tavrel_gui import Browser, BrowserTestCase, ScreenReader, settled_tab_headers, traced_events, wait_until

PAGE_POINT = (300, 150)  # window-relative: inside the page, on the link of the links page
BLOCK_POINT = (50, 80)   # on the fullscreen page's green block
GREEN = (0, 200, 0)
WHITE = (255, 255, 255)

# The whole page is green; a click on the block puts it in fullscreen, and
# the title says whether the page is in fullscreen.
FULLSCREEN_PAGE = (
    "<html><head><title>out</title></head>"
    "<body style='margin:0;background:rgb(0,200,0)'>"
    "<div id=v style='width:200px;height:100px;background:rgb(0,200,0)'></div>"
    "<script>"
    "document.getElementById('v').onclick = function () { this.requestFullscreen(); };"
    "document.onfullscreenchange = function () {"
    " document.title = document.fullscreenElement ? 'in' : 'out'; };"
    "</script></body></html>")

LINK = ("<a id=l href='/%s' style='position:absolute;left:0;top:0;width:100%%;height:300px;"
        "display:block;font-size:40px'>%s</a>")


def titled(title, body=""):
    return "<html><head><title>%s</title></head><body>%s</body></html>" % (title, body)


PAGES = {
    "/fs": FULLSCREEN_PAGE,
    "/links": titled("Links", LINK % ("t", "go")),
    "/t": titled("Target"),
    # A click opens a window of the page's own, which closes itself.
    "/opener": titled("Opener", "<div style='height:2000px'></div><script>"
                      "document.body.onclick = function () { window.open('/closer'); };</script>"),
    "/closer": titled("Closer", "<script>setTimeout(function () { window.close(); }, 300);</script>"),
    # The same close from a tab the user opened.
    "/self": titled("Self", "<script>setTimeout(function () { window.close(); }, 300);</script>"),
}


class FullscreenTest(BrowserTestCase):
    PAGES = PAGES

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.screen = ScreenReader(cls.display)
        cls.addClassCleanup(cls.screen.close)

    def start(self, path):
        b = Browser(self.display, [self.server.url(path)], env={"TAVREL_TRACE": "1"})
        self.addCleanup(b.stop)
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "out", 30), w.title())
        return b, w

    def covers_screen(self, w):
        return w.geometry() == (0, 0, self.display.width, self.display.height)

    def page_covers_screen(self):
        # The frame, title bar and tab strip would show at the corners.
        right, bottom = self.display.width - 1, self.display.height - 1
        return all(self.screen.grab(x, y, 1, 1).pixel(0, 0) == GREEN
                   for x, y in ((0, 0), (right, 0), (0, bottom), (right, bottom)))

    def maximise_toggle(self, b, w):
        # The maximise and restore buttons share a place left of the exit button.
        _, _, width, _ = w.geometry()
        b.click_in(w, (width - 42 - 3) - 25 + 12, 11)

    def test_in_and_out(self):
        b, w = self.start("/fs")
        normal, work_area = w.geometry(), None
        cases = [  # (window before, way in, way out)
            ("normal", "F11", "F11"), ("normal", "F11", "Escape"),
            ("normal", "page", "Escape"), ("normal", "page", "F11"),
            ("maximised", "F11", "F11"), ("maximised", "F11", "Escape"),
            ("maximised", "page", "Escape"), ("maximised", "page", "F11"),
        ]
        for state, way_in, way_out in cases:
            with self.subTest(state=state, way_in=way_in, way_out=way_out):
                if state == "maximised" and w.geometry() == normal:
                    self.maximise_toggle(b, w)
                    self.assertTrue(wait_until(lambda: w.geometry()[2] > self.display.width, 5), w.geometry())
                    work_area = w.geometry()
                before = w.geometry()
                self.assertEqual(before, normal if state == "normal" else work_area)

                if way_in == "F11":
                    b.click_in(w, *PAGE_POINT)  # the page has the focus
                    self.display.key("F11")
                else:
                    b.click_in(w, *BLOCK_POINT)
                    self.assertTrue(wait_until(lambda: w.title() == "in", 10), w.title())
                self.assertTrue(wait_until(lambda: self.covers_screen(w), 10), w.geometry())
                self.assertTrue(wait_until(self.page_covers_screen, 10), "the page covers the screen")

                self.display.key(way_out)
                self.assertTrue(wait_until(lambda: w.geometry() == before, 10), (w.geometry(), before))
                self.assertTrue(wait_until(lambda: w.title() == "out", 10), w.title())
                # The chrome is drawn again a moment after the window's size comes back.
                self.assertTrue(wait_until(lambda: not self.page_covers_screen(), 10), "the chrome shows again")

        # Still maximised as before: restore goes back to the window of the start.
        self.maximise_toggle(b, w)
        self.assertTrue(wait_until(lambda: w.geometry() == normal, 5), w.geometry())
        self.assertTrue(b.running())


class LinksTest(BrowserTestCase):
    PAGES = PAGES

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.screen = ScreenReader(cls.display)
        cls.addClassCleanup(cls.screen.close)

    def start(self, path, title):
        b = Browser(self.display, [self.server.url(path)], env={"TAVREL_TRACE": "1"})
        self.addCleanup(b.stop)
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == title, 30), w.title())
        return b, w

    def headers(self, w, count):
        h = settled_tab_headers(self.screen, w, lambda h: len(h) == count)
        self.assertIsNotNone(h, "the strip shows %d headers" % count)
        return h

    def click_with(self, b, w, modifiers, button=1):
        for m in modifiers:
            self.display.run(["xdotool", "keydown", m])
        b.click_in(w, *PAGE_POINT, button=button)
        for m in reversed(modifiers):
            self.display.run(["xdotool", "keyup", m])

    def requests(self, path):
        return sum(1 for r in self.server.requests if r.split("?")[0] == path)

    def open_from_menu(self, b, w):
        """The engine's menu on the link, in Chinese, with its new tab chosen."""
        b.click_in(w, *PAGE_POINT, button=3)
        menu = lambda: re.findall(r"^tavrel: context menu: (.*)$", b.output(), re.M)
        self.assertTrue(wait_until(menu, 10), "the menu was made")
        entries = menu()[-1].split("|")
        self.assertIn("在新标签页中打开链接", entries)
        self.assertIn("复制链接地址", entries)
        for entry in entries:
            self.assertFalse(re.search(r"[A-Za-z]{3}", entry) and "Unicode" not in entry,
                             "an entry left in the engine's language: %r" % (entry,))
        # The link's own entries come without separators; the engine's
        # inspector, apart, closes the menu.
        self.assertEqual(entries[entries.index("-"):] if "-" in entries else [], ["-", "检查元素"])
        # The menu opens at the pointer: its left border runs down from there.
        wx, wy, _, _ = w.geometry()
        x, y = wx + PAGE_POINT[0], wy + PAGE_POINT[1]
        border = lambda: [self.screen.grab(x, y, 1, 400).pixel(0, i) != WHITE for i in range(400)]
        self.assertTrue(wait_until(lambda: sum(border()) > 50, 10), "the menu shows")
        # The entry is picked with the keys: a separator is not as tall as an entry.
        self.display.key(*(["Down"] * (entries.index("在新标签页中打开链接") + 1) + ["Return"]))

    def test_link_in_new_tab(self):
        b, w = self.start("/links", "Links")
        cases = [  # (how, the new tab shows)
            ("context menu", False),
            ("middle click", False),
            ("ctrl+click", False),
            ("ctrl+shift+click", True),
        ]
        for tabs, (how, shows) in enumerate(cases, start=2):
            with self.subTest(how=how):
                loads = self.requests("/t")
                self.assertEqual(w.title(), "Links")
                if how == "context menu":
                    self.open_from_menu(b, w)
                elif how == "middle click":
                    self.click_with(b, w, (), button=2)
                else:
                    self.click_with(b, w, how.split("+")[:-1])
                self.assertTrue(wait_until(lambda: self.requests("/t") == loads + 1, 15), "the link loads")
                if shows:
                    self.assertTrue(wait_until(lambda: w.title() == "Target", 15), w.title())
                h = self.headers(w, tabs)
                self.assertEqual(h.selected, tabs - 1 if shows else 0)
                # The page clicked in stays where it was.
                if not shows:
                    self.assertEqual(w.title(), "Links")

    def test_window_close(self):
        # From a tab the user opened: ignored.
        b, w = self.start("/self", "Self")
        self.assertTrue(wait_until(lambda: traced_events(b, "PageClosed"), 15), "the page closed its window")
        self.headers(w, 1)
        self.assertEqual(w.title(), "Self")
        b.stop()

        # From the window a page's script opened: that tab goes.
        b, w = self.start("/opener", "Opener")
        b.click_in(w, *PAGE_POINT)
        self.assertTrue(wait_until(lambda: self.requests("/closer") == 1, 15), "the page's window opened")
        self.assertTrue(wait_until(lambda: traced_events(b, "PageClosed"), 15), "it closed itself")
        self.assertTrue(wait_until(lambda: w.title() == "Opener", 15), w.title())
        self.headers(w, 1)
        self.assertTrue(b.running())


if __name__ == "__main__":
    unittest.main()
