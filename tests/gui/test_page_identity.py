"""Who the page is: the mark at the address box's left end for each kind of
page, the page info a click on it opens, and autoplay per site.

A certificate the machine trusts is made for the test: the program runs in a
private mount namespace whose system trust list is the test's own authority,
so nothing of the machine's trust changes. A second server shows a
self-signed certificate, which the user lets through on the error page."""

import math
import os
import re
import shutil
import ssl
import struct
import subprocess
import tempfile
import time
import unittest

from tavrel_gui import BrowserTestCase, RoutedServer, find_window_named, require_tools, wait_until
from test_reader_view import ARTICLE

ADDRESS_BOX = (400, 38)
PAGE_POINT = (700, 66)    # an empty place of the page, above an error page's text
TRUST_LIST = "/etc/ssl/certs/ca-certificates.crt"
STAMP = r"(?:[0-9.]+ )?"
# The marks as the program numbers them, and the picture each shows.
NONE, SECURE, NOT_SECURE, ACCEPTED, OWN = "0", "1", "2", "3", "4"
PICTURES = {SECURE: "identity-secure", NOT_SECURE: "identity-insecure", ACCEPTED: "identity-accepted",
            OWN: "identity-own"}


def page(title, body=""):
    return "<html><head><meta charset='utf-8'><title>%s</title></head><body>%s</body></html>" % (title, body)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def require_private_trust():
    """Skips the class where the program cannot be given a trust list of the
    test's own: no system list to stand in for, or no private mount namespace."""
    if not os.path.exists(TRUST_LIST):
        raise unittest.SkipTest("no system trust list at %s" % TRUST_LIST)
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "mount", "--bind",
                            "/dev/null", "/dev/null"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        raise unittest.SkipTest("this system gives no private mount namespace")


def trusted_server_context(folder):
    """A server context whose certificate for 127.0.0.1 is signed by a new
    authority; returns it and the authority's certificate file."""
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("key.pem", "req.csr", "cert.pem"))
    ext = os.path.join(folder, "ext.cnf")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2",
            "-subj", "/CN=Tavrel Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial", "-out", cert,
            "-days", "2", "-extfile", ext)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx, ca


def self_signed_context(folder):
    key, cert = os.path.join(folder, "self-key.pem"), os.path.join(folder, "self-cert.pem")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
            "-subj", "/CN=127.0.0.1/O=Self Made")
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def private_trust(ca):
    """The command that runs the program with ca as the whole system trust list."""
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" %s && exec "$@"' % TRUST_LIST, ca]


def tone():
    """Two seconds of a 440 Hz tone as a WAV file."""
    rate = 8000
    data = b"".join(struct.pack("<h", int(8000 * math.sin(i * 2 * math.pi * 440 / rate))) for i in range(2 * rate))
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)


# Plays a video with sound and a muted one as the page loads, without a
# click, and says in its title what the engine let it do.
AUTOPLAY_PAGE = page("start", """<script>
var r = {};
function done() { if (r.u && r.m) document.title = 'u:' + r.u + ' m:' + r.m; }
function attempt(key, muted) {
  var v = document.createElement('video'); v.src = '/tone.wav'; v.muted = muted; document.body.appendChild(v);
  v.play().then(function () { r[key] = 'played'; done(); }, function (e) { r[key] = 'refused'; done(); });
}
attempt('u', false); attempt('m', true);
</script>""")


class PageIdentityTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        require_tools("openssl", "unshare")
        require_private_trust()
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="tavrel-identity-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        ctx, cls.ca = trusted_server_context(cls.folder)
        cls.secure = cls.for_class(RoutedServer({"/": lambda req: (200, {}, page("Secure Page")),
                                                 "/article": lambda req: (200, {}, ARTICLE)}, ssl_context=ctx))
        cls.self_signed = cls.for_class(RoutedServer(
            {"/": lambda req: (200, {"Set-Cookie": "kept=1; Max-Age=3600"}, page("Self Page"))},
            ssl_context=self_signed_context(cls.folder)))
        cls.plain = cls.for_class(RoutedServer({
            "/": lambda req: (200, {}, page("Plain Page")),
            "/play": lambda req: (200, {}, AUTOPLAY_PAGE),
            "/tone.wav": lambda req: (200, {"Content-Type": "audio/wav"}, tone()),
        }))

    # --- looking -------------------------------------------------------------------
    def last_set(self, b, control, prop):
        found = re.findall(r"^tavrel: %sset 1:%d prop %s = (.*)$" % (STAMP, control, prop), b.output(), re.M)
        return found[-1] if found else None

    def mark(self, b):
        return self.last_set(b, 18, "SecureMark")

    def picture(self, b):
        found = re.findall(r"^tavrel: identity mark (\S+)$", b.output(), re.M)
        return found[-1] if found else None

    def wait_mark(self, b, mark):
        ok = wait_until(lambda: self.mark(b) == mark and self.picture(b) == PICTURES.get(mark, "none"), 10)
        self.assertTrue(ok, "mark %r (%r), expected %r" % (self.mark(b), self.picture(b), mark))

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def said(self, b, text):
        """Whether some label of the program was given this caption."""
        return re.search(r"^tavrel: %sset \d+:\d+ prop Caption = %s$" % (STAMP, re.escape(text)), b.output(),
                         re.M) is not None

    # --- acting ----------------------------------------------------------------------
    def go(self, b, w, url):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(url)
        self.display.key("Return")

    def click_mark(self, b, w):
        """A click on the mark: inside the box's left end, where the box puts its icon."""
        # The layout moves the box; its height stays the form's.
        left, top = (int(self.last_set(b, 18, p) or form) for p, form in (("Left", 156), ("Top", 28)))
        b.click_in(w, left + 8, top + 10)

    def proceed(self, b, w):
        """继续访问 on the certificate error page, from the keyboard (its second link)."""
        b.click_in(w, *PAGE_POINT)
        self.display.key("Tab", "Tab")
        self.display.key("Return")

    # --- the tests ---------------------------------------------------------------------
    def test_the_mark_tells_each_kind_of_page(self):
        b = self.start_browser([self.secure.url("/")], env={"TAVREL_TRACE": "1"}, wrapper=private_trust(self.ca))
        w = b.main_window(timeout=40)
        self.wait_title(w, "Secure Page")
        self.wait_mark(b, SECURE)

        # An article's reader page is the browser's own, made of what came
        # over the article's connection: the mark stays the article's.
        self.go(b, w, self.secure.url("/article"))
        self.assertTrue(wait_until(lambda: "tavrel: reader mark reader" in b.output(), 15), b.output()[-2000:])
        self.display.key("ctrl+alt+r")
        self.assertTrue(wait_until(lambda: "tavrel: reader view shown" in b.output(), 15), b.output()[-2000:])
        self.wait_mark(b, SECURE)

        self.go(b, w, self.plain.url("/"))
        self.wait_title(w, "Plain Page")
        self.wait_mark(b, NOT_SECURE)

        # The certificate error page stands under the address, but is the browser's own.
        self.go(b, w, self.self_signed.url("/"))
        self.wait_title(w, "此网站的安全证书有问题")
        self.wait_mark(b, OWN)
        self.proceed(b, w)
        self.wait_title(w, "Self Page")
        self.wait_mark(b, ACCEPTED)
        self.assertTrue(b.running())

    def test_the_page_info_tells_the_certificate_and_clears_the_site(self):
        b = self.start_browser([self.self_signed.url("/")], env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.wait_title(w, "此网站的安全证书有问题")
        self.proceed(b, w)
        self.wait_title(w, "Self Page")
        self.wait_mark(b, ACCEPTED)
        time.sleep(0.5)
        self.click_mark(b, w)
        info = find_window_named(self.display, "网站信息", 10)
        self.assertIsNotNone(info, "no page info window")
        for text in ("127.0.0.1:%d" % self.self_signed.port, "连接不安全：您已允许此网站使用不受信任的证书",
                     "颁发给：CN=127.0.0.1,O=Self Made", "颁发者：CN=127.0.0.1,O=Self Made",
                     # made for no name: neither signed by one the system trusts, nor for this site
                     "不受信任的原因：颁发者不受信任、证书不是颁发给此网站的"):
            self.assertTrue(wait_until(lambda: self.said(b, text), 5), text)
        self.assertTrue(wait_until(lambda: self.said(b, "已保存 Cookie 和其他网站数据")
                                   or self.said(b, "已保存 Cookie"), 10), "the site's cookie was not found")
        # 清除, in the window's own coordinates.
        x, y, _, _ = info.geometry()
        self.display.click(x + 350 + 37, y + 314 + 13)
        self.assertTrue(wait_until(lambda: self.said(b, "没有保存的 Cookie 或网站数据"), 10),
                        "the site's data was not cleared")
        self.assertIn("site data cleared 127.0.0.1", b.output())

    def test_autoplay_is_without_sound_unless_the_site_is_given_otherwise(self):
        cases = [
            # what is kept for the site, what a page that plays at once may play
            (None, "u:refused m:played"),
            ("0", "u:played m:played"),
            ("2", "u:refused m:refused"),
        ]
        for kept, played in cases:
            with self.subTest(kept=kept):
                home = self.temp_home()
                if kept is not None:
                    os.makedirs(os.path.join(home, "config", "tavrel"))
                    with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
                        f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\autoplay\\\\127.0.0.1\\\\=%s\n" % kept)
                b = self.start_browser([self.plain.url("/play")], home=home, env={"TAVREL_TRACE": "1"})
                w = b.main_window(timeout=40)
                self.assertTrue(wait_until(lambda: w.title().startswith("u:"), 20), w.title())
                self.assertEqual(w.title(), played)
                b.stop()


if __name__ == "__main__":
    unittest.main()
