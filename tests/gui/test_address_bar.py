"""The address box, the page's feedback (title, progress, status strip) and
bad addresses, on the real program."""

import time
import unittest

from tavrel_gui import BrowserTestCase, DripServer, wait_until

# Places in the main window (tab headers below the page, the default).
ADDRESS_BOX = (400, 38)
GO_BUTTON = (786, 37)
PROGRESS_LABEL = (711, 32, 42, 11)  # right end of the address box
HEADER_ROW_Y = 544
HEADER_PITCH = 92                   # headers of equally long captions


def header(i):
    """A point on the i-th tab header (0-based), left of its close button."""
    return (20 + i * HEADER_PITCH, HEADER_ROW_Y)


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body style='margin:0'>%s</body></html>" % (title, body))


PAGES = {
    "/a": page("Page A", "<a href='/b' style='font-size:40px'>to b</a><br>"
                         "<a href='/b' target='_blank' style='font-size:40px'>blank b</a>"),
    "/b": page("Page B", "b"),
    "/c": page("Page C", "c"),
    "/cn": page("中文标题 Page", "cn"),
}


class AddressBarTest(BrowserTestCase):
    PAGES = PAGES

    def setUp(self):
        self.server.requests.clear()

    # --- helpers ----------------------------------------------------------------
    def start(self, args=None):
        """The program on /a (or the given arguments), its main window."""
        b = self.start_browser(args if args is not None else [self.server.url("/a")])
        w = b.main_window()
        if args is None:
            self.wait_title(w, "Page A")
        return b, w

    def wait_title(self, w, title, timeout=20):
        got = wait_until(lambda: w.title() == title, timeout)
        self.assertTrue(got, "window caption %r, expected %r" % (w.title(), title))

    def type_address(self, b, w, text):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(text)

    def click_header(self, b, w, i):
        b.click_in(w, *header(i))

    def crop(self, w, x, y, width, height):
        x0, y0, _, _ = w.geometry()
        return self.display.screenshot().region_colours(x0 + x, y0 + y, width, height)

    def status_window(self, b):
        for win in b.windows(only_visible=False):
            if win.prop("_NET_WM_WINDOW_TYPE") == "_NET_WM_WINDOW_TYPE_UTILITY":
                return win
        return None

    def assert_usable(self, b, w):
        """The program runs and its tab on show still loads a typed address."""
        self.assertTrue(b.running(), b.output()[-2000:])
        self.type_address(b, w, self.server.url("/b"))
        self.display.key("Return")
        self.wait_title(w, "Page B")

    # --- typing an address ------------------------------------------------------
    def test_enter_loads_in_the_tab_on_show(self):
        b, w = self.start()
        self.type_address(b, w, self.server.url("/b"))
        self.display.key("Return")
        self.wait_title(w, "Page B")
        # Still one tab: its header shows the new page.
        self.click_header(b, w, 0)
        time.sleep(0.5)
        self.assertEqual(w.title(), "Page B")
        self.assertEqual(self.server.requests.count("/b"), 1)

    def test_ctrl_enter_and_go_open_a_new_current_tab(self):
        for how in ("ctrl+enter", "go"):
            with self.subTest(how=how):
                self.server.requests.clear()
                b, w = self.start()
                self.type_address(b, w, self.server.url("/b"))
                if how == "go":
                    b.click_in(w, *GO_BUTTON)
                else:
                    self.display.key("ctrl+Return")
                self.wait_title(w, "Page B")
                # The first tab kept its page without loading it again.
                self.click_header(b, w, 0)
                self.wait_title(w, "Page A", 5)
                self.click_header(b, w, 1)
                self.wait_title(w, "Page B", 5)
                self.assertEqual(self.server.requests.count("/a"), 1)
                self.assertEqual(self.server.requests.count("/b"), 1)
                b.stop()

    def test_a_bare_host_and_path_gets_http(self):
        b, w = self.start()
        self.type_address(b, w, "127.0.0.1:%d/c" % self.server.port)
        self.display.key("Return")
        self.wait_title(w, "Page C")
        self.assertIn("/c", self.server.requests)

    def test_a_new_window_link_opens_a_new_last_tab(self):
        b, w = self.start()
        # A second tab first, then back to the first one.
        self.type_address(b, w, self.server.url("/c"))
        self.display.key("ctrl+Return")
        self.wait_title(w, "Page C")
        self.click_header(b, w, 0)
        self.wait_title(w, "Page A", 5)

        b.click_in(w, 40, 75 + 58)  # the target=_blank link
        self.wait_title(w, "Page B")
        for i, title in ((0, "Page A"), (1, "Page C"), (2, "Page B")):
            self.click_header(b, w, i)
            self.wait_title(w, title, 5)
        self.assertEqual(self.server.requests.count("/a"), 1)

    def test_the_title_reaches_caption_title_label_and_tab_header(self):
        b, w = self.start()
        label = lambda: self.crop(w, 3, 3, 300, 20)
        tab = lambda: self.crop(w, 5, HEADER_ROW_Y - 6, 80, 12)
        before_label, before_tab = label(), tab()
        self.type_address(b, w, self.server.url("/cn"))
        self.display.key("Return")
        self.wait_title(w, "中文标题 Page")
        # The caption is set first; the label and the header are painted after.
        self.assertTrue(wait_until(lambda: label() != before_label, 5), "the title label shows the title")
        self.assertTrue(wait_until(lambda: tab() != before_tab, 5), "the tab header shows the title")

    # --- page feedback -----------------------------------------------------------
    def test_a_slow_page_shows_its_progress_until_done(self):
        # No paragraph: a page that read as an article would get the reader
        # view's button where the figure was, once the load is done.
        drip = DripServer(page("Slow Page", "<div>" + "x" * 300_000 + "</div>").encode())
        self.addCleanup(drip.stop)
        b, w = self.start()
        grey_text = lambda colours: any(max(c) < 200 for c in colours)
        # The start page's own figure is taken away by a timer after its load.
        self.assertTrue(wait_until(lambda: not grey_text(self.crop(w, *PROGRESS_LABEL)), 10, 0.1),
                        "no figure before the load")

        self.type_address(b, w, drip.url())
        self.display.key("Return")
        seen = wait_until(lambda: grey_text(self.crop(w, *PROGRESS_LABEL)), 5, 0.1)
        self.assertTrue(seen, "a percentage shows while the page drips in")
        self.wait_title(w, "Slow Page")
        gone = wait_until(lambda: not grey_text(self.crop(w, *PROGRESS_LABEL)), 5, 0.1)
        self.assertTrue(gone, "the percentage goes away at the end")

    def test_a_hovered_link_shows_in_the_status_strip_until_the_load_is_done(self):
        b, w = self.start()
        strip = self.status_window(b)
        self.assertIsNotNone(strip)
        self.assertFalse(strip.info()["viewable"])

        x0, y0, width, height = w.geometry()
        self.display.move(x0 + 40, y0 + 75)  # over "to b"
        self.assertTrue(wait_until(lambda: strip.info()["viewable"], 5), "the strip shows")
        sx, sy, sw, sh = strip.geometry()
        self.assertEqual(sh, 16)
        self.assertEqual(sx, x0 + 5)
        self.assertTrue(y0 + height // 2 < sy < y0 + height, "along the bottom of the page")
        colours = self.display.screenshot().region_colours(sx, sy, min(sw, 300), sh)
        self.assertIn((236, 236, 236), colours, "the strip's background")
        self.assertTrue(any(max(c) < 150 for c in colours), "the link's address written on it")

        # A helper window: off the task list, never focused, above the main window.
        self.assertEqual(strip.prop("_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER")
        hints = self.display.run(["xprop", "-id", str(strip.id), "WM_HINTS", "WM_TRANSIENT_FOR"])
        self.assertIn("Client accepts input or input focus: False", hints)
        self.assertIn("window id # 0x%x" % w.id, hints)

        self.display.run(["xdotool", "click", "1"])
        self.wait_title(w, "Page B")
        # The fade is a run of timer steps, which a busy machine stretches.
        self.assertTrue(wait_until(lambda: not strip.info()["viewable"], 15), "the strip fades away")

    def test_the_pointer_goes_through_the_status_strip(self):
        # A link that lies under the strip: hovering it shows the strip right
        # over it, and a click must still reach the link.
        low = page("Low", "<div style='position:absolute;left:0;top:454px;font-size:14px'>"
                          "<a href='/c'>low link low link low link low link</a></div>")
        self.server.pages["/low"] = low
        b, w = self.start([self.server.url("/low")])
        self.wait_title(w, "Low")
        strip = self.status_window(b)
        x0, y0, _, _ = w.geometry()
        self.display.move(x0 + 40, y0 + 511)
        self.assertTrue(wait_until(lambda: strip.info()["viewable"], 5))
        sx, sy, _, sh = strip.geometry()
        self.display.move(x0 + 40, sy + sh // 2)
        time.sleep(0.3)
        self.display.run(["xdotool", "click", "1"])
        self.wait_title(w, "Page C")

    # --- bad input ---------------------------------------------------------------
    def test_bad_addresses_on_the_command_line(self):
        url = self.server.url("/a")
        # name: the argument, the title of the page it still reaches (None: none)
        cases = {
            "100 KB": (url + "?" + "q" * 100_000, "Page A"),
            "invalid UTF-8": (url.encode() + b"?\xff\xfe\xc3(\x80", "Page A"),
            "control characters": (url + "?\x01\x07\x1b[31m\x7f", "Page A"),
            "javascript": ("javascript:document.title='x'", None),
            "file": ("file:///nonexistent/\x01", None),
        }
        for name, (arg, title) in cases.items():
            with self.subTest(name):
                b, w = self.start([arg])
                # The start page's own load writes its address into the box
                # when it ends; typing before that would be overwritten.
                if title:
                    self.wait_title(w, title)
                else:
                    time.sleep(1.5)
                self.assert_usable(b, w)
                b.stop()

    def test_bad_addresses_typed_into_the_box(self):
        b, w = self.start()
        for typed in ("javascript:document.title='typed script'", "javascript:",
                      "file:///etc/hostname", "file:///", "about:blank", " ", "http://",
                      "http://[::1", "127.0.0.1:99999/x"):
            with self.subTest(typed=typed):
                self.type_address(b, w, typed)
                self.display.key("Return")
                time.sleep(0.7)
                self.assertTrue(b.running(), b.output()[-2000:])
        self.assert_usable(b, w)


if __name__ == "__main__":
    unittest.main()
