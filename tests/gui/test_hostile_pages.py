"""Pages that try to spoof the address box, flood the browser with popups or
trap their tab in dialogs, on the real program."""

import re
import unittest

from tavrel_gui import BrowserTestCase, ScreenReader, colour_bounds, settled_tab_headers, wait_until

ADDRESS_BOX = (400, 38)
PAGE_TOP = 49                 # client y where the page starts
PAGE_RECT = (3, PAGE_TOP, 840, 480)
DIALOG_BORDER = (142, 164, 193)
POPUP_BAR = (255, 247, 214)
TRACE = {"TAVREL_TRACE": "1"}
STAMP = r"(?:[0-9.]+ )?"


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body style='margin:0'>%s</body></html>" % (title, body))


def button(label, onclick, height=200):
    return "<button style='width:600px;height:%dpx;display:block' onclick=\"%s\">%s</button>" % (
        height, onclick, label)


SYNC_GET = "var x=new XMLHttpRequest();x.open('GET',%s,false);x.send();"

PAGES = {
    "/b": page("Page B", "b"),
    # The spoof: a real page in a popup, later blanked and written over.
    "/opener": page("Opener", button(
        "open", "var w=window.open('/login');setTimeout(function(){w.location='about:blank';"
                "setTimeout(function(){w.document.title='Login';w.document.body.innerHTML="
                "'<form>密码 <input type=password></form>';},800);},1500);")),
    "/login": page("Real login", "the real login page"),
    "/flood": page("Flood", button("flood", "for(var i=0;i<200;i++) window.open('/p'+i)") +
                   button("three", "for(var i=0;i<3;i++) window.open('/q'+i)")),
    "/loop": page("Loop", "<script>var i=0;setTimeout(function(){for(;;){alert('第 '+i+' 个');i++;"
                          "if(i>=4&&i%20==0){" + SYNC_GET % "'/tick?'+i" + "}}},200);</script>"),
}


class HostilePagesTest(BrowserTestCase):
    PAGES = PAGES

    def setUp(self):
        self.server.requests.clear()

    def start(self, path, title):
        b = self.start_browser([self.server.url(path)], env=TRACE)
        w = b.main_window()
        self.wait_title(w, title)
        return b, w

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def traced_values(self, b, pattern):
        return re.findall(r"^tavrel: %s%s$" % (STAMP, pattern), b.output(), re.M)

    def address_box_writes(self, b):
        return self.traced_values(b, r"set 1:18 prop Text = (.*)")

    def find_colour(self, w, colour):
        """The bounds of a colour over the page, in client coordinates."""
        x0, y0, _, _ = w.geometry()
        found = colour_bounds(self.display.screenshot(), colour, x0 + PAGE_RECT[0], y0 + PAGE_RECT[1],
                              PAGE_RECT[2], PAGE_RECT[3])
        if not found:
            return None
        return found[0] - x0, found[1] - y0, found[2] - x0, found[3] - y0

    def leave_through_address_box(self, b, w):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url("/b"))
        self.display.key("Return")
        self.wait_title(w, "Page B")

    # --- the address box ---------------------------------------------------------
    def test_a_blanked_popup_shows_about_blank_not_its_former_address(self):
        b, w = self.start("/opener", "Opener")
        b.click_in(w, 300, PAGE_TOP + 100)
        self.wait_title(w, "Real login")
        self.assertIn(self.server.url("/login"), self.address_box_writes(b))
        # The fake form is put into the blanked popup.
        self.wait_title(w, "Login")
        self.assertEqual(self.address_box_writes(b)[-1], "about:blank")

    # --- popups ------------------------------------------------------------------
    def test_one_click_opens_one_popup_until_the_site_is_allowed(self):
        b, w = self.start("/flood", "Flood")
        b.click_in(w, 300, PAGE_TOP + 100)
        said = wait_until(lambda: "已阻止 199 个弹出窗口" in self.traced_values(b, r"set 2:2 prop Caption = (.*)"), 20)
        self.assertTrue(said, "the status window says how many were blocked")
        self.assertTrue(wait_until(lambda: "/p0" in self.server.requests, 10))
        self.assertEqual([r for r in self.server.requests if r.startswith("/p")], ["/p0"])

        # The page's tab carries the bar that allows the site.
        screen = ScreenReader(self.display)
        self.addCleanup(screen.close)
        headers = settled_tab_headers(screen, w, lambda h: len(h) == 2)
        self.assertIsNotNone(headers)
        b.click_in(w, *headers.header_point(0))
        self.wait_title(w, "Flood")
        bar = wait_until(lambda: self.find_colour(w, POPUP_BAR), 10)
        self.assertTrue(bar, "the popup bar shows in the page's tab")
        b.click_in(w, bar[2] - 144, (bar[1] + bar[3]) // 2)
        self.assertTrue(wait_until(lambda: self.find_colour(w, POPUP_BAR) is None, 10), "the bar goes")

        b.click_in(w, 300, PAGE_TOP + 300)
        opened = wait_until(lambda: {"/q0", "/q1", "/q2"} <= set(self.server.requests), 20)
        self.assertTrue(opened, self.server.requests)

    # --- dialogs -----------------------------------------------------------------
    def dialog(self, w, timeout=10):
        return wait_until(lambda: self.find_colour(w, DIALOG_BORDER), timeout)

    def test_a_page_looping_its_dialogs_can_be_left(self):
        for silence in (False, True):
            with self.subTest(silence=silence):
                self.server.requests.clear()
                b, w = self.start("/loop", "Loop")
                card = self.dialog(w)
                self.assertTrue(card, "the dialog shows inside the tab")
                if silence:
                    height = card[3] - card[1]
                    taller = lambda c: c if c and c[3] - c[1] > height else None
                    # From the third dialog in a row the card offers to stop them.
                    offer = None
                    for _ in range(4):
                        b.click_in(w, card[2] - 55, card[3] - 32)
                        offer = wait_until(lambda: taller(self.find_colour(w, DIALOG_BORDER)), 3)
                        if offer:
                            break
                    self.assertTrue(offer, "the offer to stop the page's dialogs")
                    card = offer
                    b.click_in(w, card[0] + 24, card[3] - 68)  # its check box
                    b.click_in(w, card[2] - 55, card[3] - 32)
                    # Its dialogs are answered at once now: the loop runs on.
                    ticked = wait_until(lambda: any(r.startswith("/tick") for r in self.server.requests), 10)
                    self.assertTrue(ticked, "the silenced page runs on")
                    self.assertIsNone(self.find_colour(w, DIALOG_BORDER))
                self.leave_through_address_box(b, w)
                self.assertIsNone(self.find_colour(w, DIALOG_BORDER))
                self.assertTrue(b.running())
                b.stop()


if __name__ == "__main__":
    unittest.main()
