"""Page text in the real program: a megabyte of link or title is cut before
it reaches a label, bidi controls in a title cannot reorder the browser's own
text, an unwritable data folder is reported once, and the system's signals
end the program in order."""

import os
import re
import signal
import subprocess
import unittest

from tavrel_gui import BrowserTestCase, ScreenReader, settled_tab_headers, wait_until

# The runtime's trace (TAVREL_TRACE=1): control 2:2 is the status window's
# label, 1:9 the title label; property 7 is the caption.
TRACE = {"TAVREL_TRACE": "1"}
STAMP = r"(?:[0-9.]+ )?"
STATUS_LABEL = "2:2"
TITLE_LABEL = "1:9"
MAIN_DESTROYED = r"event Destroyed form 1 handler 0 sender 1:0 "
LIMIT = 512  # GBK bytes of page text a label gets
ELLIPSIS = "\u2026"
FSI, PDI, RLO, PDI_ALONE = "\u2068", "\u2069", "\u202e", "\u2069"
HEBREW = "\u05e9\u05dc\u05d5\u05dd"
NOTICE = "无法保存网站数据：数据文件夹不可写"

BIG = 1 << 20
PAGES = {
    # A link over the whole page with a megabyte address, under a megabyte title.
    "/big": "<html><head><title>%s</title></head><body style='margin:0'>"
            "<a href='/%s' style='display:block;width:3000px;height:3000px'>link</a></body></html>"
            % ("标题" * (BIG // 6), "x" * BIG),
    "/plain": "<html><head><title>plain</title></head><body>plain</body></html>",
}
for _name, _title in {"rlo": RLO + "Tavrel浏览器", "early-pdi": "Tavrel" + PDI_ALONE + RLO + "浏览器",
                      "hebrew": HEBREW + " abc"}.items():
    PAGES["/" + _name] = "<html><head><title>%s</title></head><body>%s</body></html>" % (_title, _name)
# Sets a cookie named after the query, asks before it is left, and says so in its title.
PAGES["/cookie"] = """<html><head><title>cookie</title></head><body><script>
var name = location.search.slice(1);
document.cookie = name + "=kept; max-age=86400; path=/";
window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = "stay"; return "stay"; };
document.title = "set:" + document.cookie;
</script></body></html>"""
# A title that would break the caption's line or draw boxes in it.
PAGES["/lines"] = "<html><head><title>-</title></head><body><script>" \
                  "document.title = 'Two\\u2028lines\\u2029and\\u0085boxes\\u000b\\u0001here';</script></body></html>"
PAGES["/cookies"] = "<html><head><title>-</title></head><body><script>" \
                    "document.title = 'got:' + document.cookie;</script></body></html>"


def gbk_length(text):
    return sum(1 if ord(ch) < 0x80 else 2 for ch in text)


def writes(browser, control):
    """The captions the program gave a control, in order."""
    return re.findall(r"^tavrel: %sset %s prop Caption = (.*)$" % (STAMP, control), browser.output(), re.M)


class PageTextTest(BrowserTestCase):
    PAGES = PAGES

    def start(self, path, home=None, env=TRACE):
        b = self.start_browser([self.server.url(path)], env=env, home=home)
        return b, b.main_window(timeout=40)

    def test_a_megabyte_link_and_title_are_cut_and_the_window_keeps_answering(self):
        b, win = self.start("/big")
        self.assertTrue(wait_until(lambda: win.title().endswith(ELLIPSIS), 30), win.title()[:80])
        title = win.title()
        self.assertTrue(title.startswith("标题标题"), title[:40])
        self.assertLessEqual(gbk_length(title), LIMIT)
        self.assertEqual(writes(b, TITLE_LABEL)[-1], title)

        # The link is there once the load has ended; the engine reports it
        # when the pointer moves over it.
        self.assertTrue(wait_until(lambda: re.search(r"event DownloadComplete form 1 ", b.output()), 30), "the page never loaded")
        x, y, _, _ = win.geometry()
        spots = iter(range(10**6))

        def hover():
            self.display.move(x + 300 + next(spots) % 2 * 40, y + 300)
            return writes(b, STATUS_LABEL)
        status = wait_until(hover, 30, 0.5)
        self.assertTrue(status, "no status text for the link")
        self.assertTrue(status[-1].startswith(self.server.url("/xxx")), status[-1][:80])
        self.assertTrue(status[-1].endswith(ELLIPSIS))
        self.assertLessEqual(gbk_length(status[-1]), LIMIT)

        # While the status strip fades in, a click on the new-tab button opens a tab.
        screen = ScreenReader(self.display)
        self.addCleanup(screen.close)
        one = settled_tab_headers(screen, win, lambda h: len(h) == 1)
        self.assertTrue(one, "no tab strip on the screen")
        b.click_in(win, *one.new_tab_point())
        self.assertTrue(settled_tab_headers(screen, win, lambda h: len(h) == 2, timeout=30),
                        "the new-tab button did not open a tab")
        self.assertTrue(b.running())

    def test_bidi_controls_in_a_title_cannot_reorder_the_browsers_own_text(self):
        cases = [
            # page, window caption and title label; whether the text is right to left
            ("/rlo", "Tavrel浏览器", False),
            ("/early-pdi", "Tavrel浏览器", False),   # a stray PDI would close our isolate early
            ("/hebrew", FSI + HEBREW + " abc" + PDI, True),
        ]
        for path, shown, rtl in cases:
            with self.subTest(path):
                b, win = self.start(path)
                self.assertTrue(wait_until(lambda: win.title() == shown, 20), repr(win.title()))
                self.assertEqual(writes(b, TITLE_LABEL)[-1], shown)
                if rtl:
                    self.assert_caption_starts_at_the_left(win)
                b.stop()

    def test_a_title_with_line_separators_and_controls_stays_on_one_line(self):
        b, win = self.start("/lines")
        shown = "Two lines and boxes  here"
        self.assertTrue(wait_until(lambda: win.title() == shown, 20), repr(win.title()))
        self.assertEqual(writes(b, TITLE_LABEL)[-1], shown)
        log = b.output()
        captions = re.findall(r"^tavrel: %stab 0 caption = (.*)$" % STAMP, log, re.M)
        hints = re.findall(r"^tavrel: %stab 0 hint = (.*)$" % STAMP, log, re.M)
        self.assertEqual(captions[-1], "Two lines and bo  ")
        self.assertEqual(hints[-1], shown)
        # Nothing that breaks a line reached any label, caption or hint.
        written = "\n".join(re.findall(r"^tavrel: %s(?:set|tab) .*$" % STAMP, log, re.M))
        for ch in "\u2028\u2029\u0085\u000b\u0001":
            self.assertNotIn(ch, written)

    def assert_caption_starts_at_the_left(self, win):
        """A right-to-left title must not move to the header's right end,
        under its close button, with the padding put before it."""
        screen = ScreenReader(self.display)
        self.addCleanup(screen.close)
        headers = settled_tab_headers(screen, win, lambda h: len(h) == 1)
        self.assertTrue(headers, "no tab strip on the screen")
        left, top, width, height = headers.rect(0)
        shot = screen.grab_window(win)

        def inked(x0, x1):
            return sum(1 for x in range(x0, x1) for y in range(top + 2, top + height - 2)
                       if sum(shot.pixel(x, y)) < 300)
        self.assertGreater(inked(left + 2, left + 16), 0, "the caption does not start at the header's left")

    def test_an_unwritable_data_folder_is_reported_once(self):
        def immutable(home):
            web = os.path.join(home, "data", "tavrel", "web")
            os.makedirs(web)
            if subprocess.run(["chattr", "+i", web], stderr=subprocess.DEVNULL).returncode != 0:
                return False
            self.addCleanup(subprocess.run, ["chattr", "-i", web])
            return True

        def file_in_the_way(home):
            os.makedirs(os.path.join(home, "data", "tavrel"))
            open(os.path.join(home, "data", "tavrel", "web"), "w").close()
            return True

        cases = [("immutable folder", immutable, 1), ("a file where the folder goes", file_in_the_way, 1),
                 ("writable", lambda home: True, 0)]
        for name, prepare, times in cases:
            with self.subTest(name):
                home = self.temp_home("tavrel-page-text-")
                if not prepare(home):
                    self.skipTest("chattr +i is refused here")
                b, win = self.start("/plain", home=home)
                self.assertTrue(wait_until(lambda: win.title() == "plain", 20))
                if times:
                    self.assertTrue(wait_until(lambda: NOTICE in writes(b, STATUS_LABEL), 20),
                                    writes(b, STATUS_LABEL))
                # A second load says nothing more. A click in the very moment
                # the load ends can find Refresh not yet back on the screen,
                # so it is pressed until a load follows.
                def reloaded():
                    b.click_in(win, 133, 37)  # Refresh
                    return wait_until(lambda: len(re.findall(r"event DownloadComplete form 1 ", b.output())) >= 2, 2)
                self.assertTrue(wait_until(reloaded, 20), b.output()[-3000:])
                self.assertEqual(writes(b, STATUS_LABEL).count(NOTICE), times)
                b.stop()

    def test_the_systems_signals_end_the_program_in_order(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                home = self.temp_home("tavrel-page-text-")
                name = sig.name.lower()
                b, win = self.start("/cookie?" + name, home=home)
                self.assertTrue(wait_until(lambda: win.title() == "set:%s=kept" % name, 20), win.title())
                # A click on the page lets its leave question be asked; a signal must not wait for it.
                b.click_in(win, 400, 300)
                os.kill(b.proc.pid, sig)
                self.assertEqual(b.wait_exit(20), 0, b.output()[-2000:])
                self.assertFalse(os.path.exists(b.crash_report))
                self.assertRegex(b.output(), re.compile(r"^tavrel: %s%s" % (STAMP, MAIN_DESTROYED), re.M),
                                 "the main window was not closed")
                b.stop()

                again, win = self.start("/cookies", home=home, env=None)
                self.assertTrue(wait_until(lambda: win.title().startswith("got:"), 20))
                self.assertEqual(win.title(), "got:%s=kept" % name)
                again.stop()


if __name__ == "__main__":
    unittest.main()
