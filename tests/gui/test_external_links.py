"""Links the engine cannot open go to a program of the desktop only when the
user says so: a click asks first, naming the program, and one click starts
at most one program, whatever the page does with it."""

import os
import re
import time
import unittest

import question_bar as bar
from tavrel_gui import BrowserTestCase, RoutedServer, wait_until

MAIL = "mailto:someone@example.com?subject=hi"
LINK_POINT = (60, 90)      # the page's one big link or button, at its top
TRACE = {"TAVREL_TRACE": "1"}


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body style='margin:0'>%s</body></html>" % (title, body))


BIG = "style='display:block;font-size:60px;height:150px;width:600px'"
# One click: 20 scripted clicks on steam: links, then 5 ssh: frames about 6 ms apart.
BURST = ("<button id=go %s>go</button><script>"
         "document.getElementById('go').onclick=function(){"
         "for(var i=0;i<20;i++){var a=document.createElement('a');a.href='steam://run/'+i;"
         "document.body.appendChild(a);a.click();}"
         "var n=0;(function frame(){var f=document.createElement('iframe');"
         "f.src='ssh://attacker@198.51.100.7/'+n;document.body.appendChild(f);"
         "if(++n<5)setTimeout(frame,6);})();};</script>" % BIG)


class ExternalLinkTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = cls.for_class(RoutedServer({
            "/links": lambda req: (200, {}, page("Links", "<a href='%s' %s>mail</a>" % (MAIL, BIG))),
            "/burst": lambda req: (200, {}, page("Burst", BURST)),
            # Without a click: a page may not start a program by itself.
            "/pushy": lambda req: (200, {}, page("Pushy", "<iframe src='tel:+861012345678'></iframe><script>"
                                                 "location.href='%s';setTimeout(function(){"
                                                 "document.title='Pushy done'},1000)</script>" % MAIL)),
        }))

    def start(self, path, home=None):
        """The program with a desktop whose handler for mailto:, tel:, steam:
        and ssh: adds a line to a file per scheme for every address it gets."""
        if home is None:
            home = self.temp_home("tavrel-links-")
            apps = os.path.join(home, "data", "applications")
            os.makedirs(apps)
            os.makedirs(os.path.join(home, "config"))
            schemes = ("mailto", "tel", "steam", "ssh")
            with open(os.path.join(apps, "test-handler.desktop"), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Test handler\n"
                        "Exec=/bin/sh -c 'echo \"$1\" >> \"%s/handed-${1%%%%:*}\"' sh %%u\n"
                        "MimeType=%s\n" % (home, "".join("x-scheme-handler/%s;" % s for s in schemes)))
            with open(os.path.join(home, "config", "mimeapps.list"), "w") as f:
                f.write("[Default Applications]\n" +
                        "".join("x-scheme-handler/%s=test-handler.desktop\n" % s for s in schemes))
        self.home = home
        b = self.start_browser([self.server.url(path)], home=home, env=TRACE)
        return b, b.main_window()

    def handed(self, scheme):
        try:
            with open(os.path.join(self.home, "handed-" + scheme)) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def test_a_click_asks_first_and_the_answer_opens_it_once(self):
        b, w = self.start("/links")
        self.wait_title(w, "Links")
        loads = b.output().count("event DownloadBegin ")
        b.click_in(w, *LINK_POINT)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        # The question names the program and the address, and nothing has started yet.
        self.assertIn("Test handler", bar.question(b))
        self.assertIn(MAIL, bar.question(b))
        time.sleep(1)
        self.assertEqual(self.handed("mailto"), [])
        bar.click(b, w, bar.ALLOW)
        self.assertTrue(wait_until(lambda: self.handed("mailto"), 10))
        self.assertTrue(wait_until(lambda: not bar.shows(b), 5))
        time.sleep(0.5)
        self.assertEqual(self.handed("mailto"), [MAIL])
        # No load began: the page stays.
        self.assertEqual(b.output().count("event DownloadBegin "), loads)
        self.assertEqual(w.title(), "Links")

        # Always allowed for this site: the next click opens it without asking,
        # also after a restart.
        b.click_in(w, *LINK_POINT)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10))
        bar.click(b, w, bar.ALWAYS)
        self.assertTrue(wait_until(lambda: len(self.handed("mailto")) == 2, 10))
        b.stop()
        b, w = self.start("/links", home=self.home)
        self.wait_title(w, "Links")
        b.click_in(w, *LINK_POINT)
        self.assertTrue(wait_until(lambda: len(self.handed("mailto")) == 3, 10), b.output()[-2000:])
        self.assertEqual(bar.times_shown(b), 0)

    def test_one_click_of_a_burst_asks_once_and_opens_one(self):
        b, w = self.start("/burst")
        self.wait_title(w, "Burst")
        b.click_in(w, *LINK_POINT)
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        time.sleep(1.5)  # the whole burst has arrived by now
        self.assertEqual(self.handed("steam") + self.handed("ssh"), [])
        self.assertEqual(bar.times_shown(b), 1)
        self.assertIn("steam://run/0", bar.question(b))
        # The rest of the burst was dropped, and the status strip says so.
        self.assertIn("已阻止此网页打开外部程序 24 次", b.output())
        self.assertTrue(b.running(), b.output()[-4000:])
        bar.click(b, w, bar.ALLOW)
        self.assertTrue(wait_until(lambda: self.handed("steam"), 10))
        time.sleep(1)
        self.assertEqual(self.handed("steam"), ["steam://run/0"])
        self.assertEqual(self.handed("ssh"), [])

    def test_a_page_cannot_hand_out_links_by_itself(self):
        b, w = self.start("/pushy")
        self.wait_title(w, "Pushy done")
        time.sleep(1)  # a launch would have been on its way long ago
        self.assertEqual(self.handed("mailto"), [])
        self.assertEqual(self.handed("tel"), [])
        self.assertEqual(bar.times_shown(b), 0)

    def test_an_address_the_user_types_asks_like_a_click(self):
        b, w = self.start("/links")
        self.wait_title(w, "Links")
        self.display.key("ctrl+l")
        self.display.type_text("tel:+861087654321")
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: bar.shows(b), 10), b.output()[-2000:])
        self.assertIn("tel:+861087654321", bar.question(b))
        self.assertEqual(self.handed("tel"), [])
        bar.click(b, w, bar.ALLOW)
        self.assertTrue(wait_until(lambda: self.handed("tel"), 10))
        self.assertEqual(self.handed("tel"), ["tel:+861087654321"])

    def test_a_link_with_no_program_for_it_says_so(self):
        # A home whose desktop names no program for mailto: links: nothing
        # to ask about, and the status strip says why nothing happens.
        home = self.temp_home("tavrel-links-")
        b, w = self.start("/links", home=home)
        self.wait_title(w, "Links")
        b.click_in(w, *LINK_POINT)
        said = re.compile(r"set 2:2 prop Caption = 没有程序可以打开.*mailto:")
        self.assertTrue(wait_until(lambda: said.search(b.output()), 10), b.output()[-2000:])
        self.assertEqual(bar.times_shown(b), 0)
        self.assertTrue(b.running())

if __name__ == "__main__":
    unittest.main()
