"""Faults from outside on the real program: a page's web process killed, the
settings store on a read-only directory or a full disk or holding garbage,
and the program killed while it saves.

Damaged settings files read at start-up and a directory in the settings
file's place are covered by test_settings.py; the store's own rules by
tests/common/registry_store_test.cpp.
"""

import os
import re
import signal
import subprocess
import time
import unittest

from tavrel_gui import BrowserTestCase, ScreenReader, is_web_process, process_tree, tab_headers, wait_until
import test_settings
from test_settings import POSITION, POSITION_BOX, PROP_SELECTED_ITEM, last_write, traced

ADDRESS_BOX = (400, 38)
REFRESH_BUTTON = (133, 37)
STOPPED_TEXT = "此网页已停止运行"

PAGES = {
    "/a": "<html><head><meta charset='utf-8'><title>Fault A</title></head><body>a</body></html>",
    "/b": "<html><head><meta charset='utf-8'><title>Fault B</title></head><body>b</body></html>",
}

HEADER = "TAVREL-SETTINGS 1"
KEY = "HKCU\\\\kst\\\\wz\\\\"   # the stored key as the file writes it


def settings_text(value):
    return "%s\n%s=%s\n" % (HEADER, KEY, value)


def stored_position(path):
    """The stored tab-strip position, or raises when the file is not one
    the program could have written whole."""
    with open(path, "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    lines = text.split("\n")
    if lines[0] != HEADER or not text.endswith("\n"):
        raise ValueError("not a whole settings file: %r" % data)
    values = {}
    for line in lines[1:-1]:
        key, sep, value = line.partition("=")
        if not sep:
            raise ValueError("a broken line: %r" % line)
        values[key] = value
    return values.get(KEY)


def web_processes(root):
    """Ids of the WebKitWebProcess children below the process."""
    return {pid for pid in process_tree(root) if is_web_process(pid)}


class WebProcessCrashTest(BrowserTestCase):
    PAGES = PAGES

    def wait_title(self, window, title, timeout=20):
        got = wait_until(lambda: window.title() == title, timeout)
        self.assertTrue(got, "window caption %r, expected %r" % (window.title(), title))

    def click_header(self, b, win, i):
        screen = ScreenReader(self.display)
        try:
            headers = wait_until(lambda: tab_headers(screen.grab_window(win)), 10, 0.1)
        finally:
            screen.close()
        self.assertTrue(headers, "no tab headers on the screen")
        b.click_in(win, *headers.header_point(i))

    def test_killed_page_of_the_tab_on_show_shows_the_notice_and_refresh_brings_it_back(self):
        b = self.start_browser([self.server.url("/a")], env={"TAVREL_TRACE": "1"})
        win = b.main_window(timeout=40)
        self.wait_title(win, "Fault A")
        first = wait_until(lambda: web_processes(b.proc.pid), 10)
        self.assertTrue(first, "no web process below the program")

        # A second tab with a process of its own: the one that appears now
        # holds the page on show.
        b.click_in(win, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url("/b"))
        self.display.key("ctrl+Return")
        self.wait_title(win, "Fault B")
        shown = wait_until(lambda: web_processes(b.proc.pid) - first, 10)
        self.assertEqual(len(shown or ()), 1, "one new web process for the new tab")
        killed = shown.pop()

        os.kill(killed, signal.SIGKILL)
        # The tab keeps its page's caption; the status strip says the page stopped.
        stopped = lambda: b.output().count("prop Caption = " + STOPPED_TEXT)
        self.assertTrue(wait_until(stopped, 20), b.output()[-2000:])
        self.wait_title(win, "Fault B")
        self.assertTrue(b.running())

        # The other tab's page lives on in its own process.
        self.click_header(b, win, 0)
        self.wait_title(win, "Fault A")
        self.click_header(b, win, 1)
        self.wait_title(win, "Fault B")

        b.click_in(win, *REFRESH_BUTTON)
        self.wait_title(win, "Fault B")
        # The page is drawn again by a web process of its own.
        self.assertTrue(wait_until(lambda: web_processes(b.proc.pid) - first - {killed}, 10),
                        "no new web process after Refresh")
        self.assertTrue(first <= web_processes(b.proc.pid), "the first tab's process lives on")
        self.assertTrue(b.running())
        self.assertFalse(os.path.exists(b.crash_report))


class StoreFaultBase(test_settings.SettingsTestBase):
    def new_home(self):
        # Removed last, after the cleanups that unmount or unlock inside it.
        return self.temp_home("tavrel-faults-")

    def pick(self, browser, dialog, keys):
        """Opens the position list and presses the keys: the list starts on
        the item the box shows, whatever the program last wrote."""
        browser.click_in(dialog, *POSITION_BOX)
        # The keys must reach the open list, not the closed box.
        self.assertTrue(wait_until(lambda: any(w.prop("_NET_WM_WINDOW_TYPE") == "_NET_WM_WINDOW_TYPE_COMBO"
                                               for w in browser.windows()), 10), "the list opens")
        self.display.key(*keys)


class SettingsStoreFaultTest(StoreFaultBase):
    """The position chosen in the settings dialog while the store cannot take it."""

    def settings_path(self, home):
        return os.path.join(home, "config", "tavrel", "settings")

    def write_settings(self, home, contents):
        path = self.settings_path(home)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(contents if isinstance(contents, bytes) else contents.encode())
        return path

    def choose_and_wait(self, b, win, item):
        dialog = self.open_settings(b, win)
        wait_until(lambda: last_write(b, POSITION, PROP_SELECTED_ITEM) is not None, 10)
        self.choose_position(b, dialog, item)
        self.assertTrue(wait_until(lambda: traced(b, r"event ListItemSelected form 3 "), 10), "the position was chosen")
        time.sleep(1.0)
        self.assertTrue(b.running(), b.output()[-2000:])
        self.assertTrue(dialog.info()["viewable"], "the dialog stays open")
        return dialog

    def mount_tmpfs(self, where, size):
        os.makedirs(where, exist_ok=True)
        p = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700" % size, "tmpfs", where],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if p.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: %s" % p.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", where], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)

    def test_read_only_directory_keeps_the_last_good_value(self):
        home = self.new_home()
        path = self.write_settings(home, settings_text("0"))
        directory = os.path.dirname(path)
        # Immutable: no file can be made, renamed or removed in it, not even by root.
        if subprocess.run(["chattr", "+i", directory], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("chattr +i is refused here")
        self.addCleanup(subprocess.run, ["chattr", "-i", directory])

        b, win = self.start(home)
        self.assert_headers(win, "above")
        self.choose_and_wait(b, win, 1)
        self.assert_headers(win, "above", timeout=2)
        self.assertEqual(stored_position(path), "0")

    def test_full_disk_keeps_the_last_good_value(self):
        home = self.new_home()
        config = os.path.join(home, "config")
        self.mount_tmpfs(config, "256k")
        path = self.write_settings(home, settings_text("0"))
        # Fill what is left, so that no data block can be had.
        try:
            with open(os.path.join(config, "filler"), "wb") as f:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
        except OSError:
            pass

        b, win = self.start(home)
        self.assert_headers(win, "above")
        self.choose_and_wait(b, win, 1)
        self.assert_headers(win, "above", timeout=2)
        self.assertEqual(stored_position(path), "0")
        self.assertEqual([n for n in os.listdir(os.path.dirname(path)) if ".tmp." in n], [],
                         "no half-written file is left behind")

        # With room again the next choice is stored. The box still shows the
        # item picked last: away from it and back.
        os.unlink(os.path.join(config, "filler"))
        dialog = self.open_settings(b, win)
        self.pick(b, dialog, ["Up", "Return"])
        self.pick(b, dialog, ["Down", "Return"])
        self.assert_headers(win, "below")
        self.assertEqual(stored_position(path), "1")

    def test_garbage_is_kept_aside_when_a_choice_is_saved(self):
        home = self.new_home()
        garbage = b"\x00\xffnot settings\n" * 100
        path = self.write_settings(home, garbage)
        b, win = self.start(home)
        self.assert_headers(win, "below")  # the default
        self.choose_and_wait(b, win, 0)
        self.assert_headers(win, "above")
        self.assertEqual(stored_position(path), "0")
        with open(path + ".bad", "rb") as f:
            self.assertEqual(f.read(), garbage, "the unreadable bytes are kept beside the new file")


class SaveInterruptedTest(StoreFaultBase):
    """SIGTERM while the chosen position is being saved: the file afterwards
    holds the old value or the new one, whole."""

    # After the key is on its way: the signal lands before the choice, while
    # it is handled, or after it was saved.
    DELAYS_MS = [0, 2, 4, 6, 8, 10, 13, 16, 20, 25, 30, 40, 60]

    def test_sigterm_during_a_save_leaves_old_or_new_never_a_mix(self):
        home = self.new_home()
        path = os.path.join(home, "config", "tavrel", "settings")
        os.makedirs(os.path.dirname(path))
        with open(path, "w") as f:
            f.write(settings_text("1"))
        seen = {"old": 0, "new": 0}
        for i, delay in enumerate(self.DELAYS_MS):
            with self.subTest(delay_ms=delay):
                old = stored_position(path)
                new = "0" if old == "1" else "1"
                b, win = self.start(home)
                dialog = self.open_settings(b, win)
                wait_until(lambda: last_write(b, POSITION, PROP_SELECTED_ITEM) is not None, 10)
                # Open the list and move to the other item; Return then saves it.
                self.pick(b, dialog, ["Down" if new == "1" else "Up"])
                key = subprocess.Popen(["xdotool", "key", "Return"], env=self.display.env())
                time.sleep(delay / 1000.0)
                b.proc.send_signal(signal.SIGTERM)
                key.wait()
                b.wait_exit(10)
                b.stop()
                got = stored_position(path)  # raises on a torn file
                self.assertIn(got, (old, new))
                seen["old" if got == old else "new"] += 1
        print("\nSIGTERM during a save: the old value survived %d times, the new one landed %d times"
              % (seen["old"], seen["new"]))
        # A later save clears what the killed ones left behind.
        b, win = self.start(home)
        self.pick(b, self.open_settings(b, win), ["Down" if stored_position(path) == "0" else "Up", "Return"])
        wait_until(lambda: not [n for n in os.listdir(os.path.dirname(path)) if ".tmp." in n], 5)
        self.assertEqual([n for n in os.listdir(os.path.dirname(path)) if ".tmp." in n], [])


class CrashNoticeTest(BrowserTestCase):
    """A start after the browser crashed says so once, and its link shows the report."""
    PAGES = PAGES
    NOTICE = "Tavrel浏览器上次意外关闭。查看崩溃报告"

    def strip_texts(self, b):
        return re.findall(r"set 2:2 prop Caption = (.*)", b.output())

    def test_the_start_after_a_crash_offers_the_report_once(self):
        home = self.temp_home()
        first = self.start_browser([self.server.url("/a")], home=home, env={"TAVREL_TRACE": "1"})
        win = first.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: win.title() == "Fault A", 20))
        os.kill(first.proc.pid, signal.SIGSEGV)
        self.assertEqual(first.wait_exit(10), 128 + signal.SIGSEGV)
        self.assertTrue(os.path.exists(first.crash_report))

        second = self.start_browser([], home=home, env={"TAVREL_TRACE": "1"})
        second.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: self.NOTICE in self.strip_texts(second), 30), self.strip_texts(second))
        strip = wait_until(lambda: next((w for w in second.windows() if w.geometry()[3] == 16), None), 10)
        x, y, w, h = strip.geometry()
        self.display.click(x + w // 2, y + h // 2)
        report = "file://" + first.crash_report
        opened = r"event NavigateComplete .* %s$" % re.escape(report)
        self.assertTrue(wait_until(lambda: re.search(opened, second.output(), re.M), 20), second.output()[-2000:])
        second.stop()

        third = self.start_browser([self.server.url("/b")], home=home, env={"TAVREL_TRACE": "1"})
        win = third.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: win.title() == "Fault B", 20))
        time.sleep(1)
        self.assertNotIn(self.NOTICE, self.strip_texts(third), "told once, not at every start")


if __name__ == "__main__":
    unittest.main()
