"""Esc stops a load whatever state it is in, from the page or the address
box, and the load's figure goes from the address box with it."""

import re
import threading
import time
import unittest

from tavrel_gui import BrowserTestCase, DripServer, wait_until

ADDRESS_BOX = (400, 38)
PAGE_BODY = (600, 400)
PROGRESS_LABEL = "1:14"   # the figure inside the address box, as the trace names it


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head><body>%s</body></html>"
            % (title, body))


class StopTest(BrowserTestCase):
    PAGES = {"/": page("Start")}

    def start(self):
        b = self.start_browser([self.server.url("/")], env={"TAVREL_TRACE": "1"})
        w = b.main_window()
        self.assertTrue(wait_until(lambda: w.title() == "Start", 20), w.title())
        return b, w

    def figure_shown(self, b):
        shown = re.findall(r" set %s prop Visible = (\d)" % PROGRESS_LABEL, b.output())
        return bool(shown) and shown[-1] == "1"

    def test_esc_stops_a_load_in_any_state(self):
        cases = [
            # what, the server answers after (s), Esc after (s), where Esc is pressed
            ("nothing drawn yet, Esc in the page", 3.0, 0.3, "page"),
            ("nothing drawn yet, Esc in the address box", 3.0, 0.3, "box"),
            ("the page has begun to come", 0.0, 1.5, "page"),
        ]
        for what, delay, after, where in cases:
            with self.subTest(what):
                # Held for `delay`, then dribbled over four seconds.
                drip = DripServer(page("Slow", "<p>" + "x" * 200_000 + "</p>").encode(), seconds=4.0,
                                  drops=40, held=delay > 0)
                self.addCleanup(drip.stop)
                if delay:
                    threading.Timer(delay, drip.release.set).start()
                b, w = self.start()
                b.click_in(w, *ADDRESS_BOX)
                self.display.key("ctrl+a")
                self.display.type_text(drip.url())
                self.display.key("Return")
                self.assertTrue(wait_until(drip.started.is_set, 10), "the slow page was never asked for")
                time.sleep(after)
                if where == "page":
                    b.click_in(w, *PAGE_BODY)
                self.assertTrue(self.figure_shown(b), "no figure while loading")
                loads_ended = b.output().count("event DownloadComplete ")
                self.display.key("Escape")
                self.assertTrue(wait_until(lambda: b.output().count("event DownloadComplete ") > loads_ended, 5),
                                "Esc did not stop the load")
                # Past the time the page would have come: it did not, and no figure stays.
                time.sleep(delay + 1.0)
                if delay:
                    self.assertNotEqual(w.title(), "Slow")
                self.assertFalse(self.figure_shown(b), "the figure stayed after the stop")
                self.assertTrue(b.running())
                b.stop()


if __name__ == "__main__":
    unittest.main()
