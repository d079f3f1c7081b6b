"""The browser's own error pages: what failed, in the tab, with a way on."""

import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import unittest

from tavrel_gui import BrowserTestCase, RoutedServer, free_port, require_tools, wait_until

ADDRESS_BOX = (400, 38)
REFRESH_BUTTON = (133, 37)
PAGE_POINT = (700, 66)    # an empty place of the page, above an error page's text
ADDRESS_TEXT = "prop Text = "  # the address box's text, as the trace writes it


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body>%s</body></html>" % (title, body))


def self_signed_context(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


class ErrorPageTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        require_tools("openssl")
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="tavrel-errors-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.secure = cls.for_class(RoutedServer({"/": lambda req: (200, {}, page("Secure Page"))},
                                                ssl_context=self_signed_context(cls.folder)))

    def start(self, url):
        b = self.start_browser([url], env={"TAVREL_TRACE": "1"})
        return b, b.main_window()

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def address_box(self, b):
        lines = [l for l in b.output().splitlines() if " set 1:18 " + ADDRESS_TEXT in l]
        return lines[-1].split(ADDRESS_TEXT, 1)[1] if lines else None

    def lock_shown(self, b):
        lines = [l for l in b.output().splitlines() if " set 1:18 prop SecureMark = " in l]
        return lines[-1].rsplit(" ", 1)[1] if lines else None

    def press_page_button(self, b, w, tabs):
        """Focuses the page and activates its tabs-th link from the keyboard."""
        b.click_in(w, *PAGE_POINT)
        self.display.key(*(["Tab"] * tabs))
        self.display.key("Return")

    def test_each_failure_shows_its_page_and_its_way_on(self):
        port = free_port()
        cases = [
            # name, address, title, the button that leads on (nth link), what makes it work
            ("refused", "http://127.0.0.1:%d/" % port, "无法连接到此网站", 1, "server"),
            ("unknown host", "http://nonexistent.invalid/", "找不到此网站", 1, None),
            ("certificate", self.secure.url("/"), "此网站的安全证书有问题", 2, "proceed"),
        ]
        for name, url, title, button, fix in cases:
            with self.subTest(name):
                b, w = self.start(url)
                self.wait_title(w, title)
                # The address stays as asked, so it can be corrected.
                self.assertTrue(wait_until(lambda: self.address_box(b) == url, 5), self.address_box(b))
                if fix == "server":
                    up = RoutedServer({"/": lambda req: (200, {}, page("Up Again"))}, port=port)
                    self.addCleanup(up.stop)
                self.press_page_button(b, w, button)
                if fix:
                    want = "Up Again" if fix == "server" else "Secure Page"
                    # Keys sent while a view's first page is still being composited
                    # can go nowhere: the button is pressed again until it leads on.
                    for _ in range(3):
                        if wait_until(lambda: w.title() == want, 6):
                            break
                        self.press_page_button(b, w, button)
                    self.wait_title(w, want)
                    self.assertEqual(self.address_box(b), url)
                    # Neither a plain page nor a certificate the user let through is marked
                    # secure: "not secure" (2) and "certificate let through" (3).
                    self.assertEqual(self.lock_shown(b), "2" if fix == "server" else "3")
                else:
                    # Retried and failed again: the same page, not the engine's.
                    time.sleep(1)
                    self.wait_title(w, title)
                self.assertTrue(b.running())
                b.stop()

    def test_loads_refused_before_any_request_explain_themselves(self):
        slow = RoutedServer({"/slow": lambda req: (time.sleep(3), (200, {}, page("Slow")))[1]})
        self.addCleanup(slow.stop)
        opener = RoutedServer({"/": lambda req: (200, {}, page(
            "Opener", "<a href='#' style='display:block;font-size:200px' onclick=\"var w=window.open('%s');"
                      "setTimeout(function(){w.stop()},500);return false\">open</a>" % slow.url("/slow")))})
        self.addCleanup(opener.stop)
        cases = [
            # name, address typed, the page's title; click: the opener's link opens the load in a new tab
            ("a port kept for other services", "http://127.0.0.1:9/", "此端口不能用于打开网页", False),
            ("a link for a program, typed, which nothing hands out", "ssh://nobody.invalid/", "此地址要用其他程序打开",
             False),
            ("a new tab's load cancelled by its opener", opener.url("/"), "网页载入已中止", True),
        ]
        for name, url, title, click in cases:
            with self.subTest(name):
                b, w = self.start(self.secure.url("/"))
                self.wait_title(w, "此网站的安全证书有问题")
                b.click_in(w, *ADDRESS_BOX)
                self.display.key("ctrl+a")
                self.display.type_text(url)
                self.display.key("Return")
                if click:
                    self.wait_title(w, "Opener")
                    b.click_in(w, 300, 200)
                self.wait_title(w, title)
                # The tab's caption comes from the page's title, so it is not
                # left at the caption of a load that never ends.
                self.assertRegex(b.output(), r"event TitleChange form 1 handler 12 sender 1:\d+ a=0 b=0 c=0 %s\n"
                                 % re.escape(title))
                b.stop()

    def test_the_error_page_buttons_cannot_be_pressed_by_pages(self):
        # A page that sends itself to the buttons' scheme, as a click would, gets nothing.
        forged = "tavrel-error:proceed?t=00000000-0000-0000-0000-000000000000"
        server = RoutedServer({"/": lambda req: (200, {}, page(
            "Forger", "<a id=f href='%s' style='display:block;font-size:200px'>go</a>"
                      "<script>location.href='%s'</script>" % (forged, forged)))})
        self.addCleanup(server.stop)
        b, w = self.start(self.secure.url("/"))
        self.wait_title(w, "此网站的安全证书有问题")
        # The error page on show in another tab cannot be reached from a page either.
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(server.url("/"))
        self.display.key("Return")
        self.wait_title(w, "Forger")
        b.click_in(w, 300, 200)
        time.sleep(1)
        self.assertEqual(w.title(), "Forger")
        # The certificate was not taken: the secure page still fails.
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.secure.url("/"))
        self.display.key("Return")
        self.wait_title(w, "此网站的安全证书有问题")

    def test_a_stopped_load_shows_no_error_page(self):
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(5)  # takes the connection, never answers
        self.addCleanup(silent.close)
        b, w = self.start("http://127.0.0.1:%d/" % silent.getsockname()[1])
        self.assertTrue(wait_until(lambda: "event DownloadBegin " in b.output(), 20), "the load never began")
        b.click_in(w, *REFRESH_BUTTON)   # Stop stands in Refresh's place while loading
        self.assertTrue(wait_until(lambda: "event DownloadComplete " in b.output(), 10), "the load never ended")
        time.sleep(1)
        self.assertNotIn("load-failed g-io", b.output())
        self.assertNotIn(w.title(), ("无法连接到此网站", "连接已中断", "连接超时", "无法打开此网页"))


if __name__ == "__main__":
    unittest.main()
