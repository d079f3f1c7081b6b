"""Closing a tab or the program asks a page that has a "leave this page?"
question, on the real program: staying keeps the tab and its typing."""

import unittest
import urllib.parse

from tavrel_gui import BrowserTestCase, Display, ScreenReader, colour_bounds, settled_tab_headers, wait_until

ADDRESS_BOX = (400, 38)
PAGE_RECT = (3, 49, 840, 480)
DIALOG_BORDER = (142, 164, 193)
# The title bar's buttons while two tabs are open.
CLOSE_TAB_BUTTON = (819 + 12, 3 + 8)
EXIT_BUTTON = (774 + 21, 3 + 8)


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body style='margin:0'>%s</body></html>" % (title, body))


PAGES = {
    "/a": page("Page A", "a"),
    # Every change of the text reaches the server, so the test sees what the box holds.
    "/form": page("Form", "<textarea style='width:500px;height:200px' oninput=\"var x=new XMLHttpRequest();"
                          "x.open('GET','/typed?'+encodeURIComponent(this.value),false);x.send()\"></textarea>"
                          "<script>onbeforeunload=function(e){e.preventDefault();e.returnValue='';}</script>"),
}


class CloseAsksTest(BrowserTestCase):
    PAGES = PAGES

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def typed(self):
        return [urllib.parse.unquote(r[len("/typed?"):]) for r in self.server.requests if r.startswith("/typed?")]

    def question(self, w, timeout=10):
        """The bounds of the question's card over the page (client coordinates)."""
        def look():
            x0, y0, _, _ = w.geometry()
            found = colour_bounds(self.display.screenshot(), DIALOG_BORDER, x0 + PAGE_RECT[0],
                                  y0 + PAGE_RECT[1], PAGE_RECT[2], PAGE_RECT[3])
            return found and (found[0] - x0, found[1] - y0, found[2] - x0, found[3] - y0)
        return wait_until(look, timeout)

    def start(self):
        """The program with Page A and the form in a second tab, text typed into it."""
        self.server.requests.clear()
        b = self.start_browser([self.server.url("/a")])
        w = b.main_window()
        self.wait_title(w, "Page A")
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url("/form"))
        self.display.key("ctrl+Return")
        self.wait_title(w, "Form")
        # The title comes while the page is still being set up: keys typed
        # before its box has taken the focus go nowhere, so the first key
        # is typed again (after another click) until the box has it.
        def first_key():
            b.click_in(w, 100, 120)
            self.display.type_text("a")
            return wait_until(lambda: "a" in self.typed(), 2)
        self.assertTrue(wait_until(first_key, 20), "the box takes a click and a key")
        self.display.type_text("bc")
        self.assertTrue(wait_until(lambda: "abc" in self.typed(), 10), self.typed())
        return b, w

    def close(self, b, w, way):
        if way in ("close button", "middle click"):
            screen = ScreenReader(self.display)
            try:
                headers = settled_tab_headers(screen, w, lambda h: len(h) == 2)
            finally:
                screen.close()
            self.assertIsNotNone(headers)
            if way == "close button":
                b.click_in(w, *headers.close_point(1))
            else:
                b.click_in(w, *headers.header_point(1), button=2)
        elif way == "title bar":
            b.click_in(w, *CLOSE_TAB_BUTTON)
        else:
            b.click_in(w, *EXIT_BUTTON)

    def test_every_way_of_closing_asks_and_staying_keeps_the_typing(self):
        # How each case ends once the user stayed: answering "leave", or
        # the same close again while the question shows.
        cases = (("close button", "again"), ("middle click", "leave"), ("title bar", "leave"),
                 ("exit", "again"), ("exit", "leave"))
        for way, end in cases:
            with self.subTest(way=way, end=end):
                b, w = self.start()
                self.close(b, w, way)
                card = self.question(w)
                self.assertTrue(card, "the page's question shows")
                stay, leave = (card[2] - 55, card[3] - 32), (card[2] - 143, card[3] - 32)
                b.click_in(w, *stay)
                self.assertTrue(wait_until(lambda: self.question(w, 0.2) is None, 10), "the question goes")
                self.assertEqual(w.title(), "Form")
                self.assertTrue(b.running())
                # The text is still there: typing on adds to it.
                b.click_in(w, 100, 120)
                self.display.key("End")
                self.display.type_text("d")
                self.assertTrue(wait_until(lambda: "abcd" in self.typed(), 10), self.typed())

                self.close(b, w, way)
                card = self.question(w)
                self.assertTrue(card, "asked again")
                if end == "leave":
                    b.click_in(w, *leave)
                else:
                    self.close(b, w, way)
                if way == "exit":
                    self.assertEqual(b.wait_exit(), 0, b.output()[-2000:])
                else:
                    self.wait_title(w, "Page A")
                    self.assertIsNone(self.question(w, 0.5))
                b.stop()

    def test_the_desktop_s_close_command_asks_too(self):
        # A window manager's close (its Alt+F4 here) is the exit by another way.
        self.display = Display(window_manager=True)
        self.addCleanup(self.display.stop)
        b, w = self.start()
        self.display.key("alt+F4")
        card = self.question(w)
        self.assertTrue(card, "the page's question shows")
        b.click_in(w, card[2] - 55, card[3] - 32)
        self.assertTrue(wait_until(lambda: self.question(w, 0.2) is None, 10), "the question goes")
        self.assertTrue(b.running())
        self.assertEqual(w.title(), "Form")

        self.display.key("alt+F4")
        card = self.question(w)
        self.assertTrue(card, "asked again")
        b.click_in(w, card[2] - 143, card[3] - 32)
        self.assertEqual(b.wait_exit(), 0, b.output()[-2000:])


if __name__ == "__main__":
    unittest.main()
