"""Links the engine cannot open go to the desktop's handler, and only on a click."""

import os
import time
import unittest

from tavrel_gui import BrowserTestCase, RoutedServer, wait_until

MAIL = "mailto:someone@example.com?subject=hi"
PHONE = "tel:+861012345678"
LINK_POINTS = {MAIL: (60, 90), PHONE: (60, 165)}   # the two links, big, at the page's top


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body>%s</body></html>" % (title, body))


class ExternalLinkTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        links = "".join("<a href='%s' style='display:block;font-size:60px;height:75px'>link</a>" % u
                        for u in (MAIL, PHONE))
        cls.server = cls.for_class(RoutedServer({
            "/links": lambda req: (200, {}, page("Links", links)),
            # Without a click: a page may not start a program by itself.
            "/pushy": lambda req: (200, {}, page("Pushy", "<iframe src='%s'></iframe><script>"
                                                 "location.href='%s';setTimeout(function(){"
                                                 "document.title='Pushy done'},1000)</script>"
                                                 % (PHONE, MAIL))),
        }))

    def start(self, path):
        """The program with a desktop whose handler for mailto: and tel: writes
        what it is given to a file per scheme."""
        home = self.temp_home("tavrel-links-")
        apps = os.path.join(home, "data", "applications")
        os.makedirs(apps)
        os.makedirs(os.path.join(home, "config"))
        self.out = os.path.join(home, "handed-")
        with open(os.path.join(apps, "test-handler.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test handler\n"
                    "Exec=/bin/sh -c 'printf %%s \"$1\" > \"%s${1%%%%:*}\"' sh %%u\n"
                    "MimeType=x-scheme-handler/mailto;x-scheme-handler/tel;\n" % self.out)
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/mailto=test-handler.desktop\n"
                    "x-scheme-handler/tel=test-handler.desktop\n")
        b = self.start_browser([self.server.url(path)], home=home, env={"TAVREL_TRACE": "1"})
        return b, b.main_window()

    def handed(self, scheme):
        try:
            with open(self.out + scheme) as f:
                return f.read()
        except FileNotFoundError:
            return None

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def test_a_click_hands_the_link_out_and_the_page_stays(self):
        b, w = self.start("/links")
        self.wait_title(w, "Links")
        loads = b.output().count("event DownloadBegin ")
        for uri, scheme in ((MAIL, "mailto"), (PHONE, "tel")):
            with self.subTest(scheme):
                b.click_in(w, *LINK_POINTS[uri])
                self.assertEqual(wait_until(lambda: self.handed(scheme), 15), uri)
                self.assertEqual(w.title(), "Links")
        # No load began: the page, its caption and the address box are as they were.
        self.assertEqual(b.output().count("event DownloadBegin "), loads)
        self.assertEqual(self.server.count("GET", "/links"), 1)
        self.assertTrue(b.running())

    def test_a_page_cannot_hand_out_links_by_itself(self):
        b, w = self.start("/pushy")
        self.wait_title(w, "Pushy done")
        time.sleep(1)  # a launch would have been on its way long ago
        self.assertIsNone(self.handed("mailto"))
        self.assertIsNone(self.handed("tel"))


if __name__ == "__main__":
    unittest.main()
