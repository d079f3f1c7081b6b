"""The web view on the real engine, in a bare window of its own (web_view_probe)."""

import os
import glob
import signal
import socket
import tempfile
import time
import unittest

from tavrel_gui import Display
from webview_harness import Probe, Server, probe_path

DONE = "完毕"


def kinds(events):
    return [e["event"] for e in events]


def index_of(events, pred):
    for i, e in enumerate(events):
        if pred(e):
            return i
    raise AssertionError("no such event in %r" % kinds(events))


def wait_until(cond, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if cond():
            return True
        time.sleep(0.1)
    return cond()


@unittest.skipUnless(probe_path(), "TAVREL_WEB_VIEW_PROBE does not name a built web_view_probe")
class WebViewTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.server = Server().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        cls.display.stop()

    def start(self, **kw):
        kw.setdefault("home", self.server.url("/second"))
        kw.setdefault("search", self.server.url("/search?q=%s"))
        p = Probe(self.display, **kw)
        self.addCleanup(p.quit)
        return p

    def new_window_from(self, p, view, script):
        """Runs script in view (a user gesture) and returns the request it raised."""
        start = len(p.events)
        p.send("eval %d %s; 1" % (view, script))
        return p.wait_event(lambda e: e["view"] == view and e["event"] == "NewWindowRequested",
                            since=start)

    # --- what a load reports ------------------------------------------------

    def test_a_load_reports_its_whole_course_in_order(self):
        p = self.start()
        p.ask("new", 1)
        url = self.server.url("/page")
        p.load(1, url)
        ev = p.of(1)

        begin = index_of(ev, lambda e: e["event"] == "BeforeNavigate" and e["text"] == url)
        download = index_of(ev, lambda e: e["event"] == "DownloadBegin")
        committed = index_of(ev, lambda e: e["event"] == "NavigateComplete" and e["text"] == url)
        end = index_of(ev, lambda e: e["event"] == "ProgressChange" and e["a"] == -1)
        self.assertLess(begin, download)
        self.assertLess(download, committed)
        self.assertLess(committed, end)
        self.assertEqual(kinds(ev[end:end + 3]), ["ProgressChange", "DownloadComplete", "StatusTextChange"])
        self.assertEqual(ev[end]["b"], 10000)
        self.assertEqual(ev[end + 2]["text"], DONE)

        progress = [(e["a"], e["b"]) for e in ev[:end] if e["event"] == "ProgressChange"]
        self.assertTrue(progress)
        self.assertTrue(all(b == 10000 and 0 <= a <= 10000 for a, b in progress), progress)
        self.assertEqual(progress[-1], (10000, 10000))

        self.assertIn("Probe 页面", [e["text"] for e in ev if e["event"] == "TitleChange"])
        states = [(e["a"], e["b"]) for e in ev if e["event"] == "CommandStateChange"]
        self.assertEqual(sorted(states), [(1, 0), (2, 0)])  # both, once, after the first load
        self.assertEqual(p.ask("address", 1), url)
        self.assertEqual(p.ask("title", 1), "Probe 页面")

    def test_a_failed_load_still_ends_and_shows_the_engine_error_page(self):
        sock = socket.socket()
        sock.bind(("127.0.0.1", 0))
        url = "http://127.0.0.1:%d/nothing" % sock.getsockname()[1]
        sock.close()  # nobody listens there now
        p = self.start()
        p.ask("new", 1)
        ev = p.load(1, url)
        begin = index_of(ev, lambda e: e["event"] == "DownloadBegin")
        self.assertEqual(kinds(ev[begin + 1:begin + 4]),
                         ["ProgressChange", "DownloadComplete", "StatusTextChange"])
        p.wait_event(lambda e: e["event"] == "NavigateComplete" and e["text"] == url)
        self.assertEqual(p.ask("address", 1), url)

    def test_a_page_asked_for_before_any_view_goes_to_the_first_view_that_loads_it(self):
        # (early page, the view's page, seconds between the two). Three
        # seconds are enough for the early page's web process to start and
        # ask whether its navigation may go ahead, with no view to answer.
        for early, loaded, wait in [("/page", "/page", 0), ("/page", "/page", 3), ("/page", "/second", 3)]:
            with self.subTest(early=early, loaded=loaded, wait=wait):
                del self.server.requests[:]
                p = self.start()
                p.send("early " + self.server.url(early))
                p.wait_reply("early")
                if wait:
                    self.assertTrue(wait_until(lambda: len(p.children("WebKitWebProces")) == 1, 20))
                    p.drain(wait)
                    self.assertEqual(self.server.requests, [], "fetched before any view could answer for it")
                p.ask("new", 1)
                url = self.server.url(loaded)
                ev = p.load(1, url)
                begins = [e["text"] for e in ev if e["event"] == "BeforeNavigate"]
                self.assertEqual(begins, [url])
                self.assertIn(DONE, [e["text"] for e in ev if e["event"] == "StatusTextChange"])
                self.assertEqual(p.ask("address", 1), url)
                self.assertEqual(p.ask("title", 1), "Probe 页面" if loaded == "/page" else "Second")
                self.assertEqual(self.server.requests, [loaded])
                self.assertTrue(wait_until(lambda: len(p.children("WebKitWebProces")) == 1),
                                p.children("WebKitWebProces"))
                p.quit()
        # The question the early page asked is answered by the view's own
        # rules: a scheme the engine does not open is not loaded, as in any tab.
        p = self.start()
        p.send("early mailto:someone@example.com")
        p.wait_reply("early")
        p.drain(3)
        p.ask("new", 1)
        p.ask("navigate", 1, "mailto:someone@example.com")
        p.drain(2)
        self.assertEqual([e for e in p.of(1) if e["event"] in ("BeforeNavigate", "NavigateComplete")], [])

    def test_back_forward_states_are_reported_only_when_they_change(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))

        start = len(p.events)
        p.send("eval 1 document.getElementById('link').click(); 1")
        p.wait_for_load_end(1, start)
        states = [(e["a"], e["b"]) for e in p.of(1, start) if e["event"] == "CommandStateChange"]
        self.assertEqual(states, [(2, 1)])
        self.assertEqual(p.ask("title", 1), "Second")

        start = len(p.events)
        p.ask("back", 1)
        p.wait_for_load_end(1, start)
        states = [(e["a"], e["b"]) for e in p.of(1, start) if e["event"] == "CommandStateChange"]
        self.assertEqual(sorted(states), [(1, 1), (2, 0)])
        self.assertEqual(p.ask("address", 1), self.server.url("/page"))

        start = len(p.events)
        p.ask("forward", 1)
        p.wait_for_load_end(1, start)
        self.assertEqual(p.ask("address", 1), self.server.url("/second"))

    def test_a_page_without_title_reports_an_empty_one(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        start = len(p.events)
        p.load(1, self.server.url("/untitled"))
        titles = [e["text"] for e in p.of(1, start) if e["event"] == "TitleChange"]
        self.assertEqual(titles[-1], "")
        self.assertEqual(p.ask("title", 1), "")

    def test_pointer_over_a_link_shows_its_address_and_leaving_clears_it(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        start = len(p.events)
        p.send("pointer 100 100")  # over the big link at the page's top left
        p.wait_event(lambda e: e["event"] == "StatusTextChange" and e["text"] != "", since=start)
        p.send("pointer 700 500")  # empty page area
        p.wait_event(lambda e: e["event"] == "StatusTextChange" and e["text"] == "", since=start)
        p.drain(0.5)
        texts = [e["text"] for e in p.of(1, start) if e["event"] == "StatusTextChange"]
        self.assertEqual(texts, [self.server.url("/second"), ""])

    def test_controls_without_a_page_do_nothing(self):
        p = self.start()
        p.ask("new", 1)
        for cmd in ("back", "forward", "stop"):
            p.ask(cmd, 1)
        p.ask("accept", 2, 12345)  # no such request: the view stays empty
        p.drain(0.5)
        self.assertEqual(p.ask("address", 1), "")
        self.assertEqual(p.ask("title", 1), "")
        self.assertEqual(p.ask("address", 2), "")
        self.assertEqual(p.events, [])
        self.assertEqual(p.children("WebKitWebProces"), [])

    # --- what gets loaded for what was typed ----------------------------------

    def test_typed_addresses_load_what_they_mean(self):
        p = self.start()
        p.ask("new", 1)

        # a keyword reaches the search page whole, whatever it holds
        p.load(1, "你好 a&b=c#d")
        self.assertEqual(p.ask("title", 1), "你好 a&b=c#d")

        # host and port without a scheme
        hostport = self.server.url("/second")[len("http://"):]
        p.load(1, hostport)
        self.assertEqual(p.ask("address", 1), self.server.url("/second"))

        # an absolute path with a space in it
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "a b.html")
            with open(path, "w", encoding="utf-8") as f:
                f.write("<title>local file</title>")
            p.load(1, path)
            self.assertEqual(p.ask("address", 1), "file://" + path.replace(" ", "%20"))
            self.assertEqual(p.ask("title", 1), "local file")

        start = len(p.events)
        p.ask("home", 1)
        p.wait_for_load_end(1, start)
        self.assertEqual(p.ask("address", 1), self.server.url("/second"))

    def test_script_addresses_do_not_run_in_the_page(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        start = len(p.events)
        p.load(1, "javascript:document.title='pwned';void(0)")
        titles = [e["text"] for e in p.of(1, start) if e["event"] == "TitleChange"]
        self.assertNotIn("pwned", titles)
        self.assertEqual(p.ask("address", 1), "about:blank")

    def test_hostile_input_never_takes_the_view_down(self):
        p = self.start()
        p.ask("new", 1)
        for typed in ("x" * 100 * 1024, "\udcff\udcfe broken", "a\x01b\x1fc\x7f", "", "   "):
            # invalid UTF-8 goes out as raw bytes via surrogate escapes
            start = len(p.events)
            p.proc.stdin.buffer.write(("navigate 1 " + typed).encode("utf-8", "surrogateescape") + b"\n")
            p.proc.stdin.flush()
            p.wait_reply("navigate")
            p.wait_for_load_end(1, start)
            address = p.ask("address", 1)
            self.assertTrue(address.startswith(self.server.url("/search?q=")), (typed[:40], address[:80]))
        self.assertIsNone(p.proc.poll())

    # --- new windows ------------------------------------------------------------

    def test_a_blank_target_link_opens_in_the_view_that_accepts_it(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        start = len(p.events)
        req = self.new_window_from(p, 1, "document.getElementById('blank').click()")
        self.assertGreater(req["request"], 0)
        p.ask("accept", 2, req["request"])
        p.wait_for_load_end(2, start)
        self.assertEqual(p.ask("address", 2), self.server.url("/child"))
        self.assertEqual(p.ask("title", 2), "Child")
        # the opener raised nothing but the request, and keeps its page
        self.assertEqual(kinds(p.of(1, start)), ["NewWindowRequested"])
        self.assertEqual(p.ask("address", 1), self.server.url("/page"))
        # the new page shares the opener's web process
        self.assertEqual(len(p.children("WebKitWebProces")), 1)

    def test_a_script_opened_window_keeps_its_opener(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        start = len(p.events)
        req = self.new_window_from(p, 1, "window.open('/child')")
        p.ask("accept", 2, req["request"])
        p.wait_for_load_end(2, start)
        self.assertEqual(p.eval(2, "document.body.dataset.opener"), "true")
        self.assertEqual(p.eval(2, "window.opener.document.title"), "Probe 页面")

    def test_a_request_nobody_accepts_is_cancelled(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        start = len(p.events)
        p.send("eval 1 String(window.open('/child'))")
        p.wait_event(lambda e: e["event"] == "NewWindowRequested", since=start)
        p.send("decline")
        self.assertEqual(p.wait_reply("eval")["value"], "null")
        # a late accept of the finished request finds nothing to serve
        p.ask("accept", 2, 1)
        p.drain(0.5)
        self.assertEqual(p.ask("address", 2), "")

    # --- a view destroyed from inside its own events ------------------------------

    def test_a_view_destroyed_inside_its_events_reports_nothing_more(self):
        cases = [("DownloadBegin", None), ("CommandStateChange", 1), ("ProgressChange", -1),
                 ("DownloadComplete", None), ("TitleChange", None)]
        p = self.start()
        for n, (kind, a) in enumerate(cases, start=1):
            with self.subTest(kind=kind, a=a):
                p.ask("new", n)
                p.ask("close-on", n, kind, *([] if a is None else [a]))
                p.ask("navigate", n, self.server.url("/page"))
                p.wait_reply("closed", timeout=30)
                p.drain(0.5)
                after = index_of(p.of(n), lambda e: e["event"] == kind and (a is None or e["a"] == a))
                self.assertEqual(p.of(n)[after + 1:], [])
        # with every view gone their web processes go too
        self.assertTrue(wait_until(lambda: p.children("WebKitWebProces") == []),
                        p.children("WebKitWebProces"))
        self.assertIsNone(p.proc.poll())

    def test_closing_the_requesting_view_inside_the_request_still_opens_the_page(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        start = len(p.events)
        p.ask("close-on", 1, "NewWindowRequested")
        req = self.new_window_from(p, 1, "document.getElementById('blank').click()")
        p.ask("accept", 2, req["request"])
        p.wait_reply("closed")
        p.wait_for_load_end(2, start)
        self.assertEqual(p.ask("address", 2), self.server.url("/child"))

    # --- a web process that dies --------------------------------------------------

    def test_a_crashed_page_leaves_the_program_up_and_reloads(self):
        p = self.start()
        p.ask("new", 1)
        p.load(1, self.server.url("/page"))
        p.load(1, self.server.url("/second"))
        start = len(p.events)
        p.ask("back", 1)
        p.wait_for_load_end(1, start)
        web = p.children("WebKitWebProces")
        self.assertEqual(len(web), 1)

        start = len(p.events)
        os.kill(web[0], signal.SIGKILL)
        p.wait_event(lambda e: e["event"] == "StatusTextChange" and e["text"] == "此网页已停止运行", since=start)
        self.assertIsNone(p.proc.poll())
        # The tab keeps its page's caption over the browser's own page.
        self.assertEqual(p.ask("title", 1), "Probe 页面")
        self.assertEqual(p.ask("address", 1), self.server.url("/page"))

        start = len(p.events)
        p.ask("reload", 1)
        p.wait_for_load_end(1, start)
        self.assertEqual(p.ask("title", 1), "Probe 页面")
        self.assertEqual(p.eval(1, "document.title"), "Probe 页面")
        # the history survived: forward still leads to the second page
        start = len(p.events)
        p.ask("forward", 1)
        p.wait_for_load_end(1, start)
        self.assertEqual(p.ask("address", 1), self.server.url("/second"))

    # --- the engine ------------------------------------------------------------------

    def test_cookies_survive_a_restart(self):
        with tempfile.TemporaryDirectory() as d:
            first = Probe(self.display, data_dir=d)
            try:
                first.ask("new", 1)
                first.load(1, self.server.url("/setcookie"))
            finally:
                first.quit()
            self.assertTrue(glob.glob(os.path.join(d, "data", "cookies.sqlite*")))
            second = Probe(self.display, data_dir=d)
            try:
                second.ask("new", 1)
                second.load(1, self.server.url("/echo"))
                self.assertEqual(second.ask("title", 1), "login=yes")
            finally:
                second.quit()

    def test_compositing_is_the_engines_choice(self):
        # Software GL included: a large page loads 2.5 times slower without
        # compositing. Turning it off stays the user's own choice.
        NEVER = 2  # WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
        for env, off in (({}, False), ({"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}, True)):
            with self.subTest(env=env):
                p = self.start(env=env)
                p.ask("new", 1)
                p.load(1, "about:blank")
                self.assertEqual(p.ask("policy", 0) == NEVER, off)
                p.quit()

if __name__ == "__main__":
    unittest.main()
