"""Pages that would keep the user in fullscreen or in the print dialog, on
the real program: the notice that comes with fullscreen, a page that goes
back into fullscreen on the next key after Esc, and a page that prints
again after every Cancel."""

import re
import time
import unittest

from tavrel_gui import Browser, BrowserTestCase, Display, wait_until

BLOCK_POINT = (50, 80)   # on the page's block
PAGE_POINT = (300, 200)  # elsewhere on the page
ADDRESS_BOX = (400, 38)
TITLE_BAR = (300, 11)
EXIT_BUTTON = (774 + 21, 3 + 8)  # while two tabs are open

# A click on the block asks for fullscreen, and so does every key the page
# gets; the title says whether the page is in fullscreen.
FULLSCREEN_PAGE = (
    "<html><head><title>out</title></head>"
    "<body style='margin:0;background:rgb(0,200,0)'>"
    "<div id=v style='width:200px;height:100px;background:rgb(0,120,0)'></div>"
    "<script>"
    "function go() { document.documentElement.requestFullscreen().catch(function () {}); }"
    "document.getElementById('v').onclick = go;"
    "document.onkeydown = go;"
    "document.onfullscreenchange = function () {"
    " document.title = document.fullscreenElement ? 'in' : 'out'; };"
    "</script></body></html>")


def titled(title, body):
    return "<html><head><title>%s</title></head><body style='margin:0;height:600px'>%s</body></html>" % (title, body)


PRINT_PAGES = {
    "/a": titled("Page A", "a"),
    # From the first click on, it prints again every 300 ms, whatever the user answers.
    "/loop": titled("Loop", "<script>function again() { print(); setTimeout(again, 300); }"
                            "document.body.onclick = again;</script>"),
    # Prints as it loads, with no click at all.
    "/onload": titled("Onload", "<script>print();</script>"),
}


def fullscreen_writes(browser):
    """How often the program put its window into fullscreen."""
    return len(re.findall(r"^tavrel: \S+ set 1:0 prop Fullscreen = 1$", browser.output(), re.M))


def notice_texts(browser):
    """The captions written to the fullscreen notice's labels, in order."""
    return re.findall(r"^tavrel: \S+ set \d+:[34] prop Caption = (.*)$", browser.output(), re.M)


class FullscreenGuardTest(BrowserTestCase):
    PAGES = {"/fs": FULLSCREEN_PAGE}

    def start(self):
        b = Browser(self.display, [self.server.url("/fs")], env={"TAVREL_TRACE": "1"})
        self.addCleanup(b.stop)
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "out", 30), w.title())
        return b, w

    def covers_screen(self, w):
        return w.geometry() == (0, 0, self.display.width, self.display.height)

    def notice_window(self, b):
        for other in b.windows():
            x, y, width, height = other.geometry()
            if y < 40 and height < 100 and width < self.display.width and other.info()["viewable"]:
                return other
        return None

    def test_notice_and_no_way_back_in_by_key(self):
        b, w = self.start()
        normal = w.geometry()
        b.click_in(w, *BLOCK_POINT)
        self.assertTrue(wait_until(lambda: w.title() == "in", 10), w.title())
        self.assertTrue(wait_until(lambda: self.covers_screen(w), 10), w.geometry())
        # The notice names the page's host, at the top of the screen.
        self.assertTrue(wait_until(lambda: self.notice_window(b), 10), "the notice shows")
        self.assertIn("127.0.0.1", notice_texts(b))
        x, y, width, _ = self.notice_window(b).geometry()
        self.assertLess(abs(x + width // 2 - self.display.width // 2), 4)

        self.display.key("Escape")
        self.assertTrue(wait_until(lambda: w.geometry() == normal, 10), w.geometry())
        self.assertTrue(wait_until(lambda: self.notice_window(b) is None, 5), "the notice goes with fullscreen")
        # The page asks again on every key: a letter, and the Ctrl of a
        # browser key, get it nowhere (it may see itself in fullscreen for a
        # moment; the window never is).
        b.click_in(w, *PAGE_POINT)  # the keys go to the page, not the address box
        time.sleep(0.3)
        for key in ("a", "Escape", "b", "ctrl+l"):
            self.display.key(key)
            time.sleep(0.3)
        time.sleep(0.7)
        self.assertEqual(fullscreen_writes(b), 1)
        self.assertEqual(w.geometry(), normal)
        self.assertEqual(w.title(), "out")

        # A click is the user's: the page may go in again.
        b.click_in(w, *BLOCK_POINT)
        self.assertTrue(wait_until(lambda: w.title() == "in", 10), w.title())
        self.assertTrue(wait_until(lambda: self.covers_screen(w), 10), w.geometry())
        self.display.key("F11")
        self.assertTrue(wait_until(lambda: w.geometry() == normal, 10), w.geometry())
        self.assertTrue(wait_until(lambda: w.title() == "out", 10), w.title())
        self.assertTrue(b.running())


class PrintTrapTest(BrowserTestCase):
    """A page that prints again after each Cancel never holds the user: the
    tab and the browser close while the print dialog or its question is up."""
    PAGES = PRINT_PAGES

    def setUp(self):
        # A window manager, so that focus and the desktop's close are real.
        self.display = Display(window_manager=True)
        self.addCleanup(self.display.stop)

    def start(self, path):
        """Page A, and the page in a second tab, on show."""
        b = self.start_browser([self.server.url("/a")], env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "Page A", 30), w.title())
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(path))
        self.display.key("ctrl+Return")
        return b, w

    def print_dialog(self, b):
        return next((x for x in b.windows() if x.title() == "打印"), None)

    def fates(self, b):
        return re.findall(r"^page print: (.*)$", b.output(), re.M)

    def test_nothing_holds_the_user(self):
        for way in ("Ctrl+W on the question after a Cancel", "Ctrl+W in the dialog",
                    "the exit button", "the desktop's close"):
            with self.subTest(way=way):
                b, w = self.start("/loop")
                self.assertTrue(wait_until(lambda: w.title() == "Loop", 20), w.title())
                b.click_in(w, *PAGE_POINT)
                self.assertTrue(wait_until(lambda: self.print_dialog(b), 10), "the click opens the dialog")
                self.assertTrue(wait_until(lambda: "already asking" in self.fates(b), 5), self.fates(b))
                self.assertEqual(b.output().count("print dialog shown"), 1)
                if way.startswith("Ctrl+W on the question"):
                    self.display.key("Escape")
                    self.assertTrue(wait_until(lambda: self.print_dialog(b) is None, 5), "Esc cancels")
                    # The next print comes without a click, right after a Cancel: asked in the tab.
                    self.assertTrue(wait_until(lambda: "asked" in self.fates(b), 5), self.fates(b))
                    time.sleep(0.5)
                    self.assertEqual(b.output().count("print dialog shown"), 1)
                if way.startswith("Ctrl+W"):
                    started = time.monotonic()
                    self.display.key("ctrl+w")
                    self.assertTrue(wait_until(lambda: w.title() == "Page A", 2), w.title())
                    self.assertLess(time.monotonic() - started, 2)
                    self.assertTrue(wait_until(lambda: self.print_dialog(b) is None, 2), "the dialog goes with its tab")
                    self.assertTrue(b.running())
                elif way == "the exit button":
                    b.click_in(w, *EXIT_BUTTON)
                    self.assertEqual(b.wait_exit(5), 0, b.output()[-2000:])
                else:
                    b.click_in(w, *TITLE_BAR)  # the main window has the focus, the dialog stays up
                    time.sleep(0.3)
                    self.assertIsNotNone(self.print_dialog(b))
                    self.display.key("alt+F4")
                    self.assertEqual(b.wait_exit(5), 0, b.output()[-2000:])
                b.stop()

    def test_a_print_without_a_click_asks_first(self):
        b, w = self.start("/onload")
        self.assertTrue(wait_until(lambda: w.title() == "Onload", 20), w.title())
        self.assertTrue(wait_until(lambda: "asked" in self.fates(b), 10), self.fates(b))
        time.sleep(0.5)
        self.assertIsNone(self.print_dialog(b))
        self.assertNotIn("print dialog shown", b.output())


if __name__ == "__main__":
    unittest.main()
