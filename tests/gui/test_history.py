"""The history in the real program: pages visited in one run are suggested
under the address box in the next, the most visited first; clearing the
history empties the suggestions; a history file that is garbage or locked
by another process keeps no one from browsing and loses nothing."""

import glob
import os
import re
import sqlite3
import unittest

from tavrel_gui import SETTINGS_SIZE, BrowserTestCase, free_port, wait_until

ADDRESS_BOX = (400, 38)
SETTINGS_BUTTON = (826, 37)
CLEAR_DATA_SIZE = (400, 210)
# Points in the settings window's client area and the clear-data dialog's.
CLEAR_DATA_BUTTON = (224, 386)
CLEAR_BUTTON = (233, 142)

TRACE = {"TAVREL_TRACE": "1"}
SUGGESTIONS_FORM = 6
FIRST_ROW_TITLE = 10
SECOND_ROW_TITLE = 12


def page(title):
    return "<html><head><title>%s</title></head><body><p>%s</p></body></html>" % (title, title)


def history_file(home):
    return os.path.join(home, "data", "tavrel", "history.sqlite")


def stored_addresses(home):
    """The addresses in the history file, read as another program would."""
    db = sqlite3.connect("file:%s?mode=ro" % history_file(home), uri=True, timeout=5)
    try:
        return {row[0] for row in db.execute("SELECT address FROM pages")}
    finally:
        db.close()


def suggestions_window(browser):
    """The drop-down's window id in the trace, or None before it is made."""
    m = re.search(r"^tavrel: \S+ event Created form %d handler 0 sender (\d+):0 " % SUGGESTIONS_FORM,
                  browser.output(), re.M)
    return int(m.group(1)) if m else None


def writes(browser, window, control, prop, since=0):
    """The values written to a property, in order, from the trace's offset on."""
    pattern = r"^tavrel: \S+ set %d:%d prop %s = (.*)$" % (window, control, prop)
    return re.findall(pattern, browser.output()[since:], re.M)


class HistoryTest(BrowserTestCase):
    PAGES = {
        "/zebra": page("Zebra crossing"),
        "/zen": page("Zen garden"),
        "/apple": page("Apple orchard"),
        "/other": page("Other"),
    }

    def visit(self, b, window, path, title):
        b.click_in(window, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(path))
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: window.title() == title, 15), window.title())

    def type_in_box(self, b, window, text):
        b.click_in(window, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(text)

    def test_visited_pages_are_suggested_after_a_restart_until_cleared(self):
        home = self.temp_home()
        b = self.start_browser([self.server.url("/zebra")], home=home)
        w = b.main_window()
        self.assertTrue(wait_until(lambda: w.title() == "Zebra crossing", 15))
        # Zebra is visited three times, Zen once: both hold "ze".
        for path, title in [("/zen", "Zen garden"), ("/zebra", "Zebra crossing"), ("/apple", "Apple orchard"),
                            ("/zebra", "Zebra crossing")]:
            self.visit(b, w, path, title)
        # A load that fails shows the browser's page under its address: no visit.
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text("http://127.0.0.1:%d/zero" % free_port())
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: w.title() == "无法连接到此网站", 15), w.title())
        b.stop()
        self.assertEqual(stored_addresses(home), {self.server.url(p) for p in ("/zebra", "/zen", "/apple")})

        b = self.start_browser([self.server.url("/other")], home=home, env=TRACE)
        w = b.main_window()
        self.assertTrue(wait_until(lambda: w.title() == "Other", 15))
        self.type_in_box(b, w, "ze")
        self.assertTrue(wait_until(lambda: suggestions_window(b) is not None, 10))
        sw = suggestions_window(b)
        self.assertTrue(wait_until(lambda: writes(b, sw, FIRST_ROW_TITLE, "Caption")[-1:] == ["Zebra crossing"], 10),
                        writes(b, sw, FIRST_ROW_TITLE, "Caption"))
        self.assertEqual(writes(b, sw, SECOND_ROW_TITLE, "Caption")[-1], "Zen garden")
        self.assertEqual(writes(b, sw, 0, "Visible")[-1], "1")
        # ↓ chooses the first row, Enter opens it.
        self.display.key("Down")
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: w.title() == "Zebra crossing", 15), w.title())
        self.assertTrue(wait_until(lambda: writes(b, sw, 0, "Visible")[-1] == "0", 10))

        # Clear browsing data (the dialog's first choices: everything, the last hour).
        b.click_in(w, *SETTINGS_BUTTON)
        dialog = b.window_of_size(SETTINGS_SIZE)
        b.click_in(dialog, *CLEAR_DATA_BUTTON)
        clear = b.window_of_size(CLEAR_DATA_SIZE)
        b.click_in(clear, *CLEAR_BUTTON)
        self.assertTrue(wait_until(lambda: stored_addresses(home) == set(), 10), stored_addresses(home))
        # The settings window lies over the address box: out of the way with it.
        self.display.run(["xdotool", "windowmove", str(dialog.id), "700", "600"], check=True)
        self.assertTrue(wait_until(lambda: dialog.geometry()[:2] == (700, 600), 10), dialog.geometry())

        mark = len(b.output())
        self.type_in_box(b, w, "ze")
        # The drop-down's timer has seen the text: a tick after the last key.
        def ticked_after_typing():
            out = b.output()[mark:]
            last_key = out.rfind("event CharInput")
            return last_key >= 0 and re.search(r"event TimerTick form %d " % SUGGESTIONS_FORM, out[last_key:])
        self.assertTrue(wait_until(ticked_after_typing, 10))
        self.assertNotIn("1", writes(b, sw, 0, "Visible", since=mark))


class HistoryFaultTest(BrowserTestCase):
    PAGES = {"/a": page("Page A"), "/b": page("Page B")}

    def test_a_garbage_history_file_is_set_aside_and_browsing_goes_on(self):
        home = self.temp_home()
        os.makedirs(os.path.dirname(history_file(home)))
        garbage = b"this is no database " * 200
        with open(history_file(home), "wb") as f:
            f.write(garbage)
        b = self.start_browser([self.server.url("/a")], home=home)
        w = b.main_window()
        self.assertTrue(wait_until(lambda: w.title() == "Page A", 15))
        self.assertTrue(wait_until(lambda: glob.glob(history_file(home) + ".damaged-*"), 10))
        with open(glob.glob(history_file(home) + ".damaged-*")[0], "rb") as f:
            self.assertEqual(f.read(), garbage)
        self.assertTrue(wait_until(lambda: self.server.url("/a") in stored_addresses(home), 10))

    def test_a_history_file_locked_by_another_process_waits_for_it(self):
        home = self.temp_home()
        b = self.start_browser([self.server.url("/a")], home=home)
        self.assertTrue(wait_until(lambda: b.main_window().title() == "Page A", 15))
        self.assertTrue(wait_until(lambda: os.path.exists(history_file(home))
                                   and self.server.url("/a") in stored_addresses(home), 10))
        b.stop()

        other = sqlite3.connect(history_file(home), isolation_level=None)
        other.execute("PRAGMA locking_mode=EXCLUSIVE")
        other.execute("BEGIN EXCLUSIVE")
        other.execute("UPDATE pages SET visits = visits WHERE 0")
        try:
            b = self.start_browser([self.server.url("/b")], home=home)
            w = b.main_window()
            self.assertTrue(wait_until(lambda: w.title() == "Page B", 15))
            self.assertTrue(b.running())
            self.assertEqual(glob.glob(history_file(home) + ".damaged-*"), [])
        finally:
            other.execute("COMMIT")
            other.close()
        # Once the other lets go, this run's visit joins what was there.
        self.assertTrue(wait_until(lambda: stored_addresses(home) == {self.server.url("/a"), self.server.url("/b")},
                                   15), stored_addresses(home))


if __name__ == "__main__":
    unittest.main()
