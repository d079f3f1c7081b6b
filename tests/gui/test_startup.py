"""The real program starts, lays out its main window and ends cleanly."""

import os
import time
import unittest

from tavrel_gui import MAIN_SIZE, Browser, BrowserTestCase, is_web_process, process_tree, wait_until

INSTANCE_CLASS = "kstllq101qllstk"
# The three rings of the drawn frame, outermost first.
FRAME_RINGS = [(46, 79, 140), (59, 101, 181), (66, 113, 201)]
# The exit button of the title bar, in the main window (one tab open).
EXIT_BUTTON = (802 + 21, 3 + 8)


def is_grey(c, tolerance=6):
    return max(c) - min(c) <= tolerance


class MainWindowTest(BrowserTestCase):
    """One program showing a local page, looked at from outside."""

    TITLE = "测试页面 Tavrel"
    PAGES = {"/start": "<html><head><meta charset='utf-8'><title>%s</title></head>"
                       "<body>start</body></html>" % TITLE}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.browser = cls.for_class(Browser(cls.display, [cls.server.url("/start")]))
        cls.window = cls.browser.main_window()

    def test_main_window_is_borderless_at_its_form_rectangle(self):
        self.assertEqual(self.window.geometry(), (50, 50) + MAIN_SIZE)
        hints = self.window.prop("_MOTIF_WM_HINTS")
        self.assertIsNotNone(hints, "the window asks for no decorations")
        flags, _functions, decorations = [int(v, 16) for v in hints.split(",")[:3]]
        self.assertTrue(flags & 2, "decorations field given")
        self.assertEqual(decorations, 0)

    def test_class_name_is_the_instance_mark(self):
        self.assertEqual(self.window.wm_class(), [INSTANCE_CLASS, INSTANCE_CLASS])

    def test_controls_stand_where_the_layout_puts_them(self):
        # The page's title reaches the title bar: the start-up work is done.
        self.assertTrue(wait_until(lambda: self.window.title() == self.TITLE, 20), self.browser.output()[-3000:])
        shot = self.display.screenshot()
        x0, y0, w, h = self.window.geometry()
        at = lambda x, y: shot.pixel(x0 + x, y0 + y)

        # The frame canvas lies under everything and keeps its three rings.
        for i, ring in enumerate(FRAME_RINGS):
            with self.subTest(ring=i):
                self.assertEqual(at(i, 300), ring, "left edge")
                self.assertEqual(at(w - 2 - i, 300), ring, "right edge")
                self.assertEqual(at(300, i), ring, "top edge")
                self.assertEqual(at(300, h - 2 - i), ring, "bottom edge")

        # The title label at 3,3 (841 x 20): its blue picture stretched over it.
        for y in (4, 12, 21):
            r, g, b = at(400, y)
            self.assertGreater(b, r + 60, "title label blue at y=%d" % y)
        self.assertGreater(at(400, 4)[2], at(400, 21)[2], "light at the top")

        # The toolbar background at 3,23 (840 x 30): a grey gradient, seen
        # in the gap between Refresh and the address box.
        top, bottom = at(148, 25), at(148, 50)
        self.assertTrue(is_grey(top) and is_grey(bottom), (top, bottom))
        self.assertGreater(top[0], bottom[0] + 8, "lighter at the top")

        # The address box at 156,28 (600 x 20): white, above the address frame.
        self.assertEqual(at(400, 38), (255, 255, 255))
        self.assertEqual(at(740, 33), (255, 255, 255))

    def test_page_title_becomes_the_window_caption(self):
        # Engine events reach the program with the tab's view as sender.
        self.assertEqual(wait_until(lambda: self.window.title() == self.TITLE and self.window.title(), 20),
                         self.TITLE, self.browser.output()[-3000:])
        self.assertIn("/start", self.server.requests)

    def test_the_command_lines_page_is_loaded_once_in_one_web_process(self):
        # It is asked for before the tab exists, and the tab takes that load
        # over: a second request or a second web process would mean the tab
        # loaded it again, or the early view was left behind.
        self.assertTrue(wait_until(lambda: self.window.title() == self.TITLE, 20), self.browser.output()[-3000:])
        time.sleep(0.5)
        self.assertEqual(self.server.requests.count("/start"), 1, self.server.requests)
        web = [p for p in process_tree(self.browser.proc.pid) if is_web_process(p)]
        self.assertEqual(len(web), 1, web)


class ExitTest(BrowserTestCase):
    """Every way in ends with the exit button: code 0, no crash report."""

    def start_and_exit(self, args=(), env=None):
        with Browser(self.display, args, env) as b:
            win = b.main_window()
            # Still up a while later: the first page's load has begun and failed or finished.
            time.sleep(2)
            self.assertTrue(b.running(), b.output()[-3000:])
            self.assertEqual(win.geometry(), (50, 50) + MAIN_SIZE)
            b.click_in(win, *EXIT_BUTTON)
            self.assertEqual(b.wait_exit(), 0, b.output()[-3000:])
            self.assertFalse(os.path.exists(b.crash_report), "no crash report")
            self.assertFalse(wait_until(lambda: b.windows(), 1), "no window left")

    def test_exit_button_ends_the_program_with_code_zero(self):
        self.start_and_exit()

    def test_hostile_arguments_start_and_stay_up(self):
        cases = {
            "100 KB argument": ["http://127.0.0.1:9/" + "a" * 100 * 1024],
            "invalid UTF-8": [b"\xff\xfe\xc3(\xe4\xb8"],
            "empty first argument and more": ["", "second", "third"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                self.start_and_exit(args)

    def test_settings_directory_that_cannot_be_made(self):
        # Under a file no directory can be made, not even by root.
        self.start_and_exit(env={"XDG_CONFIG_HOME": "/dev/null/config"})


class ResizeTest(BrowserTestCase):
    """Size changes by a drag and by the program's own writes, each seen once."""

    PAGES = {"/a": "<html><head><title>A</title></head><body>a</body></html>"}

    def drag(self, x, y, dx, dy, steps=10):
        d = self.display
        d.move(x - 1, y)
        d.move(x, y)
        d.run(["xdotool", "mousedown", "1"])
        # Steps as fast as the pointer goes: the next one comes while the
        # program still handles the last.
        for i in range(1, steps + 1):
            d.move(x + dx * i // steps, y + dy * i // steps)
        d.run(["xdotool", "mouseup", "1"])

    def test_drag_maximise_restore(self):
        with Browser(self.display, [self.server.url("/a")]) as b:
            win = b.main_window()
            self.assertTrue(wait_until(lambda: win.title() == "A", 15))
            x0, y0, w, h = win.geometry()

            # The frame canvas shows at the right edge, between the strip and the frame's end.
            self.drag(x0 + w - 3, y0 + 300, 100, 0)
            self.assertTrue(wait_until(lambda: win.geometry() == (50, 50, 947, 560), 5), win.geometry())
            ring = lambda: self.display.screenshot().pixel(50 + 945, 50 + 300)
            self.assertTrue(wait_until(lambda: ring() == FRAME_RINGS[0], 5), "the frame follows: %r" % (ring(),))

            # Maximise: four writes in a row, none of them lost to a late report.
            exit_left = 947 - 42 - 3
            b.click_in(win, exit_left - 25 + 12, 11)
            def covers_screen():
                x, y, w, h = win.geometry()
                return x <= 0 and y <= 0 and x + w >= self.display.width and y + h >= self.display.height
            self.assertTrue(wait_until(covers_screen, 5), win.geometry())
            time.sleep(0.5)
            self.assertTrue(covers_screen(), "stays maximised: %r" % (win.geometry(),))

            # Restore, from the same place of the title bar: back where it was.
            x, y, w, h = win.geometry()
            b.click_in(win, (w - 42 - 3) - 25 + 12, 11)
            self.assertTrue(wait_until(lambda: win.geometry() == (50, 50, 947, 560), 5), win.geometry())

            b.click_in(win, exit_left + 21, 11)
            self.assertEqual(b.wait_exit(), 0, b.output()[-3000:])


class KeysAndHeadersTest(BrowserTestCase):
    """Keys in the address box and clicks on the tab headers reach the program."""

    PAGES = {"/%s" % n: "<html><head><title>Page %s</title></head><body>%s</body></html>" % (n.upper(), n)
             for n in ("a", "b", "c")}
    # The close-current-tab button shows in the title bar only while two
    # or more tabs are open.
    CLOSE_TAB_BUTTON = (819 + 12, 3 + 8)
    # Headers lie below the page on a first run; each is wider than 80 pixels.
    FIRST_HEADER, SECOND_HEADER = (20, 546), (130, 546)

    def close_tab_button_shown(self, b, win):
        x0, y0, _, _ = win.geometry()
        r, g, b_ = self.display.screenshot().pixel(x0 + self.CLOSE_TAB_BUTTON[0], y0 + self.CLOSE_TAB_BUTTON[1])
        title_blue = b_ > r + 60
        return not title_blue

    def wait_title(self, win, title):
        return wait_until(lambda: win.title() == title, 15)

    def type_address(self, b, win, path, *keys):
        b.click_in(win, 400, 38)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(path))
        self.display.key(*keys)

    def test_enter_ctrl_enter_and_header_clicks(self):
        with Browser(self.display, [self.server.url("/a")]) as b:
            win = b.main_window()
            self.assertTrue(self.wait_title(win, "Page A"), b.output()[-3000:])

            # Enter: character input 13, the page loads in the tab on show.
            self.type_address(b, win, "/b", "Return")
            self.assertTrue(self.wait_title(win, "Page B"))
            self.assertFalse(self.close_tab_button_shown(b, win), "still one tab")

            # Ctrl+Enter: key 13 with Ctrl, and a line feed that loads nothing here.
            self.type_address(b, win, "/c", "ctrl+Return")
            self.assertTrue(self.wait_title(win, "Page C"))
            self.assertTrue(wait_until(lambda: self.close_tab_button_shown(b, win), 5), "a second tab")
            self.assertEqual(self.server.requests.count("/c"), 1)

            # A left click on the first header selects it: its page's title comes back.
            b.click_in(win, *self.FIRST_HEADER)
            self.assertTrue(self.wait_title(win, "Page B"), win.title())

            # A middle click on the second header closes that tab.
            b.click_in(win, *self.SECOND_HEADER, button=2)
            self.assertTrue(wait_until(lambda: not self.close_tab_button_shown(b, win), 5), "one tab left")
            self.assertEqual(win.title(), "Page B")

            b.click_in(win, *EXIT_BUTTON)
            self.assertEqual(b.wait_exit(), 0, b.output()[-3000:])


class WindowManagerTest(BrowserTestCase):
    """Under a real window manager the main window keeps no frame and its place."""

    WINDOW_MANAGER = True

    def test_main_window_has_no_frame(self):
        with Browser(self.display) as b:
            win = b.main_window()
            extents = wait_until(lambda: win.prop("_NET_FRAME_EXTENTS"), 5)
            self.assertIsNotNone(extents, "the window manager manages the window")
            self.assertEqual([int(v) for v in extents.split(",")], [0, 0, 0, 0])
            self.assertEqual(win.geometry(), (50, 50) + MAIN_SIZE)
            b.click_in(win, *EXIT_BUTTON)
            self.assertEqual(b.wait_exit(), 0, b.output()[-3000:])


if __name__ == "__main__":
    unittest.main()
