"""The saved session in the real program: tabs and their history survive a
kill -9, the file is always whole, closed tabs come back with Ctrl+Shift+T,
and a start with an address leaves a crashed session for later."""

import glob
import http.server
import os
import signal
import sqlite3
import threading
import time
import unittest

from tavrel_gui import (BrowserTestCase, Browser, ScreenReader, is_web_process, process_tree,
                        settled_tab_headers, wait_until)

ADDRESS_BOX = (400, 38)
BACK_BUTTON = (17, 37)
FORWARD_BUTTON = (46, 37)


def history_row(home, address):
    """The history's title and visits for an address, read as another program would."""
    db = sqlite3.connect("file:%s?mode=ro" % os.path.join(home, "data", "tavrel", "history.sqlite"), uri=True,
                         timeout=5)
    try:
        return db.execute("SELECT title, visits FROM pages WHERE address = ?", (address,)).fetchone()
    finally:
        db.close()


class HistoryServer:
    """/p/N redirects to /q/N the first time it is served (so every tab has
    two pages of history), and is a page of its own afterwards; /slow/N
    never finishes."""

    def __init__(self):
        served = set()
        lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                parts = self.path.strip("/").split("/")
                kind, n = (parts + ["", ""])[:2]
                if kind == "slow":
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html")
                    self.end_headers()
                    try:
                        # Enough for the engine to show the page while it goes on loading.
                        self.wfile.write(b"<title>slow</title>" + b" " * 8192 + b"<p>still loading")
                        self.wfile.flush()
                        time.sleep(30)
                    except OSError:
                        pass
                    return
                body = "<title>%s %s</title><body>%s %s</body>" % (kind.upper(), n, kind, n)
                if kind == "p":
                    with lock:
                        first = self.path not in served
                        served.add(self.path)
                    if first:
                        body += "<script>setTimeout(function(){location.assign('/q/%s')},50)</script>" % n
                data = body.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def session_files(home):
    return [f for f in glob.glob(os.path.join(home, "data", "tavrel", "sessions", "*"))
            if os.path.basename(f).replace("-", "").isdigit()]


def parse_session(data):
    """The tab and closed lines of a whole session file; raises on anything else."""
    text = data.decode("ascii")
    lines = text.split("\n")
    assert text.endswith("\n"), "cut: %r" % text[-40:]
    lines = lines[:-1]
    assert lines[0] == "tavrel-session 1", lines[0]
    tabs = [l for l in lines if l.startswith("tab ")]
    closed = [l for l in lines if l.startswith("closed ")]
    assert lines[-1] == "end %d %d" % (len(tabs), len(closed)), lines[-1]
    current = int(next(l for l in lines if l.startswith("current "))[8:])
    return tabs, closed, current


def unescape(field):
    out, i = bytearray(), 1
    while i < len(field):
        if field[i] == "%":
            out.append(int(field[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(ord(field[i]))
            i += 1
    return out.decode("utf-8", "replace")


def saved_addresses(home):
    files = session_files(home)
    if len(files) != 1:
        return None
    with open(files[0], "rb") as f:
        tabs, closed, current = parse_session(f.read())
    return [unescape(t.split(" ")[3]) for t in tabs], current, len(closed)


def web_processes(b):
    return [p for p in process_tree(b.proc.pid) if is_web_process(p)]


class SessionCase(BrowserTestCase):
    """The server and the ways these tests drive the program; no tests."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pages = cls.for_class(HistoryServer())
        cls.screen = ScreenReader(cls.display)
        cls.addClassCleanup(cls.screen.close)

    def kill(self, b):
        os.killpg(b.proc.pid, signal.SIGKILL)
        b.proc.wait()

    def headers(self, b, w, count):
        h = settled_tab_headers(self.screen, w, lambda h: len(h) == count)
        self.assertIsNotNone(h, "no %d headers; output:\n%s" % (count, b.output()[-2000:]))
        return h

    def wait_title(self, b, w, title):
        ok = wait_until(lambda: w.title() == title, 15)
        self.assertTrue(ok, "title %r, not %r; output:\n%s" % (w.title(), title, b.output()[-2000:]))

    def open_tabs(self, b, w, numbers):
        """The first tab shows /p/numbers[0] already; the others open as new tabs."""
        self.wait_title(b, w, "Q %d" % numbers[0])
        for n in numbers[1:]:
            b.click_in(w, *ADDRESS_BOX)
            self.display.key("ctrl+a")
            self.display.type_text(self.pages.url("/p/%d" % n))
            self.display.key("ctrl+Return")
            self.wait_title(b, w, "Q %d" % n)

    def select(self, b, w, count, i, title):
        h = self.headers(b, w, count)
        b.click_in(w, *h.header_point(i))
        self.wait_title(b, w, title)

    def back(self, b, w, title):
        # A restored tab is named by its saved title before its history is
        # back, and Back does nothing until then: pressed again until it
        # acts (these pages have two entries, so a second press changes nothing).
        def pressed():
            b.click_in(w, *BACK_BUTTON)
            return wait_until(lambda: w.title() == title, 1.0)
        ok = wait_until(pressed, 15, 0)
        self.assertTrue(ok, "title %r, not %r; output:\n%s" % (w.title(), title, b.output()[-2000:]))



class SessionTest(SessionCase):

    def test_five_tabs_survive_a_kill(self):
        home = self.temp_home()
        b = Browser(self.display, [self.pages.url("/p/1")], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.open_tabs(b, w, [1, 2, 3, 4, 5])
        self.select(b, w, 5, 2, "Q 3")
        want = [self.pages.url("/q/%d" % n) for n in range(1, 6)]
        self.assertTrue(wait_until(lambda: saved_addresses(home) == (want, 3, 0), 5), saved_addresses(home))
        self.kill(b)

        b2 = Browser(self.display, [], home=home)
        self.addCleanup(b2.stop)
        w = b2.main_window()
        self.wait_title(b2, w, "Q 3")
        self.headers(b2, w, 5)
        self.assertTrue(wait_until(lambda: len(web_processes(b2)) == 1, 10))
        time.sleep(0.5)
        self.assertEqual(len(web_processes(b2)), 1, "only the tab on show loads")
        self.back(b2, w, "P 3")
        for i in (0, 1, 3, 4):
            self.select(b2, w, 5, i, "Q %d" % (i + 1))
            self.back(b2, w, "P %d" % (i + 1))

    def test_a_new_window_takes_over_no_saved_session(self):
        home = self.temp_home()
        os.makedirs(os.path.join(home, "config", "tavrel"))
        with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=%s\n" % self.pages.url("/")[7:-1])
        b = Browser(self.display, [self.pages.url("/p/21")], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.open_tabs(b, w, [21, 22])
        self.assertTrue(wait_until(lambda: (saved_addresses(home) or [[]])[0] == [self.pages.url("/q/21"),
                                                                                  self.pages.url("/q/22")], 5))
        self.kill(b)

        # The desktop menu's new window opens the home page alone ...
        b = Browser(self.display, ["--new-window"], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.wait_title(b, w, "?PJ")
        self.headers(b, w, 1)
        b.stop()
        # ... and leaves the tabs of the window that went down for the next plain start.
        b = Browser(self.display, [], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.headers(b, w, 2)

    def test_closed_tabs_come_back_in_place_also_after_a_restart(self):
        home = self.temp_home()
        b = Browser(self.display, [self.pages.url("/p/11")], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.open_tabs(b, w, [11, 12, 13, 14, 15])
        # Close the 2nd, then the 3rd of what is left (14), then the last (15).
        for count, i in ((5, 1), (4, 2), (3, 2)):
            h = self.headers(b, w, count)
            b.click_in(w, *h.close_point(i))
            self.headers(b, w, count - 1)
        for restart in (False, True):
            if restart:
                self.assertTrue(wait_until(lambda: (saved_addresses(home) or (0, 0, 0))[2] == 3, 5))
                self.kill(b)
                b = Browser(self.display, [], home=home)
                self.addCleanup(b.stop)
                w = b.main_window()
                self.headers(b, w, 2)
            # Each comes back where it was: 15 third, 14 third (15 moves on), 12 second.
            for count, position, n in ((3, 2, 15), (4, 2, 14), (5, 1, 12)):
                self.display.key("ctrl+shift+t")
                self.wait_title(b, w, "Q %d" % n)
                h = self.headers(b, w, count)
                self.assertEqual(h.selected, position, "reopened at its place")
                self.back(b, w, "P %d" % n)
                # Forward again, so that it closes as it was.
                b.click_in(w, *FORWARD_BUTTON)
                self.wait_title(b, w, "Q %d" % n)
            if not restart:
                for count, i in ((5, 1), (4, 2), (3, 2)):
                    h = self.headers(b, w, count)
                    b.click_in(w, *h.close_point(i))
                    self.headers(b, w, count - 1)

    def test_a_page_loading_at_two_crashes_in_a_row_is_held(self):
        home = self.temp_home()
        b = Browser(self.display, [self.pages.url("/p/40")], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.wait_title(b, w, "Q 40")
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.pages.url("/slow/40"))
        self.display.key("Return")
        self.wait_title(b, w, "slow")
        self.assertTrue(wait_until(lambda: (saved_addresses(home) or ([""],))[0][0].endswith("/slow/40"), 5))
        self.kill(b)
        # The first crash: loaded again.
        b = Browser(self.display, [], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.wait_title(b, w, "slow")
        # This start counted, and the page loading again, are on the disk before the next kill.
        def counted():
            files = session_files(home)
            with open(files[0], "rb") as f:
                return any(l.startswith(b"tab 1 1 ") for l in f.read().split(b"\n"))
        self.assertTrue(wait_until(counted, 5))
        self.kill(b)
        # The second in a row: the browser's own page instead.
        held = lambda: history_row(home, self.pages.url("/slow/40"))
        before = held()
        b = Browser(self.display, [], home=home)
        self.addCleanup(b.stop)
        self.wait_title(b, b.main_window(), "未载入的页面")
        # Standing in for the page, it is no visit of it and does not rename it.
        b.stop()
        self.assertEqual(held(), before)
        self.assertEqual(before[0], "slow")

    def test_a_start_with_an_address_leaves_a_crashed_session_for_later(self):
        home = self.temp_home()
        b = Browser(self.display, [self.pages.url("/q/31")], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.wait_title(b, w, "Q 31")
        self.assertTrue(wait_until(lambda: saved_addresses(home) is not None, 5))
        self.kill(b)
        with open(session_files(home)[0], "rb") as f:
            before = f.read()

        b = Browser(self.display, [self.pages.url("/q/32")], home=home)
        self.addCleanup(b.stop)
        w = b.main_window()
        self.wait_title(b, w, "Q 32")
        b.stop()
        texts = []
        for name in session_files(home):
            with open(name, "rb") as f:
                texts.append(f.read())
        self.assertIn(before, texts)

        b = Browser(self.display, [], home=home)
        self.addCleanup(b.stop)
        self.wait_title(b, b.main_window(), "Q 31")


if __name__ == "__main__":
    unittest.main()
