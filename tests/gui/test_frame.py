"""The skinned frame of the real program: its rings and cut corners, the
sizing cursors over the border, border and title drags, and maximise to the
work area beside a desktop panel."""

import os
import re
import subprocess
import time
import unittest

from tavrel_gui import MAIN_SIZE, Browser, BrowserTestCase, wait_until

# Outermost first.
RINGS = [(46, 79, 140), (59, 101, 181), (66, 113, 201)]
HOOKS = {"TAVREL_TEST_HOOKS": "1"}
PAGE = {"/p": "<html><head><title>P</title></head><body>p</body></html>"}
SYSTEM_PYTHON = "/usr/bin/python3"

# A dock window that reserves a strip along one edge of the screen, as a
# desktop panel does. Run by the system's Python, which has the GTK bindings.
PANEL_SCRIPT = r"""
import sys, subprocess, gi
gi.require_version('Gtk', '3.0'); gi.require_version('Gdk', '3.0'); gi.require_version('GdkX11', '3.0')
from gi.repository import Gtk, Gdk, GdkX11
W, H, T = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
w = Gtk.Window()
w.set_type_hint(Gdk.WindowTypeHint.DOCK)
w.set_decorated(False)
w.move(0, H - T); w.set_default_size(W, T)
w.realize()
strut = [0, 0, 0, T, 0, 0, 0, 0, 0, 0, 0, W - 1]
subprocess.run(['xprop', '-id', str(w.get_window().get_xid()), '-f', '_NET_WM_STRUT_PARTIAL', '32c',
                '-set', '_NET_WM_STRUT_PARTIAL', ','.join(map(str, strut))], check=True)
w.show_all()
Gtk.main()
"""


def has_system_gtk_bindings():
    if not os.access(SYSTEM_PYTHON, os.X_OK):
        return False
    p = subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0')"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return p.returncode == 0


def drag(display, x, y, dx, dy, steps=10):
    display.move(x - 1, y)
    display.move(x, y)
    display.run(["xdotool", "mousedown", "1"])
    for i in range(1, steps + 1):
        display.move(x + dx * i // steps, y + dy * i // steps)
        time.sleep(0.03)
    display.run(["xdotool", "mouseup", "1"])


def double_click(display, x, y):
    # A press within twice the double-click time (GTK's default: 400 ms) of
    # an earlier double click, at the same spot of the window, makes it a
    # triple click, and the pair's second press then starts a new count.
    time.sleep(0.9)
    display.move(x, y)
    display.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


class FrameTest(BrowserTestCase):
    PAGES = PAGE

    def start(self):
        b = Browser(self.display, [self.server.url("/p")], env=HOOKS)
        win = b.main_window()
        self.assertTrue(wait_until(lambda: win.title() == "P", 20), b.output()[-2000:])
        return b, win

    def test_rings_and_cut_corners(self):
        before = self.display.screenshot()
        b, win = self.start()
        with b:
            x0, y0, w, h = win.geometry()
            self.assertEqual((w, h), MAIN_SIZE)
            shot = self.display.screenshot()
            at = lambda x, y: shot.pixel(x0 + x, y0 + y)
            outside = lambda x, y: before.pixel(x0 + x, y0 + y)
            # Three one-pixel rings on rows and columns 0-2 from the top and
            # left, and on the three before the last from the right and bottom.
            for i, ring in enumerate(RINGS):
                for where, (x, y) in {"top": (400, i), "left": (i, 300), "bottom": (400, h - 2 - i),
                                      "right": (w - 2 - i, 300)}.items():
                    with self.subTest(ring=i, edge=where):
                        self.assertEqual(at(x, y), ring)
            # The shape leaves out the last column and row and cuts each corner.
            for x, y in [(w - 1, 300), (400, h - 1), (0, 0), (w - 2, 0), (0, h - 2), (w - 2, h - 2)]:
                with self.subTest(outside=(x, y)):
                    self.assertEqual(at(x, y), outside(x, y))
            # Next to a cut corner the window is there.
            self.assertEqual(at(1, 0), RINGS[0])
            self.assertEqual(at(0, 1), RINGS[0])

    def test_cursor_over_each_border_zone(self):
        b, win = self.start()
        with b:
            x0, y0, w, h = win.geometry()
            zones = [
                ("top-left", (2, 2), "nwse-resize"), ("top", (400, 1), "ns-resize"),
                ("top-right", (w - 3, 2), "nesw-resize"), ("right", (w - 2, 300), "ew-resize"),
                ("bottom-right", (w - 3, h - 3), "nwse-resize"), ("bottom", (400, h - 2), "ns-resize"),
                ("bottom-left", (2, h - 3), "nesw-resize"), ("left", (1, 300), "ew-resize"),
            ]
            for name, (x, y), cursor in zones:
                with self.subTest(zone=name):
                    # Two steps, so that the last one is a motion inside the zone.
                    self.display.move(x0 + x + (1 if x < w // 2 else -1), y0 + y)
                    self.display.move(x0 + x, y0 + y)
                    shown = wait_until(lambda: (win.prop("_TAVREL_CURSOR") or "").strip('"') == cursor, 3)
                    self.assertTrue(shown, "%s: %r" % (name, win.prop("_TAVREL_CURSOR")))

    def test_border_drag_widens_and_the_controls_follow(self):
        b, win = self.start()
        with b:
            x0, y0, w, h = win.geometry()
            drag(self.display, x0 + w - 3, y0 + 300, 100, 0)
            self.assertTrue(wait_until(lambda: win.geometry() == (x0, y0, w + 100, h), 5), win.geometry())
            ring = lambda: self.display.screenshot().pixel(x0 + w + 100 - 2, y0 + 300)
            self.assertTrue(wait_until(lambda: ring() == RINGS[0], 5), ring())
            # The maximise button moved with the right edge: pressing it there maximises.
            b.click_in(win, (w + 100 - 42 - 3) - 25 + 12, 11)
            work_area = (-3, -3, self.display.width + 7, self.display.height + 7)
            self.assertTrue(wait_until(lambda: win.geometry() == work_area, 5), win.geometry())

    def test_title_drag_moves_and_double_click_toggles(self):
        b, win = self.start()
        with b:
            x0, y0, w, h = win.geometry()
            drag(self.display, x0 + 300, y0 + 10, 40, 30)
            self.assertTrue(wait_until(lambda: win.geometry() == (x0 + 40, y0 + 30, w, h), 5), win.geometry())
            moved = win.geometry()

            # A press and release without moving is a click: the window stays.
            self.display.click(moved[0] + 300, moved[1] + 10)
            time.sleep(0.3)
            self.assertEqual(win.geometry(), moved)

            # The whole screen, grown by the margin: no panel is reserved here.
            double_click(self.display, moved[0] + 300, moved[1] + 10)
            work_area = (-3, -3, self.display.width + 7, self.display.height + 7)
            self.assertTrue(wait_until(lambda: win.geometry() == work_area, 5), win.geometry())
            double_click(self.display, -3 + 300, -3 + 10)
            self.assertTrue(wait_until(lambda: win.geometry() == moved, 5), win.geometry())


@unittest.skipUnless(has_system_gtk_bindings(), "needs the system Python's GTK bindings for a panel")
class PanelTest(BrowserTestCase):
    """Under a window manager, beside a 30-pixel panel along the bottom."""

    PAGES = PAGE
    WINDOW_MANAGER = True
    PANEL = 30

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.panel = subprocess.Popen([SYSTEM_PYTHON, "-c", PANEL_SCRIPT, str(cls.display.width),
                                      str(cls.display.height), str(cls.PANEL)],
                                     env=cls.display.env(), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        cls.addClassCleanup(cls.panel.wait)
        cls.addClassCleanup(cls.panel.terminate)
        reserved = "%d, %d" % (cls.display.width, cls.display.height - cls.PANEL)
        if not wait_until(lambda: reserved in cls.display.run(["xprop", "-root", "_NET_WORKAREA"]), 10):
            # openbox reserves a dock's strut; skipping here would let the
            # test pass unseen whenever the panel is slow or broken.
            ended = cls.panel.poll()
            raise RuntimeError("no panel strip was reserved (panel %s)"
                               % ("ended with %d" % ended if ended is not None else "still running"))

    def test_maximise_fills_the_work_area_and_restore_returns(self):
        with Browser(self.display, [self.server.url("/p")], env={"TAVREL_TRACE": "1"}) as b:
            win = b.main_window()
            self.assertTrue(wait_until(lambda: win.title() == "P", 20))
            start = win.geometry()
            work_area = (-3, -3, self.display.width + 7, self.display.height - self.PANEL + 7)
            # The window manager pulls the growing window inside the usable
            # screen and reports it while the maximise is still under way;
            # with the page at rest those reports come back soonest, so the
            # second round waits for that.
            for rest in (0, 2):
                with self.subTest(rest=rest):
                    time.sleep(rest)
                    double_click(self.display, start[0] + 300, start[1] + 10)
                    self.assertTrue(wait_until(lambda: win.geometry() == work_area, 5), win.geometry())
                    double_click(self.display, -3 + 300, -3 + 10)
                    self.assertTrue(wait_until(lambda: win.geometry() == start, 5), win.geometry())

            # The manager draws no frame around this window. A frame the
            # program believed in for a moment, while the manager took the
            # window on or moved it, would have shrunk the window for good.
            main = re.search(r"event Created form 1 handler 0 sender (\d+):0", b.output()).group(1)
            frames = set(re.findall(r"report %s:0 \S+ \S+ frame (\S+)" % main, b.output()))
            self.assertEqual(frames, {"0,0,0,0"})


if __name__ == "__main__":
    unittest.main()
