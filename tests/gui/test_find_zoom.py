"""Find in page, zoom and print on the real program: the find strip counts
and walks the matches of a page and leaves the last one selected; a host's
zoom outlasts a restart and stays its own; Ctrl+P and a page's own
window.print() open the print dialog."""

import re
import unittest

from tavrel_gui import BrowserTestCase, wait_until

FIND_BOX_ID = 33
FIND_COUNT_ID = 36
PAGE_BODY = (600, 400)

# Seventeen paragraphs with the word; the title says which paragraph holds
# the page's selection, and a key pressed in the page says it again.
FIND_PAGE = (
    "<html><head><meta charset='utf-8'><title>Find</title></head><body>"
    + "".join("<p id=p%d>line %d: a needle here</p>" % (i, i) for i in range(1, 18))
    + "<script>"
    "function where(){var s=getSelection();var n=s.anchorNode;"
    " if(n&&n.nodeType==3)n=n.parentNode;return (n&&n.id||'-')+' '+s.toString();}"
    "document.addEventListener('selectionchange',function(){document.title='sel '+where();});"
    "addEventListener('keydown',function(e){if(e.key==='x')document.title='key '+where();});"
    "</script></body></html>")

# The page's width in its own pixels, which the zoom divides.
ZOOM_PAGE = ("<html><head><title>w</title></head><body>zoom"
             "<script>function t(){document.title='w'+innerWidth;} t(); setInterval(t, 100);</script>"
             "</body></html>")

PRINT_PAGE = ("<html><head><title>Print</title></head><body>"
              "<button id=b style='position:absolute;left:0;top:0;width:400px;height:200px'"
              " onclick='window.print()'>print</button></body></html>")


class FindZoomPrintTest(BrowserTestCase):
    PAGES = {"/find": FIND_PAGE, "/zoom": ZOOM_PAGE, "/print": PRINT_PAGE}

    def start(self, url, home=None):
        b = self.start_browser([url], env={"TAVREL_TRACE": "1"}, home=home)
        w = b.main_window(timeout=40)
        return b, w

    def wait_title(self, w, pattern, timeout=15):
        got = wait_until(lambda: re.fullmatch(pattern, w.title() or ""), timeout)
        self.assertTrue(got, "window caption %r, expected %r" % (w.title(), pattern))
        return w.title()

    @staticmethod
    def writes(b, control, prop):
        return re.findall(r"^tavrel: \S+ set \d+:%d prop %s = (.*)$" % (control, prop), b.output(), re.M)

    def wait_count(self, b, text):
        ok = wait_until(lambda: (self.writes(b, FIND_COUNT_ID, "Caption") or [None])[-1] == text, 10)
        self.assertTrue(ok, "the strip shows %r; it showed %r" % (text, self.writes(b, FIND_COUNT_ID, "Caption")))

    def test_find_counts_walks_and_leaves_the_last_match_selected(self):
        b, w = self.start(self.server.url("/find"))
        self.wait_title(w, "Find")
        b.click_in(w, *PAGE_BODY)
        self.display.key("ctrl+f")
        # Typed only once the box has the focus: keys sent while it moves may go astray.
        self.assertTrue(wait_until(lambda: re.search(r"event GotFocus form 1 handler %d " % FIND_BOX_ID,
                                                     b.output()), 10), "the find box takes the focus")
        self.display.type_text("needle")
        self.wait_count(b, "1/17")
        self.wait_title(w, "sel p1 needle")
        # F3 walks on, Shift+F3 back, and both go round the ends.
        for keys, count, where in (("F3", "2/17", "p2"), ("F3", "3/17", "p3"), ("shift+F3", "2/17", "p2"),
                                   ("shift+F3", "1/17", "p1"), ("shift+F3", "17/17", "p17"),
                                   ("F3", "1/17", "p1"), ("Return", "2/17", "p2"), ("F3", "3/17", "p3")):
            with self.subTest(keys=keys):
                self.display.key(keys)
                self.wait_count(b, count)
                self.wait_title(w, "sel %s needle" % where)
        self.display.key("Escape")
        self.assertTrue(wait_until(lambda: self.writes(b, FIND_BOX_ID, "Visible")[-1:] == ["0"], 10))
        # The page has the focus back, and its selection is still the last match.
        self.display.key("x")
        self.wait_title(w, "key p3 needle")
        # Ctrl+F again finds the kept text from the top.
        self.display.key("ctrl+f")
        self.wait_count(b, "1/17")
        self.assertTrue(b.running(), b.output()[-2000:])

    def test_zoom_is_kept_per_host_across_a_restart(self):
        home = self.temp_home()
        here = self.server.url("/zoom")
        elsewhere = here.replace("127.0.0.1", "localhost")

        b, w = self.start(here, home)
        natural = int(self.wait_title(w, r"w\d+")[1:])
        for _ in range(3):
            self.display.key("ctrl+equal")
        zoomed = round(natural / 1.33)
        self.wait_title(w, r"w(%d|%d|%d)" % (zoomed - 1, zoomed, zoomed + 1))
        self.assertIn("缩放 133%", b.output())
        b.stop()

        # The host opens at its level from the start; another host at 100 %.
        b, w = self.start(here, home)
        self.wait_title(w, r"w(%d|%d|%d)" % (zoomed - 1, zoomed, zoomed + 1))
        self.display.key("ctrl+t")
        self.display.key("ctrl+l")
        self.display.type_text(elsewhere)
        self.display.key("Return")
        self.wait_title(w, "w%d" % natural)
        # Back on the first tab, Ctrl+0 puts its host back to 100 %.
        self.display.key("ctrl+1")
        self.wait_title(w, r"w(%d|%d|%d)" % (zoomed - 1, zoomed, zoomed + 1))
        b.click_in(w, *PAGE_BODY)
        # Ctrl with the wheel turned toward the user: one step out.
        self.display.run(["xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl"])
        smaller = round(natural / 1.2)
        self.wait_title(w, r"w(%d|%d|%d)" % (smaller - 1, smaller, smaller + 1))
        self.display.key("ctrl+0")
        self.wait_title(w, "w%d" % natural)
        b.stop()

        b, w = self.start(here, home)
        self.wait_title(w, "w%d" % natural)

    def test_ctrl_p_and_the_pages_own_print_open_the_print_dialog(self):
        b, w = self.start(self.server.url("/print"))
        self.wait_title(w, "Print")
        before = len(b.windows())
        for how in ("ctrl+p", "the page's button"):
            with self.subTest(how=how):
                if how == "ctrl+p":
                    b.click_in(w, 600, 400)
                    self.display.key("ctrl+p")
                else:
                    b.click_in(w, 100, 100)
                self.assertTrue(wait_until(lambda: len(b.windows()) > before, 15), "a print dialog shows")
                self.display.key("Escape")
                self.assertTrue(wait_until(lambda: len(b.windows()) == before, 15), "the dialog goes")
        self.assertTrue(b.running(), b.output()[-2000:])


if __name__ == "__main__":
    unittest.main()
