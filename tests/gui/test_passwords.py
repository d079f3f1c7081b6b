"""Saved logins in the desktop's keyring, and spell checking.

Each test starts a session bus of its own; where a keyring is wanted,
gnome-keyring-daemon runs on it with its files in a folder of the test's,
apart from the browser's XDG folders, which are then searched for the
password: nothing of it may be written there."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import question_bar as bar
from tavrel_gui import (SETTINGS_SIZE, BrowserTestCase, RoutedServer, end_process, find_window_named, require_tools,
                        wait_until)
from test_page_identity import private_trust, require_private_trust, trusted_server_context

PASSWORD = "Zq7-secret-Vw9"
USER = "alice"
# The login fields lie at known places of the page, the user name focused.
LOGIN_PAGE = """<html><head><meta charset='utf-8'><title>Login</title></head><body style='margin:0'>
<form method='post' action='/welcome'>
<input id='u' name='u' autofocus style='position:absolute;left:10px;top:10px;width:300px;height:30px'>
<input id='p' name='p' type='password' style='position:absolute;left:10px;top:60px;width:300px;height:30px'>
<input type='submit' style='position:absolute;left:10px;top:110px'>
</form>
<script>
// The page says what the browser filled by its length and the sum of its
// characters: the password itself is in no page, and so in no cache.
setInterval(function () {
  var u = document.getElementById('u').value, p = document.getElementById('p').value, sum = 0;
  for (var i = 0; i < p.length; ++i) sum += p.charCodeAt(i);
  if (p) document.title = 'filled ' + u + ' ' + p.length + ':' + sum;
}, 100);
</script></body></html>"""
FILLED = "filled %s %d:%d" % (USER, len(PASSWORD), sum(map(ord, PASSWORD)))
WELCOME = "<html><head><title>Welcome</title></head><body>in</body></html>"
# Another site's page holding the login page in a frame over all of it.
FRAMED = """<html><head><title>Framed</title></head><body style='margin:0'>
<iframe src='%s' style='border:0;position:absolute;left:0;top:0;width:600px;height:300px'></iframe>
</body></html>"""
# A textarea that takes the keys at once.
SPELL_PAGE = """<html><head><meta charset='utf-8'><title>Spell</title></head><body style='margin:0'>
<textarea id='t' autofocus spellcheck='true'
 style='position:absolute;left:10px;top:10px;width:400px;height:80px;font-size:24px'></textarea>
</body></html>"""
ADDRESS_BOX = (400, 38)
SETTINGS_BUTTON = (826, 37)
DELETE_LOGIN = (324, 626)     # 删除 and 显示密码 under the saved passwords, in the settings window
REVEAL_LOGIN = (392, 626)
PAGE_LEFT, PAGE_TOP = 6, 50   # where the page starts in the main window's client area


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    """A session bus of the test's own; keyring: None (no keyring at all),
    "open" (unlocked with its password) or "locked" (running, never unlocked)."""

    def __init__(self, keyring):
        self.folder = tempfile.mkdtemp(prefix="tavrel-keyring-")
        run = os.path.join(self.folder, "run")
        os.makedirs(run, mode=0o700)
        # No service is started on demand: the system's own keyring would
        # otherwise come up with the user's real files.
        services = os.path.join(self.folder, "services")
        os.makedirs(services)
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG % services)
        self.daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                        "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.keyring = None
        if keyring:
            env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address, HOME=self.folder,
                       XDG_DATA_HOME=os.path.join(self.folder, "data"), XDG_RUNTIME_DIR=run)
            if keyring == "open":
                args = ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"]
            else:
                args = ["gnome-keyring-daemon", "--foreground", "--components=secrets"]
            self.keyring = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, env=env)
            if keyring == "open":
                self.keyring.stdin.write(b"keyring-password")
            self.keyring.stdin.close()
            owned = lambda: "org.freedesktop.secrets" in subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.ListNames"], env=env, capture_output=True, text=True).stdout
            if not wait_until(owned, 10):
                self.stop()
                raise RuntimeError("the keyring did not start")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def stop(self):
        for p in (self.keyring, self.daemon):
            end_process(p)
        self.daemon.stdout.close()
        shutil.rmtree(self.folder, True)


def files_holding(folder, text):
    """Files under folder whose bytes hold text."""
    found = []
    needle = text.encode()
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as f:
                    if needle in f.read():
                        found.append(path)
            except OSError:
                pass
    return found


class PasswordTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        require_tools("openssl", "unshare", "dbus-daemon", "dbus-send", "gnome-keyring-daemon")
        require_private_trust()
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="tavrel-passwords-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        ctx, cls.ca = trusted_server_context(cls.folder)
        routes = {"/login": lambda req: (200, {}, LOGIN_PAGE), "/welcome": lambda req: (200, {}, WELCOME),
                  "/spell": lambda req: (200, {}, SPELL_PAGE)}
        cls.secure = cls.for_class(RoutedServer(routes, ssl_context=ctx))
        cls.plain = cls.for_class(RoutedServer(routes))

    def bus(self, keyring):
        b = SessionBus(keyring)
        self.addCleanup(b.stop)
        return b

    def start(self, url, bus, home):
        env = dict(bus.env(), TAVREL_TRACE="1")
        b = self.start_browser([url], env=env, home=home, wrapper=private_trust(self.ca))
        return b, b.main_window(timeout=40)

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def go(self, b, w, url):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(url)
        self.display.key("Return")

    def log_in(self, b, w):
        """Types the login into the page's fields and sends the form."""
        b.click_in(w, PAGE_LEFT + 150, PAGE_TOP + 25)
        self.display.type_text(USER)
        b.click_in(w, PAGE_LEFT + 150, PAGE_TOP + 75)
        self.display.type_text(PASSWORD)
        self.display.key("Return")

    def assert_nothing_in_the_clear(self, b, home):
        for folder in (home, b.config, b.data, b.cache):
            self.assertEqual(files_holding(folder, PASSWORD), [], "the password was written in the clear")
        self.assertNotIn(PASSWORD, b.output(), "the password reached the trace")

    def test_a_saved_login_is_filled_after_a_restart(self):
        bus = self.bus("open")
        home = self.temp_home()
        b, w = self.start(self.secure.url("/login"), bus, home)
        self.wait_title(w, "Login")
        self.log_in(b, w)
        self.wait_title(w, "Welcome")
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), "no offer to save the login")
        self.assertEqual(bar.question(b), "是否保存 127.0.0.1:%d 的密码（%s）？" % (self.secure.port, USER))
        self.assertIn("set 1:%d prop Caption = 此网站永不" % bar.ALWAYS, b.output())
        bar.click(b, w, bar.ALLOW)
        self.assertTrue(wait_until(lambda: "keyring saved a login" in b.output(), 10), b.output()[-2000:])
        self.assertTrue(wait_until(lambda: not bar.shows(b), 5))
        b.stop()

        b, w = self.start(self.secure.url("/login"), bus, home)
        self.wait_title(w, FILLED)
        self.assert_nothing_in_the_clear(b, home)

    def test_several_logins_are_chosen_on_the_user_name_field_and_listed_in_the_dialog(self):
        bus = self.bus("open")
        home = self.temp_home()
        b, w = self.start(self.secure.url("/login"), bus, home)
        self.wait_title(w, "Login")
        for user, password, saved in ((USER, PASSWORD, 1), ("bob", "other-pass", 2)):
            b.click_in(w, PAGE_LEFT + 150, PAGE_TOP + 25)
            self.display.key("ctrl+a")
            self.display.type_text(user)
            b.click_in(w, PAGE_LEFT + 150, PAGE_TOP + 75)
            self.display.key("ctrl+a")
            self.display.type_text(password)
            self.display.key("Return")
            self.assertTrue(wait_until(lambda: bar.times_shown(b) == saved, 10), "no offer for %s" % user)
            bar.click(b, w, bar.ALLOW)
            self.assertTrue(wait_until(lambda: b.output().count("keyring saved a login") == saved, 10))
            self.go(b, w, self.secure.url("/login"))
            self.assertTrue(wait_until(lambda: w.title() in ("Login", FILLED), 10))

        # Two saved: nothing is filled until the user picks one under the field.
        self.assertTrue(wait_until(lambda: "login choice https://127.0.0.1:%d (2 saved)" % self.secure.port
                                   in b.output(), 10))
        b.click_in(w, PAGE_LEFT + 150, PAGE_TOP + 25)
        self.assertTrue(wait_until(lambda: "login choice shown (2 names)" in b.output(), 5))
        time.sleep(0.5)
        self.display.key("Down")
        self.display.key("Return")
        self.wait_title(w, "filled bob %d:%d" % (len("other-pass"), sum(map(ord, "other-pass"))))

        # The dialog lists both, the site and the user name; one is deleted from the keyring.
        b.click_in(w, *SETTINGS_BUTTON)
        dialog = b.window_of_size(SETTINGS_SIZE)
        row = r"^tavrel: %sset \d+:73 prop Caption = (.*)$" % bar.STAMP
        shown = lambda: (re.findall(row, b.output(), re.M) or [""])[-1]
        self.assertTrue(wait_until(lambda: shown() == "127.0.0.1:%d  alice  (1/2)" % self.secure.port, 10), shown())
        time.sleep(0.5)
        b.click_in(dialog, *DELETE_LOGIN)
        self.assertTrue(wait_until(lambda: shown() == "127.0.0.1:%d  bob  (1/1)" % self.secure.port, 10), shown())
        self.assertTrue(wait_until(lambda: "keyring lists 1 logins" in b.output(), 10))

        # Showing a password asks first; shown, it is in a window of its own, in no trace line.
        b.click_in(dialog, *REVEAL_LOGIN)
        ask = find_window_named(self.display, "显示密码", 10)
        self.assertIsNotNone(ask, "showing the password did not ask")
        self.assertIsNone(find_window_named(self.display, "已保存的密码", 1))
        x, y, width, height = ask.geometry()
        self.display.click(x + width * 3 // 4, y + height - 16)   # 显示, the right one of its two buttons
        self.assertIsNotNone(find_window_named(self.display, "已保存的密码", 10), "the password was not shown")
        self.assert_nothing_in_the_clear(b, home)

    def test_a_login_form_in_a_frame_of_another_site_is_neither_filled_nor_offered(self):
        bus = self.bus("open")
        home = self.temp_home()
        b, w = self.start(self.secure.url("/login"), bus, home)
        self.wait_title(w, "Login")
        self.log_in(b, w)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), "no offer to save the login")
        bar.click(b, w, bar.ALLOW)
        self.assertTrue(wait_until(lambda: "keyring saved a login" in b.output(), 10))
        seen = b.output().count("login form seen")

        # The saved site's form, framed by another site's page at the same place.
        self.plain.routes["/framed"] = lambda req: (200, {}, FRAMED % self.secure.url("/login"))
        self.go(b, w, self.plain.url("/framed"))
        self.wait_title(w, "Framed")
        time.sleep(1.5)
        self.log_in(b, w)
        self.assertTrue(wait_until(lambda: ("POST", "/welcome") in self.secure.requests[-1:], 10),
                        "the framed form was not sent")
        time.sleep(1.5)
        self.assertEqual(b.output().count("login form seen"), seen, "the framed form was reported")
        self.assertNotIn("login filled", b.output())
        self.assertEqual(bar.times_shown(b), 1, "the framed login was offered")
        self.assert_nothing_in_the_clear(b, home)

    def test_never_for_this_site_and_plain_pages(self):
        bus = self.bus("open")
        home = self.temp_home()
        b, w = self.start(self.secure.url("/login"), bus, home)
        self.wait_title(w, "Login")
        self.log_in(b, w)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), "no offer to save the login")
        bar.click(b, w, bar.ALWAYS)
        self.assertTrue(wait_until(lambda: not bar.shows(b), 5))
        with open(os.path.join(b.config, "tavrel", "permissions")) as f:
            self.assertIn("=passwords deny", f.read())
        # The same site again: nothing is offered.
        self.go(b, w, self.secure.url("/login"))
        self.wait_title(w, "Login")
        self.log_in(b, w)
        self.wait_title(w, "Welcome")
        time.sleep(1.5)
        self.assertEqual(bar.times_shown(b), 1, "the site was offered again")

        # A plain page is offered with a warning, and never filled.
        self.go(b, w, self.plain.url("/login"))
        self.wait_title(w, "Login")
        self.log_in(b, w)
        self.assertTrue(wait_until(lambda: bar.times_shown(b) == 2, 10), "no offer on the plain page")
        self.assertTrue(bar.question(b).startswith("此网页的连接不安全。"), bar.question(b))
        bar.click(b, w, bar.ALLOW)
        self.assertTrue(wait_until(lambda: "keyring saved a login" in b.output(), 10))
        self.go(b, w, self.plain.url("/login"))
        self.assertTrue(wait_until(lambda: "login form seen http://127.0.0.1:%d (kept)" % self.plain.port
                                   in b.output(), 10))
        time.sleep(1)
        self.assertEqual(w.title(), "Login", "a plain page was filled")
        self.assertIn("此网页的连接不安全，未填入已保存的密码", b.output())
        self.assert_nothing_in_the_clear(b, home)

    def test_browsing_goes_on_without_a_working_keyring(self):
        for keyring in (None, "locked"):
            with self.subTest(keyring=keyring):
                bus = self.bus(keyring)
                home = self.temp_home()
                b, w = self.start(self.secure.url("/login"), bus, home)
                self.wait_title(w, "Login")
                self.log_in(b, w)
                self.wait_title(w, "Welcome")
                if keyring is None:
                    self.assertTrue(wait_until(lambda: "未找到密钥环服务，浏览器不会保存密码" in b.output(), 10))
                    time.sleep(1)
                    self.assertFalse(bar.shows(b), "a login was offered with no keyring")
                else:
                    # A locked keyring answers: the offer comes, and saving fails, as no
                    # prompt to unlock it can be answered here; the user is told.
                    self.assertTrue(wait_until(lambda: bar.shows(b), 10), "no offer to save the login")
                    bar.click(b, w, bar.ALLOW)
                    self.assertTrue(wait_until(lambda: "keyring refused a login" in b.output(), 30),
                                    b.output()[-2000:])
                    self.assertTrue(wait_until(lambda: "密钥环未能保存密码，密码没有保存" in b.output(), 10))
                # The browser still loads pages.
                self.go(b, w, self.secure.url("/spell"))
                self.wait_title(w, "Spell")
                self.assertTrue(b.running())
                self.assert_nothing_in_the_clear(b, home)
                b.stop()

    def test_a_misspelled_word_gets_suggestions_unless_switched_off(self):
        for switched_off in (False, True):
            with self.subTest(switched_off=switched_off):
                home = self.temp_home()
                if switched_off:
                    os.makedirs(os.path.join(home, "config", "tavrel"))
                    with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
                        f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\spellcheck\\\\=0\n")
                b, w = self.start(self.secure.url("/spell"), self.bus(None), home)
                self.wait_title(w, "Spell")
                b.click_in(w, PAGE_LEFT + 60, PAGE_TOP + 30)
                # The dictionaries wait for the first key typed into a page,
                # and never come while checking is off.
                self.assertNotIn("spelling dictionaries loaded", b.output())
                self.display.type_text("helo ")
                time.sleep(0.5)
                self.assertEqual("spelling dictionaries loaded" in b.output(), not switched_off)
                b.click_in(w, PAGE_LEFT + 30, PAGE_TOP + 28, button=3)
                self.assertTrue(wait_until(lambda: "context menu:" in b.output(), 10), b.output()[-2000:])
                menu = re.findall(r"^tavrel: context menu: (.*)$", b.output(), re.M)[-1].split("|")
                self.display.key("Escape")
                self.assertIn("剪切", menu)  # the text field's own menu
                if switched_off:
                    self.assertNotIn("添加到词典", menu)
                    self.assertNotIn("hello", menu)
                else:
                    # The suggestions and the dictionary head the menu, before the editing entries.
                    self.assertIn("添加到词典", menu)
                    self.assertIn("hello", menu[:menu.index("添加到词典")], menu)
                    self.assertLess(menu.index("添加到词典"), menu.index("剪切"), menu)
                b.stop()

if __name__ == "__main__":
    unittest.main()
