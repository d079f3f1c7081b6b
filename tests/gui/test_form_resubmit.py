"""A page that answers a POST is not sent again without the user's yes."""

import unittest

from tavrel_gui import BrowserTestCase, RoutedServer, find_window_named, wait_until

REFRESH_BUTTON = (133, 37)
BACK_BUTTON = (17, 37)
ADDRESS_BOX = (400, 38)
QUESTION = "确认重新提交表单"


def page(title, body=""):
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body>%s</body></html>" % (title, body))


class FormResubmitTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        posts = []

        def form(req):
            # Sent at once, so the test needs no click inside the page.
            return 200, {}, page("Form", "<form method=post action=/result><input name=x value=1></form>"
                                         "<script>document.forms[0].submit()</script>")

        def result(req):
            if req.method == "POST":
                posts.append(req.body)
            return 200, {"Cache-Control": "no-store"}, page("Result %d" % len(posts))

        cls.server = cls.for_class(RoutedServer({"/form": form, "/result": result,
                                                 "/other": lambda req: (200, {}, page("Other"))}))

    def posts(self):
        return self.server.count("POST", "/result")

    def wait_title(self, w, title, timeout=20):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def answer(self, b, go_on):
        """Answers the question, which must be showing; returns nothing."""
        q = find_window_named(self.display, QUESTION)
        self.assertIsNotNone(q, "no question before sending the form again")
        self.assertTrue(b.running())
        x, y, width, height = q.geometry()
        if go_on:
            # The affirmative button is the last one, at the bottom right.
            self.display.click(x + width - 45, y + height - 22)
        else:
            self.display.run(["xdotool", "windowfocus", "--sync", str(q.id)])
            self.display.key("Escape")
        self.assertTrue(wait_until(lambda: find_window_named(self.display, QUESTION, 0) is None, 10),
                        "the question stays after its answer")

    def test_refresh_and_back_ask_before_posting_again(self):
        self.server.requests.clear()
        b = self.start_browser([self.server.url("/form")])
        w = b.main_window()
        self.wait_title(w, "Result 1")

        # Refresh, declined: nothing sent, the page and its look stay.
        b.click_in(w, *REFRESH_BUTTON)
        self.answer(b, go_on=False)
        self.assertEqual(self.posts(), 1)
        self.assertEqual(w.title(), "Result 1")

        # Refresh, confirmed: sent once more.
        b.click_in(w, *REFRESH_BUTTON)
        self.answer(b, go_on=True)
        self.wait_title(w, "Result 2")
        self.assertEqual(self.posts(), 2)

        # Away and back onto the answer: asked again; declined, the tab
        # stays where it was and can still go back.
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url("/other"))
        self.display.key("Return")
        self.wait_title(w, "Other")
        b.click_in(w, *BACK_BUTTON)
        self.answer(b, go_on=False)
        self.assertEqual(w.title(), "Other")
        self.assertEqual(self.posts(), 2)
        b.click_in(w, *BACK_BUTTON)
        self.answer(b, go_on=True)
        # The engine may show its kept copy instead of sending again.
        self.assertTrue(wait_until(lambda: w.title().startswith("Result "), 20), w.title())
        self.assertLessEqual(self.posts(), 3)
        self.assertTrue(b.running())


if __name__ == "__main__":
    unittest.main()
