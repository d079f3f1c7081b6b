"""Sixty tabs on the real program: the headers no longer fit the window, so
the strip scrolls them, with the wheel and with the arrows at its end. Every
header can be brought into view and clicked, the selected one comes back
into view when a tab opens, and the new-tab button stays within reach.

Which header is which is read from the runtime's trace (TAVREL_TRACE=1): the
strip reports the first header it shows after each scroll and the position
of each selection; where the headers lie is read from the screen."""

import os
import shutil
import tempfile
import time
import unittest

from tavrel_gui import (Browser, BrowserTestCase, ScreenReader, tab_arrows, tab_headers, traced_events,
                        wait_until)

TABS = 60
ADDRESS_BOX = (400, 38)
PAGE = "<html><head><meta charset='utf-8'><title>Tab</title></head><body><p>overflow</p></body></html>"
BACK, ON = 0, 1
# Headers the wheel moves on before the arrows take over.
WHEEL_ON = 20


class TabOverflowTest(BrowserTestCase):
    PAGES = {"/": PAGE, "/t": PAGE}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.home = tempfile.mkdtemp(prefix="tavrel-overflow-")
        cls.addClassCleanup(shutil.rmtree, cls.home, True)
        settings = os.path.join(cls.home, "config", "tavrel")
        os.makedirs(settings)
        # The new-tab button opens the home page: this server's.
        with open(os.path.join(settings, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % cls.server.port)
        cls.browser = cls.for_class(Browser(cls.display, [cls.server.url("/t")], env={"TAVREL_TRACE": "1"},
                                            home=cls.home))
        cls.window = cls.browser.main_window(timeout=40)
        cls.screen = ScreenReader(cls.display)
        cls.addClassCleanup(cls.screen.close)
        cls.x0, cls.y0, _, _ = cls.window.geometry()

    # --- acting and looking ------------------------------------------------------------
    def xdo(self, *commands):
        self.display.run(["xdotool"] + [str(c) for c in commands])

    def click(self, point, button=1, repeat=1):
        self.xdo("mousemove", self.x0 + point[0], self.y0 + point[1],
                 "click", "--repeat", repeat, "--delay", 30, button)

    def shot(self):
        return self.screen.grab_window(self.window)

    def strip(self, fits, what, timeout=30):
        """The headers and the arrows once fits(headers, arrows, shot) holds on
        two reads 0.1 s apart that agree: a busy program shows its last frame
        for a while, and a single read could catch it."""
        def look():
            shot = self.shot()
            h = tab_headers(shot)
            arrows = tab_arrows(shot, h) if h else None
            if not h or not fits(h, arrows, shot):
                return None
            time.sleep(0.1)
            shot = self.shot()
            again = tab_headers(shot)
            if again and again.spans == h.spans and again.selected == h.selected and fits(again, arrows, shot):
                return again, arrows
            return None
        found = wait_until(look, timeout, 0.05)
        if not found:
            shot = self.shot()
            h = tab_headers(shot)
            self.fail("the strip never showed %s; it shows %s, arrows %s" % (
                what, h and (len(h), h.selected), h and tab_arrows(shot, h) and tab_arrows(shot, h).boxes))
        return found

    def wait_event(self, name, a, what):
        """Waits for the traced event with that first argument as the latest of its kind."""
        if not wait_until(lambda: (traced_events(self.browser, name) or [None])[-1] == a, 60, 0.2):
            self.fail("%s: the last %s was %r, expected %d" % (what, name, (traced_events(self.browser, name) or
                                                                           [None])[-1], a))

    def first_shown(self):
        return (traced_events(self.browser, "TabsScrolled") or [0])[-1]

    # --- the test ------------------------------------------------------------------------
    def test_every_header_and_the_new_tab_button_can_be_reached(self):
        def can(arrows, shot, h, which):
            return arrows is not None and arrows.can_scroll(shot, which, h.centre_y)

        self.strip(lambda h, a, s: len(h) == 1, "the first tab")
        # Ctrl+Enter opens the address box's text in a new tab each time.
        self.xdo("mousemove", self.x0 + ADDRESS_BOX[0], self.y0 + ADDRESS_BOX[1], "click", 1,
                 "key", "ctrl+a", "type", self.server.url("/t"))
        self.xdo("key", "--delay", 40, *["ctrl+Return"] * (TABS - 1))
        self.wait_event("TabSelected", TABS - 1, "opening %d tabs" % TABS)
        # Sixty web processes start on a loaded machine: the bound is generous.
        self.assertTrue(wait_until(lambda: self.server.requests.count("/t") >= TABS, 180, 0.2),
                        "%d of %d pages loaded" % (self.server.requests.count("/t"), TABS))

        # The newest tab's header shows, selected, last in the row, with the
        # new-tab button behind it and the arrows at the end of the row.
        h, arrows = self.strip(lambda h, a, s: h.selected == len(h) - 1 and can(a, s, h, BACK) and not can(a, s, h, ON),
                               "the newest header last in the row, the strip at its end")
        self.assertLess(len(h), TABS)
        self.assertLessEqual(h.new_tab_point()[0] + 7, arrows.boxes[BACK][0], "the new-tab button runs into the arrows")

        # The wheel over the headers takes them back to the first one, which a click selects.
        self.click(h.header_point(0), button=4, repeat=TABS)
        self.wait_event("TabsScrolled", 0, "the wheel back to the first header")
        h, _ = self.strip(lambda h, a, s: h.selected is None and not can(a, s, h, BACK) and can(a, s, h, ON),
                          "the first headers, the selected one scrolled away")
        self.click(h.header_point(0))
        self.wait_event("TabSelected", 0, "a click on the first header")
        h, _ = self.strip(lambda h, a, s: h.selected == 0, "the first header selected")

        # The wheel the other way, part of the way; then the on arrow, one
        # header a click, up to the last header.
        steps = WHEEL_ON
        self.click(h.header_point(0), button=5, repeat=steps)
        self.wait_event("TabsScrolled", steps, "the wheel on")
        h, _ = self.strip(lambda h, a, s: h.selected is None and can(a, s, h, BACK), "the strip after the wheel")
        while self.first_shown() + len(h) < TABS:
            self.assertLess(steps, TABS, "the on arrow never reached the last header")
            self.click(arrows.point(ON, h.centre_y))
            steps += 1
            self.wait_event("TabsScrolled", steps, "the on arrow, click %d" % steps)
            h, _ = self.strip(lambda h, a, s: h.selected is None and can(a, s, h, BACK), "the strip after an arrow")
        h, _ = self.strip(lambda h, a, s: h.selected is None and not can(a, s, h, ON), "the strip at its end")
        self.assertEqual(steps + len(h), TABS, "the last header shown at the end of the scroll")
        # The back arrow goes one back.
        self.click(arrows.point(BACK, h.centre_y))
        self.wait_event("TabsScrolled", steps - 1, "the back arrow")
        h, _ = self.strip(lambda h, a, s: can(a, s, h, ON), "the strip one back from its end")

        # A header far from the first, out of sight before the scroll, is clicked and selected.
        far = len(h) - 2
        self.click(h.header_point(far))
        self.wait_event("TabSelected", steps - 1 + far, "a click on a far header")
        h, _ = self.strip(lambda h, a, s: h.selected == far, "the far header selected")

        # The new-tab button opens a tab; its header comes into view, selected.
        def home_requests():
            return sum(1 for r in self.server.requests if r.startswith("/?"))
        requests = home_requests()
        self.click(h.new_tab_point())
        self.wait_event("TabSelected", TABS, "the new-tab button")
        self.strip(lambda h, a, s: h.selected == len(h) - 1 and not can(a, s, h, ON),
                   "the new header in view, last in the row")
        self.assertTrue(wait_until(lambda: home_requests() > requests, 20), "the home page loaded")
        self.assertTrue(self.browser.running())


if __name__ == "__main__":
    unittest.main()
