"""Sleeping tabs in the real program: a background tab left alone for the
idle time lets its page go (its header greys, its web process ends), a click
on it brings the page back with its history, and a sleeping tab closes
without waking."""

import os
import re
import time
import unittest

from tavrel_gui import (BrowserTestCase, Browser, ScreenReader, is_web_process, process_tree,
                        settled_tab_headers, wait_until)

ADDRESS_BOX = (400, 38)
BACK_BUTTON = (17, 37)
# Three seconds: long enough for the test's own steps, short for its waits.
IDLE_MINUTES = "0.05"


def page(name):
    return "<title>%s</title><body><p>%s</p></body>" % (name, name)


class SleepingTabsTest(BrowserTestCase):
    PAGES = {"/p/%d" % n: page("P %d" % n) for n in range(1, 4)}
    PAGES.update({"/q/%d" % n: page("Q %d" % n) for n in range(1, 4)})

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.screen = ScreenReader(cls.display)
        cls.addClassCleanup(cls.screen.close)

    def start(self, minutes=IDLE_MINUTES):
        home = self.temp_home()
        settings = os.path.join(home, "config", "tavrel")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\sleepminutes\\\\=%s\n" % minutes)
        b = self.start_browser([self.server.url("/p/1")], home=home, env={"TAVREL_TRACE": "1"})
        return b, b.main_window(timeout=40)

    # --- acting and looking ----------------------------------------------------------
    def wait_title(self, b, w, title):
        ok = wait_until(lambda: w.title() == title, 20)
        self.assertTrue(ok, "title %r, not %r; output:\n%s" % (w.title(), title, b.output()[-3000:]))

    def go(self, b, w, path, new_tab=False):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(path))
        self.display.key("ctrl+Return" if new_tab else "Return")

    def headers(self, b, w, count):
        h = settled_tab_headers(self.screen, w, lambda h: len(h) == count)
        self.assertIsNotNone(h, "no %d headers; output:\n%s" % (count, b.output()[-2000:]))
        return h

    def web_processes(self, b):
        return [p for p in process_tree(b.proc.pid) if is_web_process(p)]

    def wait_web_processes(self, b, n):
        ok = wait_until(lambda: len(self.web_processes(b)) == n, 20)
        self.assertTrue(ok, "%d web processes, not %d" % (len(self.web_processes(b)), n))

    def dimmed(self, b):
        """The header positions the trace last saw dimmed."""
        state = {}
        for pos, on in re.findall(r"^tavrel: \S+ tab (\d+) dimmed (\d)$", b.output(), re.M):
            state[int(pos)] = on == "1"
        return {pos for pos, on in state.items() if on}

    def darkest_caption_pixel(self, w, headers, i):
        """The darkest grey of the header's caption, away from its close button."""
        left, top, width, height = headers.rect(i)
        shot = self.screen.grab_window(w)
        return min(min(shot.pixel(x, y))
                   for x in range(left + 4, left + width - 20) for y in range(top + 3, top + height - 3))

    def requests_for(self, path):
        return sum(1 for r in self.server.requests if r.split("?", 1)[0] == path)

    # --- the tests --------------------------------------------------------------------
    def test_a_background_tab_sleeps_greys_and_wakes_with_its_history(self):
        b, w = self.start()
        self.wait_title(b, w, "P 1")
        self.go(b, w, "/q/1")
        self.wait_title(b, w, "Q 1")
        h = self.headers(b, w, 1)
        awake_grey = self.darkest_caption_pixel(w, h, 0)
        self.go(b, w, "/p/2", new_tab=True)
        self.wait_title(b, w, "P 2")

        # Left alone, the first tab sleeps: its web process goes, its header greys.
        self.assertTrue(wait_until(lambda: self.dimmed(b) == {0}, 20), b.output()[-3000:])
        self.wait_web_processes(b, 1)
        h = self.headers(b, w, 2)
        asleep_grey = wait_until(lambda: (lambda g: g if g > awake_grey + 40 else None)(
            self.darkest_caption_pixel(w, h, 0)), 5)
        self.assertIsNotNone(asleep_grey, "the sleeping header's caption is as dark as before")
        self.assertEqual(w.title(), "P 2")

        # A click brings it back on its page, with the page before it behind Back.
        loads_before = self.requests_for("/q/1")
        b.click_in(w, *h.header_point(0))
        self.wait_title(b, w, "Q 1")
        self.assertEqual(self.requests_for("/q/1"), loads_before + 1)
        self.assertTrue(wait_until(lambda: 0 not in self.dimmed(b), 10))
        b.click_in(w, *BACK_BUTTON)
        self.wait_title(b, w, "P 1")

        # The second tab, now behind, sleeps in turn and closes without waking.
        self.assertTrue(wait_until(lambda: self.dimmed(b) == {1}, 20), b.output()[-3000:])
        self.wait_web_processes(b, 1)
        loads_before = self.requests_for("/p/2")
        h = self.headers(b, w, 2)
        b.click_in(w, *h.close_point(1))
        self.headers(b, w, 1)
        time.sleep(0.5)
        self.assertEqual(self.requests_for("/p/2"), loads_before, "closing woke the tab")
        self.assertEqual(len(self.web_processes(b)), 1)
        self.assertEqual(w.title(), "P 1")
        self.assertTrue(b.running())

    def test_a_page_typed_into_stays_awake(self):
        # A form with text the user typed would be lost with the page.
        self.server.pages["/form"] = ("<title>FORM</title><body><input id=i autofocus></body>")
        b, w = self.start()
        self.wait_title(b, w, "P 1")
        self.go(b, w, "/form")
        self.wait_title(b, w, "FORM")
        x, y, _, _ = w.geometry()
        self.display.click(x + 300, y + 300)
        self.display.type_text("draft")
        self.go(b, w, "/p/3", new_tab=True)
        self.wait_title(b, w, "P 3")
        self.go(b, w, "/p/2", new_tab=True)
        self.wait_title(b, w, "P 2")
        # The plain middle tab sleeps; the one typed into does not.
        self.assertTrue(wait_until(lambda: self.dimmed(b) == {1}, 20), b.output()[-3000:])
        self.wait_web_processes(b, 2)
        time.sleep(4)
        self.assertEqual(self.dimmed(b), {1})


if __name__ == "__main__":
    unittest.main()
