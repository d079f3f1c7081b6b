"""The browser's keys on the real program: each shortcut with the focus in
the page, in the address box and in a page's text field; keys a page uses
itself; typing in the address box while a page loads; the drawn title bar
after a tab switch and a close."""

import os
import re
import shutil
import tempfile
import time
import unittest

from tavrel_gui import Browser, BrowserTestCase, DripServer, ScreenReader, settled_tab_headers, wait_until

ADDRESS_BOX = (400, 38)
PAGE_BODY = (600, 400)   # plain page, away from the field
PAGE_FIELD = (100, 75)   # the page's text field
TITLE_LABEL = (3, 3, 300, 20)
TITLE_LABEL_ID = 9
ADDRESS_BOX_ID = 18


def page(title, extra=""):
    # Every page has a text field at its top left that puts what is typed
    # into the title, and a listener that records the keys it sees.
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body style='margin:0;height:2000px'>"
            "<input id=f style='position:absolute;left:10px;top:10px;width:300px;height:30px'"
            " oninput=\"document.title='typed:'+this.value\">%s</body></html>" % (title, extra))


# Ctrl+R and F5 are the page's own here: it keeps them and says so.
KEEPER = ("<script>addEventListener('keydown', function (e) {"
          " if (e.key === 'F5' || (e.ctrlKey && e.key === 'r')) {"
          " e.preventDefault(); document.title = 'kept ' + e.key; } });</script>")

PAGES = {
    "/": page("Home"),
    "/a": page("A"),
    "/b": page("B"),
    "/k": page("Keeper", KEEPER),
}


class KeysTest(BrowserTestCase):
    PAGES = PAGES

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.mkdtemp(prefix="tavrel-keys-")
        cls.addClassCleanup(shutil.rmtree, cls.home, True)
        settings = os.path.join(cls.home, "config", "tavrel")
        os.makedirs(settings)
        # New tabs and Home open this server's home page.
        with open(os.path.join(settings, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % cls.server.port)
        cls.screen = ScreenReader(cls.display)
        cls.addClassCleanup(cls.screen.close)

    def setUp(self):
        self.server.requests.clear()

    # --- acting and looking ---------------------------------------------------------
    def start(self, path="/a", title="A"):
        b = Browser(self.display, [self.server.url(path)], env={"TAVREL_TRACE": "1"}, home=self.home)
        self.addCleanup(b.stop)
        w = b.main_window(timeout=40)
        self.wait_title(w, title)
        return b, w

    def wait_title(self, w, title, timeout=15):
        got = wait_until(lambda: w.title() == title, timeout)
        self.assertTrue(got, "window caption %r, expected %r" % (w.title(), title))

    def headers(self, w, count):
        h = settled_tab_headers(self.screen, w, lambda h: len(h) == count)
        self.assertIsNotNone(h, "the strip shows %d headers" % count)
        return h

    def focus(self, b, w, where):
        if where == "page":
            b.click_in(w, *PAGE_BODY)
        elif where == "box":
            b.click_in(w, *ADDRESS_BOX)
        else:
            b.click_in(w, *PAGE_FIELD)
        # No wait: the X server hands the click and the keys after it to the
        # program in order, and the engine keeps that order for the page.

    def requests(self, path):
        return sum(1 for r in self.server.requests if r.split("?")[0] == path)

    def box_focus_count(self, b):
        return len(re.findall(r"event GotFocus form 1 handler %d " % ADDRESS_BOX_ID, b.output()))

    def title_label_writes(self, b):
        return re.findall(r"^tavrel: \S+ set \d+:%d prop Caption = (.*)$" % TITLE_LABEL_ID, b.output(), re.M)

    # --- the table ------------------------------------------------------------------
    def walk(self, where):
        """Each shortcut with the focus at `where`, on one program, in an order
        in which each step's effect shows: the caption names the page on show,
        the strip shows the tabs and the selected one, the server counts loads."""
        b, w = self.start()
        key = self.display.key

        def step(keys, title, tabs, selected, what):
            with self.subTest(where=where, keys=keys, what=what):
                self.focus(b, w, where)
                key(keys)
                self.wait_title(w, title)
                h = self.headers(w, tabs)
                self.assertEqual(h.selected, selected)

        step("ctrl+t", "Home", 2, 1, "a new tab on the home page")
        step("ctrl+1", "A", 2, 0, "tab 1")
        step("ctrl+9", "Home", 2, 1, "the last tab")
        step("ctrl+Tab", "A", 2, 0, "next, round to the first")
        step("ctrl+shift+Tab", "Home", 2, 1, "previous, round to the last")
        step("ctrl+Prior", "A", 2, 0, "previous")
        step("ctrl+Next", "Home", 2, 1, "next")
        step("ctrl+w", "A", 1, 0, "close the tab on show")
        step("ctrl+t", "Home", 2, 1, "a new tab again")
        step("ctrl+F4", "A", 1, 0, "close the tab on show")
        step("alt+Home", "Home", 1, 0, "the configured home page")
        step("alt+Left", "A", 1, 0, "back")
        step("alt+Right", "Home", 1, 0, "forward")
        for keys in ("F5", "ctrl+r", "ctrl+F5", "ctrl+shift+r"):
            with self.subTest(where=where, keys=keys, what="reload"):
                before = self.requests("/")
                self.focus(b, w, where)
                key(keys)
                self.assertTrue(wait_until(lambda: self.requests("/") > before, 10), "the page loads again")
        for keys in ("ctrl+l", "alt+d"):
            with self.subTest(where=where, keys=keys, what="the address box, all selected"):
                self.focus(b, w, where)
                key(keys)
                # Typed over the whole old address, or the load goes elsewhere.
                self.display.type_text(self.server.url("/b"))
                key("Return")
                self.wait_title(w, "B")
                step("alt+Home", "Home", 1, 0, "home")
        self.assertTrue(b.running(), b.output()[-2000:])

    def test_shortcuts_with_the_focus_in_the_page(self):
        self.walk("page")

    def test_shortcuts_with_the_focus_in_the_address_box(self):
        self.walk("box")

    def test_shortcuts_with_the_focus_in_a_pages_text_field(self):
        self.walk("field")

    def test_the_mouse_back_and_forward_buttons(self):
        b, w = self.start()
        self.display.key("alt+Home")
        self.wait_title(w, "Home")
        for button, title in ((8, "A"), (9, "Home")):
            with self.subTest(button=button):
                b.click_in(w, *PAGE_BODY, button=button)
                self.wait_title(w, title)

    # --- the page's own keys --------------------------------------------------------
    def test_typing_in_a_pages_field_reaches_the_page(self):
        b, w = self.start()
        self.focus(b, w, "field")
        self.display.type_text("hello")
        self.wait_title(w, "typed:hello")
        # Esc, not the browser's while nothing loads, leaves the field's text.
        self.display.key("Escape")
        self.display.type_text("!")
        self.wait_title(w, "typed:hello!")

    def test_a_page_that_handles_a_key_keeps_it(self):
        b, w = self.start("/k", "Keeper")
        for keys, title in (("F5", "kept F5"), ("ctrl+r", "kept r")):
            with self.subTest(keys=keys):
                self.focus(b, w, "page")
                self.display.key(keys)
                self.wait_title(w, title)
        # The browser's own keys still act before the page.
        self.display.key("ctrl+t")
        self.wait_title(w, "Home")
        self.assertEqual(self.requests("/k"), 1, "the page that kept its keys was not reloaded")

    # --- the address box while a page loads -----------------------------------------
    def test_typing_in_the_box_survives_a_page_finishing_its_load(self):
        drip = DripServer(page("Slow", "<p>" + "x" * 200_000 + "</p>").encode(), seconds=4.0, drops=40)
        self.addCleanup(drip.stop)
        b, w = self.start()
        self.focus(b, w, "box")
        self.display.type_text(drip.url())
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: drip.started.is_set(), 10), "the slow page is asked for")
        # The first click selects the whole address: typing replaces it.
        self.focus(b, w, "page")
        self.focus(b, w, "box")
        self.display.type_text(self.server.url("/b"))
        self.wait_title(w, "Slow", 20)
        # The page's address and title came while the box held typed text;
        # Enter loads what was typed.
        self.display.key("Return")
        self.wait_title(w, "B")

    def test_an_address_that_comes_after_the_box_took_the_focus_is_replaced_by_typing(self):
        drip = DripServer(page("Held").encode(), seconds=0.1, drops=1, held=True)
        self.addCleanup(drip.stop)
        b, w = self.start()
        self.focus(b, w, "box")
        # Typed without its scheme, so that the page's own address differs
        # from what the box holds.
        self.display.type_text(drip.url()[len("http://"):])
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: drip.started.is_set(), 10), "the held page is asked for")
        # The box has the focus, all selected, nothing typed, when the page's
        # address arrives and is written into it.
        self.focus(b, w, "page")
        focused = self.box_focus_count(b)
        self.focus(b, w, "box")
        self.assertTrue(wait_until(lambda: self.box_focus_count(b) > focused, 10), "the box took the focus")
        drip.release.set()
        self.wait_title(w, "Held")
        # The first key replaces the page's address instead of landing in
        # front of it.
        self.display.type_text(self.server.url("/b"))
        self.display.key("Return")
        self.wait_title(w, "B")

    def test_esc_in_the_box_puts_the_page_address_back(self):
        b, w = self.start()
        self.focus(b, w, "box")
        self.display.type_text("zzz words")
        self.display.key("Escape")
        # The box holds the page's own address again: Enter loads it.
        self.display.key("ctrl+l")
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: self.requests("/a") == 2, 10), "the page's address loads again")
        self.wait_title(w, "A")

    # --- the drawn title bar --------------------------------------------------------
    def test_the_title_bar_follows_the_tab_on_show(self):
        b, w = self.start()
        self.assertTrue(wait_until(lambda: self.title_label_writes(b)[-1:] == ["A"], 5))
        # The label is drawn a moment after it is written: each picture is
        # taken once the screen has settled, the second once it has changed.
        a_label = self.settled_label_crop(w)
        self.display.key("ctrl+t")
        self.wait_title(w, "Home")
        self.assertTrue(wait_until(lambda: self.title_label_writes(b)[-1:] == ["Home"], 5))
        self.assertTrue(wait_until(lambda: self.label_crop(w) != a_label, 5), "the title bar was drawn again")
        home_label = self.settled_label_crop(w)
        for keys, title in (("ctrl+1", "A"), ("ctrl+2", "Home"), ("ctrl+w", "A")):
            with self.subTest(keys=keys):
                self.display.key(keys)
                self.wait_title(w, title)
                self.assertTrue(wait_until(lambda: self.title_label_writes(b)[-1:] == [title], 5),
                                "the title bar names %r: %r" % (title, self.title_label_writes(b)[-3:]))
                shown = wait_until(lambda: (self.label_crop(w) == home_label) == (title == "Home"), 5)
                self.assertTrue(shown, "the drawn title bar shows %r" % title)

    def settled_label_crop(self, w):
        crops = [self.label_crop(w)]

        def settled():
            time.sleep(0.2)
            crops.append(self.label_crop(w))
            return crops[-1] == crops[-2]
        self.assertTrue(wait_until(settled, 5), "the title bar kept changing")
        return crops[-1]

    def label_crop(self, w):
        x, y, width, height = TITLE_LABEL
        x0, y0, _, _ = w.geometry()
        return self.display.screenshot().region_colours(x0 + x, y0 + y, width, height)


if __name__ == "__main__":
    unittest.main()
