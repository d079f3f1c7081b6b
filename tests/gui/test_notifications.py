"""Desktop notifications: a page of a site the user allowed reaches the
desktop's notification server, headed by its site's name; a refused site
reaches nothing; a click on a notification brings its tab forward.

The program and a notification server of the test's own share a private
session bus, so nothing reaches the machine's desktop."""

import json
import os
import subprocess
import threading
import time
import unittest

from tavrel_gui import BrowserTestCase, RoutedServer, end_process, require_tools, wait_until

ADDRESS_BOX = (400, 38)
PAGE_POINT = (300, 250)
SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_server.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with GLib's bindings


def asking_page(delay_ms):
    """A click anywhere asks for the permission (the engine asks only for a
    click's sake), then shows a notification after delay_ms; a click on the
    notification renames the page."""
    return ("<html><head><meta charset='utf-8'><title>ready</title></head>"
            "<body style='margin:0'><div style='width:100vw;height:100vh' onclick=\"ask()\"></div><script>"
            "function ask() { Notification.requestPermission().then(function (p) {"
            "  document.title = 'perm ' + p;"
            "  if (p !== 'granted') return;"
            "  setTimeout(function () {"
            "    var n = new Notification('Hello <b>', {body: 'Body & more'});"
            "    n.onclick = function () { document.title = 'clicked'; };"
            "  }, %d);"
            "}); }"
            "</script></body></html>" % delay_ms)


class PrivateBus:
    """A session bus of the test's own with the test's notification server on it."""

    def __init__(self):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address)
        self.server = subprocess.Popen([SYSTEM_PYTHON, SERVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       text=True, env=env)
        self.seen = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not wait_until(lambda: any(e["event"] == "ready" for e in self.seen), 10):
            self.stop()
            raise RuntimeError("the notification server did not start")

    def _read(self):
        try:
            for line in self.server.stdout:
                self.seen.append(json.loads(line))
        except (ValueError, OSError):
            pass  # closed at the end of the test

    def notifications(self):
        return [e for e in self.seen if e["event"] == "notify"]

    def click(self, nid):
        self.server.stdin.write("click %d\n" % nid)
        self.server.stdin.flush()

    def stop(self):
        for p in (self.server, self.daemon):
            end_process(p)
        for stream in (self.server.stdin, self.server.stdout, self.daemon.stdout):
            try:
                stream.close()
            except OSError:
                pass


class NotificationTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        require_tools("dbus-daemon")
        if subprocess.run([SYSTEM_PYTHON, "-c", "from gi.repository import Gio"],
                          stderr=subprocess.DEVNULL).returncode != 0:
            raise unittest.SkipTest("no GLib bindings for the system's Python (python3-gi)")
        super().setUpClass()
        pages = {"/now": lambda req: (200, {}, asking_page(0)), "/later": lambda req: (200, {}, asking_page(4000))}
        cls.allowed = cls.for_class(RoutedServer(pages))
        cls.refused = cls.for_class(RoutedServer(pages))

    def start(self, url):
        bus = PrivateBus()
        self.addCleanup(bus.stop)
        home = self.temp_home()
        config = os.path.join(home, "config", "tavrel")
        os.makedirs(config)
        origin = lambda server: server.url("/").rstrip("/")
        with open(os.path.join(config, "permissions"), "w") as f:
            f.write("tavrel-permissions 1\n"
                    "site =%s =notifications allow 0\n"
                    "site =%s =notifications deny 0\n"
                    "end 2\n" % (origin(self.allowed), origin(self.refused)))
        b = self.start_browser([url], home=home,
                               env={"TAVREL_TRACE": "1", "DBUS_SESSION_BUS_ADDRESS": bus.address})
        return bus, b, b.main_window(timeout=40)

    def ask(self, b, w, answer):
        """Clicks the page once it has loaded; it asks and learns the answer."""
        self.wait_title(b, w, "ready")
        b.click_in(w, *PAGE_POINT)
        self.wait_title(b, w, "perm " + answer)

    def wait_title(self, b, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "caption %r, not %r; output:\n%s" % (w.title(), title, b.output()[-3000:]))

    def test_an_allowed_site_reaches_the_desktop_with_its_name(self):
        bus, b, w = self.start(self.allowed.url("/now"))
        self.ask(b, w, "granted")
        self.assertTrue(wait_until(lambda: bus.notifications(), 10), b.output()[-3000:])
        shown = bus.notifications()[0]
        site = self.allowed.url("/")[len("http://"):].rstrip("/")
        self.assertEqual(shown["app"], "Tavrel浏览器")
        self.assertEqual(shown["summary"], "Hello <b>")
        # The site's name first; the page's words as text, never as the server's markup.
        self.assertEqual(shown["body"], site + "\nBody &amp; more")
        self.assertIn("default", shown["actions"])

    def test_a_refused_site_reaches_nothing(self):
        bus, b, w = self.start(self.refused.url("/now"))
        self.ask(b, w, "denied")
        time.sleep(2)
        self.assertEqual(bus.notifications(), [])

    def test_a_click_brings_its_tab_forward(self):
        bus, b, w = self.start(self.allowed.url("/later"))
        self.ask(b, w, "granted")
        # Another tab comes on show before the first one's page speaks.
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.refused.url("/now"))
        self.display.key("ctrl+Return")
        self.ask(b, w, "denied")
        self.assertTrue(wait_until(lambda: bus.notifications(), 15), b.output()[-3000:])
        bus.click(bus.notifications()[0]["id"])
        # The first tab is on show again, and its page heard the click.
        self.wait_title(b, w, "clicked", 10)
        self.assertEqual(len(bus.notifications()), 1)


if __name__ == "__main__":
    unittest.main()
