"""A thousand tabs restored from a session on the real program: only the tab
on show loads, Ctrl+9 wakes the last one, the strip's wheel brings its header
into view where a click selects it, and an orderly end writes the session
back whole, every tab in its place.

The session file is written here, in the format the program keeps
(src/platform/common/session_format.h); which tab is selected and how far
the strip scrolled are read from the runtime's trace (TAVREL_TRACE=1)."""

import os
import time
import unittest

from tavrel_gui import BrowserTestCase, ScreenReader, settled_tab_headers, traced_events, wait_until
from test_session import parse_session, session_files, unescape

TABS = 1000
PAGE_BODY = (600, 400)


def page(i):
    return "<html><head><meta charset='utf-8'><title>Tab %d</title></head><body><p>tab %d</p></body></html>" % (i, i)


class ManyTabsTest(BrowserTestCase):
    PAGES = {"/p%d" % i: page(i) for i in range(1, TABS + 1)}

    def write_home(self):
        home = self.temp_home()
        config = os.path.join(home, "config", "tavrel")
        sessions = os.path.join(home, "data", "tavrel", "sessions")
        os.makedirs(config)
        os.makedirs(sessions)
        with open(os.path.join(config, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % self.server.port)
        lines = ["tavrel-session 1", "clean 1", "current 1"]
        lines += ["tab 0 0 =%s =Tab%%20%d =" % (self.server.url("/p%d" % i), i) for i in range(1, TABS + 1)]
        lines.append("end %d 0" % TABS)
        with open(os.path.join(sessions, "1"), "w") as f:
            f.write("\n".join(lines) + "\n")
        return home

    def requested(self, i):
        return "/p%d" % i in self.server.requests

    def wait_selected(self, b, position, what):
        ok = wait_until(lambda: (traced_events(b, "TabSelected") or [None])[-1] == position, 30, 0.1)
        self.assertTrue(ok, "%s: the last selection was %r" % (what, (traced_events(b, "TabSelected") or [None])[-1]))

    def wait_title(self, w, i, what):
        ok = wait_until(lambda: "Tab %d" % i in (w.title() or ""), 30, 0.1)
        self.assertTrue(ok, "%s: the window is named %r" % (what, w.title()))

    def test_a_thousand_tabs_restore_are_reached_and_saved_whole(self):
        home = self.write_home()
        b = self.start_browser(env={"TAVREL_TRACE": "1"}, home=home)
        w = b.main_window(timeout=40)
        self.wait_title(w, 1, "the restored tab on show")
        # The window is named after the saved title before the page comes.
        self.assertTrue(wait_until(lambda: self.requested(1), 20), "the tab on show's page was not asked for")
        # The others sleep until they are shown: none of their pages was asked for.
        time.sleep(0.5)
        self.assertEqual([r for r in self.server.requests if r.startswith("/p")], ["/p1"])

        # Ctrl+9: the last tab, asleep until now, wakes with its page.
        b.click_in(w, *PAGE_BODY)
        self.display.key("ctrl+9")
        self.wait_selected(b, TABS - 1, "Ctrl+9")
        self.wait_title(w, TABS, "Ctrl+9")
        self.assertTrue(wait_until(lambda: self.requested(TABS), 20), "the last tab's page was not asked for")

        # Back to the first; then the wheel over the strip takes its headers
        # to their end, where the last header shows and a click selects it.
        self.display.key("ctrl+1")
        self.wait_selected(b, 0, "Ctrl+1")
        self.wait_title(w, 1, "Ctrl+1")
        screen = ScreenReader(self.display)
        self.addCleanup(screen.close)
        h = settled_tab_headers(screen, w, lambda h: h.selected == 0, 20)
        self.assertTrue(h, "the strip never showed the first header selected")
        x0, y0, _, _ = w.geometry()
        x, y = h.header_point(0)
        self.display.run(["xdotool", "mousemove", str(x0 + x), str(y0 + y),
                          "click", "--repeat", str(TABS), "--delay", "1", "5"])

        # The wheel turns on past the end, where the strip stays: wait until
        # its scrolls have stopped.
        seen = []

        def settled():
            seen.append(len(traced_events(b, "TabsScrolled")))
            return len(seen) >= 4 and seen[-1] == seen[-4] and seen[-1] > 0
        self.assertTrue(wait_until(settled, 60, 0.3), "the strip kept scrolling")
        first = traced_events(b, "TabsScrolled")[-1]
        self.assertGreater(first, TABS - 100, "the wheel did not take the strip near its end")
        h = settled_tab_headers(screen, w, lambda h: h.selected is None and first + len(h) == TABS, 20)
        self.assertTrue(h, "the strip's end never showed the last header (first shown %d)" % first)
        self.assertEqual(traced_events(b, "TabsScrolled")[-1], first, "the strip moved on past its end")
        x, y = h.header_point(len(h) - 1)
        self.display.click(x0 + x, y0 + y)
        self.wait_selected(b, TABS - 1, "a click on the last header")
        self.wait_title(w, TABS, "a click on the last header")

        # An orderly end writes the session back whole: every tab in its place.
        b.stop()
        files = session_files(home)
        self.assertEqual(len(files), 1, files)
        with open(files[0], "rb") as f:
            text = f.read()
        tabs, closed, current = parse_session(text)
        self.assertIn(b"clean 1\n", text)
        self.assertEqual(len(tabs), TABS)
        self.assertEqual(current, TABS)
        self.assertEqual([unescape(t.split(" ")[3]) for t in tabs],
                         [self.server.url("/p%d" % i) for i in range(1, TABS + 1)])
        self.assertEqual(closed, [])


if __name__ == "__main__":
    unittest.main()
