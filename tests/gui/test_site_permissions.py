"""What a page asks for (here its location) is asked in the bar above the
page: the page waits, the answer is kept per site across restarts, a flood
of requests is one question, and a permission file the program cannot read
is never written over."""

import os
import re
import time
import unittest

import question_bar as bar
from tavrel_gui import (SETTINGS_SITE_ANSWER_BOX, SETTINGS_SITE_DELETE, SETTINGS_SIZE, BrowserTestCase,
                        choose_in_box, wait_until)

POSITION = "31.23,121.47"
BUTTON = (100, 100)    # the page's one button, at its top
ENV = {"TAVREL_TRACE": "1", "TAVREL_TEST_POSITION": POSITION}


def page(title, script):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body><script>%s</script></body></html>" % (title, script))


ASK_ONCE = ("navigator.geolocation.getCurrentPosition("
            "function(p){document.title='pos '+p.coords.latitude.toFixed(2)},"
            "function(e){document.title='err '+e.code});")
# A hundred requests at once; the title counts the answers.
ASK_100 = ("var ok=0,no=0;function show(){document.title='ok '+ok+' no '+no;}"
           "for(var i=0;i<100;i++)navigator.geolocation.getCurrentPosition("
           "function(){ok++;show()},function(){no++;show()});")
QUERY = ("navigator.permissions.query({name:'geolocation'}).then(function(s){document.title='state '+s.state});")
# Asks once as it loads, then tells in its title, every 200 ms, what a query learns.
WATCH = ("var got='';navigator.geolocation.getCurrentPosition(function(){got='pos'},function(){got='err'});"
         "setInterval(function(){navigator.permissions.query({name:'geolocation'})"
         ".then(function(s){document.title=got+' '+s.state})},200);")
SETTINGS_BUTTON = (826, 37)
ADDRESS_BOX = (400, 38)

PAGES = {
    "/geo": page("Geo", ASK_ONCE),
    "/flood": page("Flood", ASK_100),
    "/query": page("Query", QUERY),
    "/watch": page("Watch", WATCH),
    # The engine lets a page ask for notifications only on a click.
    "/notify": ("<html><head><meta charset='utf-8'><title>Notify</title></head><body style='margin:0'>"
                "<button style='width:600px;height:200px' onclick=\"Notification.requestPermission()"
                ".then(function(s){document.title='notify '+s})\">ask</button></body></html>"),
}


class SitePermissionsTest(BrowserTestCase):
    PAGES = PAGES

    def start(self, path, home=None):
        home = home or self.temp_home("tavrel-permissions-")
        b = self.start_browser([self.server.url(path)], home=home, env=ENV)
        return b, b.main_window(), home

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def site(self):
        return self.server.url("/").split("//")[1].rstrip("/")

    def test_the_page_waits_for_the_answer_which_is_kept_across_a_restart(self):
        b, w, home = self.start("/geo")
        self.wait_title(w, "Geo")
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        self.assertEqual(bar.question(b), "%s 想要获取您的位置" % self.site())
        # No answer is no answer: the page still waits.
        time.sleep(5)
        self.assertEqual(w.title(), "Geo")
        self.assertTrue(bar.shows(b))
        bar.click(b, w, bar.ALLOW)
        self.wait_title(w, "pos 31.23")
        self.assertFalse(bar.shows(b))
        b.stop()

        b, w, _ = self.start("/geo", home=home)
        self.wait_title(w, "pos 31.23")
        self.assertEqual(bar.times_shown(b), 0)
        b.stop()
        # The page learns the truth when it only asks what it may do.
        b, w, _ = self.start("/query", home=home)
        self.wait_title(w, "state granted")

    def test_a_hundred_requests_are_one_question_and_one_answer(self):
        b, w, home = self.start("/flood")
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        time.sleep(1)
        self.assertEqual(bar.times_shown(b), 1)
        bar.click(b, w, bar.REFUSE)
        self.wait_title(w, "ok 0 no 100")
        self.assertEqual(bar.times_shown(b), 1)

    def test_a_refusal_reaches_the_page_and_is_asked_again_on_the_next_visit(self):
        b, w, home = self.start("/notify")
        self.wait_title(w, "Notify")
        b.click_in(w, *BUTTON)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        self.assertEqual(bar.question(b), "%s 想要向您发送通知" % self.site())
        bar.click(b, w, bar.REFUSE)
        self.wait_title(w, "notify denied")
        b.stop()
        # One refusal is not three: the site is asked again.
        b, w, _ = self.start("/notify", home=home)
        self.wait_title(w, "Notify")
        b.click_in(w, *BUTTON)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])

    def test_the_settings_list_changes_and_removes_what_the_bar_kept(self):
        b, w, home = self.start("/watch")
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        bar.click(b, w, bar.ALLOW)
        self.wait_title(w, "pos granted")

        b.click_in(w, *SETTINGS_BUTTON)
        dialog = b.window_of_size(SETTINGS_SIZE)
        # Beside the main window, whose address box it would cover.
        self.display.run(["xdotool", "windowmove", str(dialog.id), "860", "0"], check=True)
        self.assertTrue(wait_until(lambda: (dialog.geometry()[0] or 0) >= 860, 10), dialog.geometry())
        row = lambda: (re.findall(r"^tavrel: %sset \d+:95 prop Caption = (.*)$" % bar.STAMP, b.output(), re.M)
                       or [""])[-1]
        self.assertTrue(wait_until(lambda: row() == "%s  位置  (1/1)" % self.server.url("").rstrip("/"), 10), row())
        time.sleep(0.5)
        # 拒绝: the open page is told so at once, and its next visit is refused unasked.
        choose_in_box(b, dialog, SETTINGS_SITE_ANSWER_BOX, 1)
        self.wait_title(w, "pos denied")
        self.go(b, w, self.server.url("/watch"))
        self.wait_title(w, "err denied")
        self.assertEqual(bar.times_shown(b), 1)

        # Removed: the site is asked again. (Its pages' queries may go on
        # hearing "denied" for a while: the engine keeps a refusal for the
        # origin in the page's process.)
        b.click_in(dialog, *SETTINGS_SITE_DELETE)
        self.assertTrue(wait_until(lambda: row() == "没有为网站保存的权限", 10), row())
        self.go(b, w, self.server.url("/watch"))
        self.assertTrue(wait_until(lambda: bar.times_shown(b) == 2, 10), b.output()[-2000:])
        with open(os.path.join(home, "config", "tavrel", "permissions")) as f:
            self.assertNotIn("geolocation", f.read())

    def go(self, b, w, url):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(url)
        self.display.key("Return")

    def test_a_file_it_cannot_read_is_asked_around_and_left_alone(self):
        newer = "tavrel-permissions 2\nsomething this version does not know\n"
        cases = [
            ("damaged", "tavrel-permissions 1\nsite =x\n", "permissions.damaged"),
            ("newer", newer, None),
            # A link is not followed: not the program's own file, whatever it holds.
            ("a link", "tavrel-permissions 1\nend 0\n", None),
        ]
        for name, text, aside in cases:
            with self.subTest(name):
                home = self.temp_home("tavrel-permissions-")
                folder = os.path.join(home, "config", "tavrel")
                os.makedirs(folder)
                path = os.path.join(folder, "permissions")
                target = path + ".elsewhere" if name == "a link" else path
                with open(target, "w") as f:
                    f.write(text)
                if target != path:
                    os.symlink(target, path)
                b, w, _ = self.start("/geo", home=home)
                self.assertTrue(wait_until(lambda: bar.shows(b), 15), b.output()[-2000:])
                bar.click(b, w, bar.ALLOW)
                self.wait_title(w, "pos 31.23")
                b.stop()
                if target != path:
                    self.assertTrue(os.path.islink(path))
                if aside:
                    with open(os.path.join(folder, aside)) as f:
                        self.assertEqual(f.read(), text)
                    with open(path) as f:
                        self.assertIn("=geolocation allow", f.read())
                else:
                    with open(path) as f:
                        self.assertEqual(f.read(), text)


if __name__ == "__main__":
    unittest.main()
