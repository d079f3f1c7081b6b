"""A page that floods its site with cookies cannot break the site for good."""

import re
import socket
import struct
import threading
import unittest

from tavrel_gui import BrowserTestCase, wait_until

ADDRESS_BOX = (400, 38)
PAGE_POINT = (700, 66)   # an empty place above an error page's text


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body>%s</body></html>" % (title, body))


PAGES = {
    "/": page("Site"),
    # A 1 MB cookie and 600 of 4 KB each: 2.4 MB in every request to the site.
    # (More take the engine minutes to write, one by one, without showing more.)
    "/bomb": page("Bomb", "<script>document.cookie='big='+'x'.repeat(1<<20);"
                          "var v='y'.repeat(4000);for(var i=0;i<600;i++)document.cookie='c'+i+'='+v;"
                          "document.title='Bombed'</script>"),
    # Each cookie within the limit, together far more than a server takes.
    "/bad": page("Bad request"),
    "/many": page("Many", "<script>var v='z'.repeat(3000);for(var i=0;i<400;i++)"
                          "document.cookie='m'+i+'='+v;document.title='Many set'</script>"),
}


class HeadLimitServer:
    """Answers GETs from PAGES; a request head over the limit gets its
    connection dropped unanswered, as some servers do, or with refuse set,
    an answer of that status once the head has been read, as others do."""

    def __init__(self, limit, refuse=None):
        self.limit = limit
        self.refuse = refuse
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.dropped = 0
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        head = b""
        try:
            while b"\r\n\r\n" not in head:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                head += chunk
                if len(head) > self.limit and not self.refuse:
                    self.dropped += 1
                    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    return
            if len(head) > self.limit:
                self.dropped += 1
                body = b"<html><head><title>Server refusal</title></head><body>Request Header Or Cookie Too Large</body></html>"
                conn.sendall(b"HTTP/1.1 %d Refused\r\nContent-Type: text/html\r\nConnection: close\r\n"
                             b"Content-Length: %d\r\n\r\n%s" % (self.refuse, len(body), body))
                return
            path = head.split(b" ", 2)[1].decode().split("?")[0]
            body = PAGES.get(path, page("Missing")).encode()
            status = b"400 Bad Request" if path == "/bad" else b"200 OK"
            conn.sendall(b"HTTP/1.0 %s\r\nContent-Type: text/html; charset=utf-8\r\n"
                         b"Content-Length: %d\r\n\r\n%s" % (status, len(body), body))
        except OSError:
            pass
        finally:
            conn.close()

    def url(self, path="/"):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def stop(self):
        self.sock.close()


class CookieBombTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # What the site takes: a roomy server holds the 180 cookies a site
        # may keep; most take far less.
        cls.roomy = cls.for_class(HeadLimitServer(1 << 20))
        cls.strict = cls.for_class(HeadLimitServer(64 << 10))
        cls.refusing = {status: cls.for_class(HeadLimitServer(64 << 10, refuse=status)) for status in (431, 400)}

    def start(self, home, path):
        b = self.start_browser([self.server.url(path)], home=home, env={"TAVREL_TRACE": "1"})
        return b, b.main_window()

    def wait_title(self, w, title, timeout=30):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def wait_store_settled(self, b):
        """Until a check of the store after some removal finds nothing to remove."""
        def settled():
            counts = [int(n) for n in re.findall(r"cookies checked: \d+, removed (\d+)", b.output())]
            return any(counts) and counts[-1] == 0
        self.assertTrue(wait_until(settled, 60), "the cookie store never settled")

    def go(self, b, w, path):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(path))
        self.display.key("Return")

    def test_the_site_still_loads_after_the_bomb_and_a_restart(self):
        self.server = self.roomy
        home = self.temp_home("tavrel-cookies-")
        b, w = self.start(home, "/bomb")
        self.wait_title(w, "Bombed")
        self.wait_store_settled(b)
        self.go(b, w, "/")
        self.wait_title(w, "Site")
        b.stop()

        b, w = self.start(home, "/")
        self.wait_title(w, "Site")

    def test_a_site_its_cookies_still_break_offers_to_clear_them(self):
        self.server = self.strict
        home = self.temp_home("tavrel-cookies-")
        b, w = self.start(home, "/many")
        self.wait_title(w, "Many set")
        self.wait_store_settled(b)
        self.go(b, w, "/")
        self.wait_title(w, "连接已中断")
        # The second button: clear this site's data, then try again.
        b.click_in(w, *PAGE_POINT)
        self.display.key("Tab", "Tab", "Return")
        self.wait_title(w, "Site")
        b.stop()
        b, w = self.start(home, "/")
        self.wait_title(w, "Site")

    def test_a_site_that_answers_for_its_cookies_offers_to_clear_them(self):
        for status in (431, 400):
            with self.subTest(status):
                self.server = self.refusing[status]
                home = self.temp_home("tavrel-cookies-")
                b, w = self.start(home, "/many")
                self.wait_title(w, "Many set")
                self.wait_store_settled(b)
                # Kept within the limits, the cookies are still more than this server takes.
                self.go(b, w, "/")
                self.wait_title(w, "此网站的 Cookie 太大")
                self.assertIn("tavrel: main page answered %d" % status, b.output())
                # Its first button: clear this site's cookies, then try again.
                b.click_in(w, *PAGE_POINT)
                self.display.key("Tab", "Return")
                self.wait_title(w, "Site")
                self.assertIn("tavrel: error page action cookies", b.output())
                b.stop()
                b, w = self.start(home, "/")
                self.wait_title(w, "Site")
                b.stop()

    def test_the_sites_own_page_stays_for_a_bad_request_of_other_causes(self):
        self.server = self.refusing[400]
        b, w = self.start(self.temp_home("tavrel-cookies-"), "/")
        self.wait_title(w, "Site")
        self.go(b, w, "/bad")
        self.wait_title(w, "Bad request")
        self.assertIn("tavrel: 400 with 0 bytes of cookies", b.output())


if __name__ == "__main__":
    unittest.main()
