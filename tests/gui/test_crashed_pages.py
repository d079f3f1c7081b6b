"""Crashed and hung pages stay in their tab: a web process that dies leaves
the browser's own page in its tab, with a button that loads the address
again, while the other tabs go on; a page that stops answering can be stopped
from the status strip, and meanwhile the rest of the browser stays usable."""

import os
import re
import signal
import time
import unittest

from tavrel_gui import BrowserTestCase, ScreenReader, is_web_process, process_tree, settled_tab_headers, wait_until

ADDRESS_BOX = (400, 38)
PAGE_POINT = (700, 66)        # an empty place of the page, above the stopped page's text
PAGE_MIDDLE = (600, 400)      # a place in the page that takes a click
STOPPED_TEXT = "此网页已停止运行"
STOP_OFFER = "此网页没有响应。点击此处可停止此网页"


def page(title, body="", script=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title><script>%s</script></head>"
            "<body>%s</body></html>" % (title, script, body))


PAGES = {
    "/a": page("Page A", "a"),
    "/b": page("Page B", "b"),
    "/c": page("Page C", "c"),
    # Loads, then runs forever: its web process answers nothing from then on.
    "/busy": page("Busy", "busy", "onload = function () { setTimeout(function () { while (1) {} }, 200); };"),
}


def web_processes(root):
    return {pid for pid in process_tree(root) if is_web_process(pid)}


class CrashedPageTest(BrowserTestCase):
    PAGES = PAGES

    def start(self, path):
        b = self.start_browser([self.server.url(path)], env={"TAVREL_TRACE": "1"})
        win = b.main_window(timeout=40)
        screen = ScreenReader(self.display)
        self.addCleanup(screen.close)
        return b, win, screen

    def wait_title(self, b, win, title, timeout=30):
        self.assertTrue(wait_until(lambda: win.title() == title, timeout),
                        "window caption %r, expected %r\n%s" % (win.title(), title, b.output()[-2000:]))

    def loads_since(self, b, marker):
        """Loads that ended after the last line holding marker."""
        out = b.output()
        at = out.rfind(marker)
        return out[at:].count("event DownloadComplete form 1 ") if at >= 0 else 0

    def traced(self, b, pattern):
        return re.search(pattern, b.output(), re.M) is not None

    def load_here(self, b, win, path, new_tab=False):
        b.click_in(win, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(path))
        self.display.key("ctrl+Return" if new_tab else "Return")

    def show_tab(self, b, win, screen, i, count):
        headers = settled_tab_headers(screen, win, lambda h: len(h) == count)
        self.assertTrue(headers, "no %d tab headers on the screen" % count)
        b.click_in(win, *headers.header_point(i))

    def press_reload_button(self, b, win):
        """The stopped page's one button, from the keyboard: a click on the
        page puts the keys on it."""
        b.click_in(win, *PAGE_POINT)
        self.display.key("Return")

    def step(self, b, win, key, title):
        """Back or Forward from the keyboard, on the page's own history."""
        b.click_in(win, *PAGE_MIDDLE)
        self.display.key(key)
        self.wait_title(b, win, title)

    def test_a_crashed_page_stays_in_its_tab_and_loads_again_from_its_button(self):
        b, win, screen = self.start("/a")
        self.wait_title(b, win, "Page A")
        first = wait_until(lambda: web_processes(b.proc.pid), 10)
        self.assertTrue(first, "no web process below the program")
        # The crashed tab has history either side of its page.
        self.load_here(b, win, "/b", new_tab=True)
        self.wait_title(b, win, "Page B")
        self.load_here(b, win, "/c")
        self.wait_title(b, win, "Page C")
        self.step(b, win, "alt+Left", "Page B")
        shown = wait_until(lambda: web_processes(b.proc.pid) - first, 10)
        self.assertEqual(len(shown or ()), 1, "one new web process for the new tab")
        killed = shown.pop()

        # The engine's own fault handler in the web process takes a first
        # SIGSEGV sent from outside and disarms itself; the next one ends it.
        def segv():
            try:
                with open("/proc/%d/stat" % killed) as f:
                    if f.read().split()[2] == "Z":
                        return True
                os.kill(killed, signal.SIGSEGV)
                return False
            except (FileNotFoundError, ProcessLookupError):
                return True
        self.assertTrue(wait_until(segv, 20, 0.5), "the web process outlived SIGSEGV")
        self.assertTrue(wait_until(lambda: self.traced(b, r"^tavrel: ended page crashed " +
                                                   re.escape(self.server.url("/b")) + "$"), 20), b.output()[-2000:])
        # The tab keeps its page's caption; the status strip says what happened.
        self.wait_title(b, win, "Page B")
        self.assertTrue(wait_until(lambda: STOPPED_TEXT in self.strip_texts(b), 10), self.strip_texts(b)[-5:])
        self.assertTrue(b.running())

        # The other tab goes on: it loads a page, and so does a new one.
        self.show_tab(b, win, screen, 0, 2)
        self.wait_title(b, win, "Page A")
        self.load_here(b, win, "/c")
        self.wait_title(b, win, "Page C")
        self.load_here(b, win, "/a", new_tab=True)
        self.wait_title(b, win, "Page A")

        # The crashed tab kept its page of ours; its button brings the page back.
        self.show_tab(b, win, screen, 1, 3)
        self.wait_title(b, win, "Page B")
        self.press_reload_button(b, win)
        self.assertTrue(wait_until(lambda: self.traced(b, r"^tavrel: ended page button reload$"), 20),
                        b.output()[-2000:])
        # The caption never left "Page B": the reload's own end is waited for.
        self.assertTrue(wait_until(lambda: self.loads_since(b, "tavrel: ended page button reload") >= 1, 20),
                        b.output()[-2000:])
        self.wait_title(b, win, "Page B")
        # Showing the crashed page made no history of its own: Forward and
        # Back still lead where they did before the crash.
        self.step(b, win, "alt+Right", "Page C")
        self.step(b, win, "alt+Left", "Page B")
        self.assertTrue(b.running())
        self.assertFalse(os.path.exists(b.crash_report))

    def test_a_hung_page_leaves_the_browser_usable_and_can_be_stopped_from_the_status_strip(self):
        b, win, screen = self.start("/busy")
        self.wait_title(b, win, "Busy")
        # The page hangs 200 ms after its load; nobody touches it, and the
        # strip offers to stop it within three seconds all the same.
        hangs_at = time.monotonic() + 0.2
        self.assertTrue(wait_until(lambda: STOP_OFFER in self.strip_texts(b), 10),
                        "the hung page was never offered for stopping\n" + b.output()[-2000:])
        self.assertLess(time.monotonic() - hangs_at, 3.0)
        self.assertTrue(self.traced(b, r"^tavrel: page hung$"))
        self.assert_offer_on_screen(b)

        # A new tab opens from its button and loads a page.
        one = settled_tab_headers(screen, win, lambda h: len(h) == 1)
        self.assertTrue(one, "no tab strip on the screen")
        b.click_in(win, *one.new_tab_point())
        self.assertTrue(settled_tab_headers(screen, win, lambda h: len(h) == 2, timeout=30),
                        "the new-tab button did not open a tab")
        self.load_here(b, win, "/a")
        self.wait_title(b, win, "Page A")

        # Back on the hung tab, with no input again, the strip offers to stop
        # it, and keeps offering while it is hung.
        offers = self.strip_texts(b).count(STOP_OFFER)
        self.show_tab(b, win, screen, 0, 2)
        self.assertTrue(wait_until(lambda: self.strip_texts(b).count(STOP_OFFER) > offers, 3),
                        "%r\n%s" % (self.strip_texts(b)[-5:],
                                     "\n".join(l for l in b.output().splitlines() if "PageUnresp" in l or "tavrel: page" in l)))
        time.sleep(3)
        self.assertEqual(self.strip_texts(b)[-1], STOP_OFFER)
        self.assertNotIn("tavrel: page answers again", b.output())
        self.assert_offer_on_screen(b)

        # A click on the strip stops the page.
        strip = wait_until(lambda: next((w for w in b.windows() if w.geometry()[3] == 16), None), 10)
        self.assertIsNotNone(strip, "no status strip on the screen")
        x, y, w, h = strip.geometry()
        self.display.click(x + w // 2, y + h // 2)
        self.assertTrue(wait_until(lambda: self.traced(b, r"^tavrel: ended page stopped " +
                                                   re.escape(self.server.url("/busy")) + "$"), 20), b.output()[-2000:])
        self.wait_title(b, win, "Busy")

        # The other tab is untouched, and the stopped one loads again from its button.
        reloads = b.output().count("tavrel: ended page button reload")
        self.press_reload_button(b, win)
        self.assertTrue(wait_until(lambda: b.output().count("tavrel: ended page button reload") > reloads, 20),
                        b.output()[-2000:])
        self.wait_title(b, win, "Busy")
        self.show_tab(b, win, screen, 1, 2)
        self.wait_title(b, win, "Page A")
        self.assertTrue(b.running())
        self.assertFalse(os.path.exists(b.crash_report))

    def assert_offer_on_screen(self, b):
        """The strip is on the screen at full strength: its own grey, not
        the lighter blend of its usual see-through look."""
        strip = wait_until(lambda: next((w for w in b.windows() if w.geometry()[3] == 16), None), 10)
        self.assertIsNotNone(strip, "no status strip on the screen")
        x, y, w, h = strip.geometry()
        self.assertTrue(wait_until(lambda: self.display.screenshot().pixel(x + w - 4, y + h // 2) == (236, 236, 236), 3),
                        "the strip is not drawn at full strength: %r"
                        % (self.display.screenshot().pixel(x + w - 4, y + h // 2),))

    def strip_texts(self, b):
        return re.findall(r"set \d+:2 prop Caption = (.*)", b.output())


if __name__ == "__main__":
    unittest.main()
