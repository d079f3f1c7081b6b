"""The saved session's file is whole whatever moment the program is killed
at: between saves, during a save, during a load, during a close."""

import time
import unittest

from tavrel_gui import Browser, wait_until
from test_session import ADDRESS_BOX, SessionCase, parse_session, saved_addresses, session_files


class SessionKillTest(SessionCase):

    def test_the_file_is_always_whole_whenever_the_program_dies(self):
        def idle(b, w):
            time.sleep(1.5)

        def during_a_save(b, w):
            self.display.key("ctrl+shift+t")

        def during_a_load(b, w):
            b.click_in(w, *ADDRESS_BOX)
            self.display.key("ctrl+a")
            self.display.type_text(self.pages.url("/slow/1"))
            self.display.key("Return")
            wait_until(lambda: w.title() == "slow", 5)

        def during_a_close(b, w):
            h = self.headers(b, w, 2)
            b.click_in(w, *h.close_point(1))

        # Each moment with the tab counts the file may hold: the state before
        # it, or the one after it once its save has landed.
        moments = (("between saves", idle, {2}), ("during a save", during_a_save, {2, 3}),
                   ("during a load", during_a_load, {2}), ("during a close", during_a_close, {1, 2}))
        for i, (name, moment, counts) in enumerate(moments):
            with self.subTest(name):
                home = self.temp_home()
                base = 100 + 10 * i
                b = Browser(self.display, [self.pages.url("/p/%d" % base)], home=home)
                self.addCleanup(b.stop)
                w = b.main_window()
                self.open_tabs(b, w, [base, base + 1, base + 2])
                # One tab closed, so that Ctrl+Shift+T has one to bring back.
                h = self.headers(b, w, 3)
                b.click_in(w, *h.close_point(1))
                self.headers(b, w, 2)
                self.display.key("ctrl+shift+t")
                self.wait_title(b, w, "Q %d" % (base + 1))
                self.headers(b, w, 3)
                self.assertTrue(wait_until(lambda: (saved_addresses(home) or ([],))[0].__len__() == 3, 5))
                h = self.headers(b, w, 3)
                b.click_in(w, *h.close_point(1))
                self.headers(b, w, 2)
                self.assertTrue(wait_until(lambda: (saved_addresses(home) or ([],))[0].__len__() == 2, 5))
                moment(b, w)
                self.kill(b)
                files = session_files(home)
                self.assertEqual(len(files), 1)
                with open(files[0], "rb") as f:
                    tabs, _, _ = parse_session(f.read())
                self.assertIn(len(tabs), counts)


if __name__ == "__main__":
    unittest.main()
