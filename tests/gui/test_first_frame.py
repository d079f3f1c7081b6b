"""A new tab's view is not handed to the engine to draw before its first page
commits: the window stands, the view shows the page's background, and the
page shows as soon as it comes."""

import http.server
import threading
import unittest

from tavrel_gui import BrowserTestCase, ScreenReader, wait_until

PAGE_COLOUR = (32, 160, 64)
PAGE = ("<html><head><meta charset='utf-8'><title>held</title></head>"
        "<body style='margin:0;background:#20a040'><div style='height:2000px'></div></body></html>").encode()
HELD_NOTE = "tavrel: view drawn before its first page"
# A point inside the first tab's page, in the main window.
IN_PAGE = (400, 250)


class GateServer:
    """Serves /held only once the gate is opened; `asked` is set when the
    engine has asked for it (its web process is up, the load provisional)."""

    def __init__(self):
        self.asked = threading.Event()
        self.gate = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path != "/held":
                    self.send_error(404)
                    return
                server.asked.set()
                server.gate.wait(60)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(PAGE)))
                self.end_headers()
                self.wfile.write(PAGE)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d/held" % self.port

    def stop(self):
        self.gate.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class FirstFrameTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.screen = ScreenReader(cls.display)
        cls.addClassCleanup(cls.screen.close)

    def page_pixel(self, window):
        x0, y0, _, _ = window.geometry()
        shot = self.screen.grab(x0 + IN_PAGE[0], y0 + IN_PAGE[1], 1, 1)
        return shot.pixel(0, 0)

    def test_a_held_first_page_leaves_the_view_blank_then_shows(self):
        server = GateServer()
        self.addCleanup(server.stop)
        b = self.start_browser([server.url()], env={"TAVREL_TRACE": "1"})
        w = b.main_window()
        self.assertTrue(server.asked.wait(30), b.output()[-3000:])
        # While the page is held the window is drawn (it appears, the
        # toolbar turns to "loading"), the view by its own background.
        self.assertTrue(wait_until(lambda: HELD_NOTE in b.output(), 15), b.output()[-3000:])
        self.assertTrue(wait_until(lambda: self.page_pixel(w) == (255, 255, 255), 15),
                        "view shows %r while its page is held" % (self.page_pixel(w),))
        server.gate.set()
        self.assertTrue(wait_until(lambda: self.page_pixel(w) == PAGE_COLOUR, 20),
                        "view shows %r, not the page; output:\n%s" % (self.page_pixel(w), b.output()[-3000:]))
        # Once the page is there, the engine draws the view again: nothing
        # more is painted over it.
        drawn_before = b.output().count(HELD_NOTE)
        b.click_in(w, *IN_PAGE)
        self.display.key("Page_Down")
        self.assertTrue(wait_until(lambda: self.page_pixel(w) == PAGE_COLOUR, 10))
        self.assertEqual(b.output().count(HELD_NOTE), drawn_before)


if __name__ == "__main__":
    unittest.main()
