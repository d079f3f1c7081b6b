"""The lock at the address box's left end: on for a page that came over a
valid secure connection, off again for a plain one.

A certificate the machine trusts is made for the test: the program runs in a
private mount namespace whose system trust list is the test's own authority,
so nothing of the machine's trust changes."""

import os
import shutil
import ssl
import subprocess
import tempfile
import unittest

from tavrel_gui import BrowserTestCase, RoutedServer, require_tools, wait_until

ADDRESS_BOX = (400, 38)
TRUST_LIST = "/etc/ssl/certs/ca-certificates.crt"


def page(title):
    return "<html><head><title>%s</title></head><body>%s</body></html>" % (title, title)


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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


def private_trust(ca):
    """The command that runs the program with ca as the whole system trust list."""
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" %s && exec "$@"' % TRUST_LIST, ca]


class SecureLockTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        require_tools("openssl", "unshare")
        if not os.path.exists(TRUST_LIST):
            raise unittest.SkipTest("no system trust list at %s" % TRUST_LIST)
        probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "mount", "--bind",
                                "/dev/null", "/dev/null"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            raise unittest.SkipTest("this system gives no private mount namespace")
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="tavrel-lock-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        ctx, cls.ca = trusted_server_context(cls.folder)
        cls.secure = cls.for_class(RoutedServer({"/": lambda req: (200, {}, page("Secure Page"))}, ssl_context=ctx))
        cls.plain = cls.for_class(RoutedServer({"/": lambda req: (200, {}, page("Plain Page"))}))

    def lock_writes(self, b):
        return [l.rsplit(" ", 1)[1] for l in b.output().splitlines() if " set 1:18 prop SecureMark = " in l]

    def test_the_lock_follows_the_connection_of_the_page_on_show(self):
        b = self.start_browser([self.secure.url("/")], env={"TAVREL_TRACE": "1"},
                    wrapper=private_trust(self.ca))
        w = b.main_window()
        self.assertTrue(wait_until(lambda: w.title() == "Secure Page", 20), w.title())
        self.assertTrue(wait_until(lambda: self.lock_writes(b)[-1:] == ["1"], 10), self.lock_writes(b))

        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.plain.url("/"))
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: w.title() == "Plain Page", 20), w.title())
        self.assertTrue(wait_until(lambda: self.lock_writes(b)[-1:] == ["0"], 10), self.lock_writes(b))


if __name__ == "__main__":
    unittest.main()
