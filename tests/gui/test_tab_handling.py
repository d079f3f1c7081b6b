"""The hand on the tab strip, in the real program: a header dragged to another
place, Ctrl+Shift+PageUp/PageDown, the header's menu (pin, close the others),
the speaker of a tab that plays sound and its mute, and a crowded strip whose
headers a click selects rather than closes.

Which tab is on show is read from the window's title; what the strip and the
engine did from the runtime's trace (TAVREL_TRACE=1); where the headers lie
from the screen."""

import io
import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import wave

from tavrel_gui import (Browser, BrowserTestCase, ScreenReader, settled_tab_headers, traced_events,
                        wait_until)

ADDRESS_BOX = (400, 38)
# A click on a tab's close button (the clones' handler is the template, control 2).
CLOSE_CLICKED = r"^tavrel: \S+ event Clicked form 1 handler 2 sender "


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head><body><p>%s</p>%s</body></html>"
            % (title, title, body))


def tone_wav(seconds=30, rate=8000):
    """A quiet sine tone, long enough to be playing whenever the test looks."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * i / rate)))
                               for i in range(rate * seconds)))
    return out.getvalue()


class TabHandlingTest(BrowserTestCase):
    PAGES = {
        "/a": page("A"), "/b": page("B"), "/c": page("C"), "/t": page("T"),
        # The page plays at a click anywhere on it: a page's sound may wait for the user.
        "/sound": page("Sound", "<audio id='s' src='/tone.wav' loop></audio><button style='width:100%;height:300px' "
                                "onclick=\"document.getElementById('s').play()\">play</button>"),
        "/tone.wav": (tone_wav(), "audio/wav"),
    }

    def setUp(self):
        super().setUp()
        self.home = self.temp_home()
        settings = os.path.join(self.home, "config", "tavrel")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % self.server.port)
        self.screen = ScreenReader(self.display)
        self.addCleanup(self.screen.close)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A sound server of the class's own with a null sink: the engine plays
        # into it as into a sound card.
        cls.pulse_dir = tempfile.mkdtemp(prefix="tavrel-pulse-")
        cls.addClassCleanup(shutil.rmtree, cls.pulse_dir, True)
        cls.pulse_server = None
        if shutil.which("pulseaudio"):
            socket = os.path.join(cls.pulse_dir, "native")
            env = dict(os.environ, HOME=cls.pulse_dir, XDG_RUNTIME_DIR=cls.pulse_dir)
            cls.pulse = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                 "--load=module-null-sink", "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % socket],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cls.addClassCleanup(cls.pulse.wait, 10)
            cls.addClassCleanup(cls.pulse.terminate)
            if wait_until(lambda: os.path.exists(socket), 10, 0.1):
                cls.pulse_server = "unix:" + socket

    # --- acting and looking ------------------------------------------------------------
    def start(self, first=None):
        """The program on the first page, or (none) on the session it left."""
        env = {"TAVREL_TRACE": "1"}
        if self.pulse_server:
            env["PULSE_SERVER"] = self.pulse_server
        self.browser = self.start_browser([self.server.url(first)] if first else [], env=env, home=self.home)
        self.window = self.browser.main_window(timeout=40)
        self.x0, self.y0, _, _ = self.window.geometry()

    def xdo(self, *commands):
        self.display.run(["xdotool"] + [str(c) for c in commands])

    def at(self, point):
        return self.x0 + point[0], self.y0 + point[1]

    def click(self, point, button=1):
        x, y = self.at(point)
        self.xdo("mousemove", x, y, "click", button)

    def open_tabs(self, *paths):
        """Each address opened in a tab of its own from the address box (Ctrl+Enter)."""
        for path in paths:
            self.xdo("mousemove", *self.at(ADDRESS_BOX), "click", 1, "key", "ctrl+a", "type", self.server.url(path))
            self.xdo("key", "ctrl+Return")
        want = 1 + len(paths)
        self.assertTrue(wait_until(lambda: len(traced_events(self.browser, "TabSelected")) and
                                   traced_events(self.browser, "TabSelected")[-1] == want - 1, 30, 0.1),
                        "the tabs did not open")

    def headers(self, n, what):
        h = settled_tab_headers(self.screen, self.window, lambda h: len(h) == n)
        if not h:
            self.fail("the strip never showed %d headers (%s)" % (n, what))
        return h

    def title_is(self, title):
        if not wait_until(lambda: self.window.title().startswith(title), 15, 0.1):
            self.fail("the window shows %r, not %r" % (self.window.title(), title))
        return True

    def key(self, *keys):
        self.xdo("key", "--delay", 60, *keys)

    def trace_count(self, pattern):
        return len(re.findall(pattern, self.browser.output(), re.M))

    def moves(self):
        """The strip's header moves so far, as (from, to)."""
        return [(int(a), int(b)) for a, b in
                re.findall(r"^tavrel: \S+ tab (\d+) moved to (\d+)$", self.browser.output(), re.M)]

    def menu_pick(self, point, downs):
        """Right-click on a header, then the item downs steps down the menu."""
        before = self.trace_count(r"^tavrel: menu item ")
        self.click(point, button=3)
        self.assertTrue(wait_until(lambda: self.trace_count(r"^tavrel: menu item ") > before, 10, 0.1),
                        "no menu came")
        time.sleep(0.3)
        self.key(*["Down"] * downs, "Return")

    # --- the tests -----------------------------------------------------------------------
    def test_a_dragged_header_and_the_keys_move_tabs(self):
        self.start("/a")
        self.open_tabs("/b", "/c")
        h = self.headers(3, "three tabs")
        self.assertTrue(self.title_is("C"))

        # The first header dragged past the third one's middle, in steps.
        x, y = self.at(h.header_point(0))
        tx, _ = self.at(h.header_point(2))
        self.xdo("mousemove", x, y, "mousedown", 1)
        for k in range(1, 11):
            self.xdo("mousemove", x + (tx + 20 - x) * k // 10, y)
            time.sleep(0.03)
        self.xdo("mouseup", 1)
        # The tab moves as the pointer passes each header, one place at a time.
        self.assertTrue(wait_until(lambda: self.moves() == [(0, 1), (1, 2)], 10, 0.1),
                        "the drag made the moves %s" % self.moves())
        self.key("ctrl+1")
        self.assertTrue(self.title_is("B"), "Ctrl+1 shows %r, not what was second" % self.window.title())

        # The tab on show one place right, then back.
        self.key("ctrl+shift+Next")
        self.assertTrue(wait_until(lambda: self.moves()[-1:] == [(0, 1)] and len(self.moves()) == 3, 10, 0.1),
                        "Ctrl+Shift+PageDown made the moves %s" % self.moves())
        self.key("ctrl+1")
        self.assertTrue(self.title_is("C"))
        self.key("ctrl+2", "ctrl+shift+Prior", "ctrl+1")
        self.assertTrue(self.title_is("B"))

        # Dragged along and let go well below the strip, the tab goes back.
        h = self.headers(3, "after the keys")
        x, y = self.at(h.header_point(0))
        before = len(self.moves())
        self.xdo("mousemove", x, y, "mousedown", 1)
        for k in range(1, 11):
            self.xdo("mousemove", x + 25 * k, y + (0 if k < 8 else 100 * (k - 7)))
            time.sleep(0.03)
        self.xdo("mouseup", 1)
        self.assertTrue(wait_until(lambda: len(self.moves()) > before + 1 and self.moves()[-1][1] == 0, 10, 0.1),
                        "the tab did not go back: %s" % self.moves()[before:])
        # The keys go where the pointer is: back over the window.
        self.xdo("mousemove", x, y)
        self.key("ctrl+3")
        self.assertTrue(self.title_is("A"))
        self.key("ctrl+1")
        self.assertTrue(self.title_is("B"))

        # Ended and started again, the session brings the tabs back in their new order.
        self.browser.stop()
        self.start()
        self.headers(3, "the restored session")
        self.click((400, 300))
        self.key("ctrl+3")
        self.assertTrue(self.title_is("A"))
        self.key("ctrl+2")
        self.assertTrue(self.title_is("C"))

    def test_close_other_tabs_keeps_a_pinned_tab(self):
        self.start("/a")
        self.open_tabs("/b", "/c")
        h = self.headers(3, "three tabs")
        # Pin the second tab (its menu's third item): it goes first, narrow.
        self.menu_pick(h.header_point(1), 3)
        self.assertTrue(wait_until(lambda: "tab 1 moved to 0" in self.browser.output(), 10, 0.1))
        h = self.headers(3, "one pinned")
        self.assertLess(h.rect(0)[2], h.rect(1)[2] / 2, "the pinned header is not narrow")
        # "Close other tabs" (the sixth item) on the last header.
        self.menu_pick(h.header_point(2), 6)
        h = self.headers(2, "the others closed")
        self.key("ctrl+1")
        self.assertTrue(self.title_is("B"), "the pinned tab went: %r" % self.window.title())
        self.key("ctrl+2")
        self.assertTrue(self.title_is("C"))

        # The pin lasts through the session.
        self.browser.stop()
        self.start()
        h = self.headers(2, "the restored session")
        self.assertLess(h.rect(0)[2], h.rect(1)[2] / 2, "the restored pinned header is not narrow")

    def test_a_tab_playing_sound_shows_a_speaker_that_mutes_it(self):
        if not self.pulse_server:
            self.skipTest("no sound server (pulseaudio) to play into")
        self.start("/a")
        self.open_tabs("/sound")
        self.assertTrue(self.title_is("Sound"))
        time.sleep(0.5)
        self.click((400, 250))
        self.assertTrue(wait_until(lambda: "view playing 1" in self.browser.output(), 30, 0.2),
                        "the engine never said the page plays sound")
        self.assertTrue(wait_until(lambda: re.search(r"tab 1 sound 1$", self.browser.output(), re.M), 10, 0.1))
        h = self.headers(2, "the sound tab")
        # The speaker lies at the header's left end.
        left, top, width, height = h.rect(1)
        self.click((left + 10, top + height // 2))
        self.assertTrue(wait_until(lambda: "view muted 1" in self.browser.output(), 10, 0.1),
                        "the engine's view was not muted")
        self.assertTrue(wait_until(lambda: re.search(r"tab 1 sound 2$", self.browser.output(), re.M), 10, 0.1))
        # The speaker click does not select the header.
        self.click((left + 10, top + height // 2))
        self.assertTrue(wait_until(lambda: "view muted 0" in self.browser.output(), 10, 0.1))

    def test_a_click_on_a_crowded_header_selects_it(self):
        self.start("/t")
        self.xdo("mousemove", *self.at(ADDRESS_BOX), "click", 1, "key", "ctrl+a", "type", self.server.url("/t"))
        self.xdo("key", "--delay", 40, *["ctrl+Return"] * 64)
        self.assertTrue(wait_until(lambda: (traced_events(self.browser, "TabSelected") or [0])[-1] == 64, 120, 0.2))
        # Every page in, so no title arrives to change the widths under the clicks.
        self.assertTrue(wait_until(lambda: self.server.requests.count("/t") >= 65, 120, 0.2))
        time.sleep(1)
        closes = self.trace_count(CLOSE_CLICKED)
        # Three headers left of the selected one, each hit in its middle.
        for k in range(3):
            h = settled_tab_headers(self.screen, self.window, lambda h: len(h) > 7 and h.selected is not None, 30)
            self.assertIsNotNone(h, "no settled strip")
            i = h.selected - 2
            left, _, width, _ = h.rect(i)
            self.click((left + width // 2, h.centre_y))
            self.assertIsNotNone(settled_tab_headers(self.screen, self.window, lambda h: h.selected == i, 10),
                                 "header %d was not selected" % i)
        self.assertEqual(self.trace_count(CLOSE_CLICKED),
                         closes, "a click meant to select closed a tab")
        self.assertNotIn("TabClose", self.browser.output())


if __name__ == "__main__":
    unittest.main()
