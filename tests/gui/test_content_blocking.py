"""Content blocking in the real program: a list dropped into the user's
filters folder stops the ad requests of a page (the ad server never sees
them) while the rest of the page loads; the compiled list is in place for
the first page of the next start; 在此网站停用 in the page info lets the
site's ads through; a damaged list is skipped and the one compiled before
it goes on blocking; the status strip says how many requests the filters
stopped on the page, which the page's own script cannot fake."""

import json
import os
import re
import time

from tavrel_gui import (SETTINGS_BLOCKING_BOX, SETTINGS_SIZE, BrowserTestCase, RoutedServer, choose_in_box,
                        find_window_named, wait_until)

ADDRESS_BOX = (400, 38)
STAMP = r"(?:[0-9.]+ )?"
BLOCK_ADS = json.dumps([{"trigger": {"url-filter": "/ads/"}, "action": {"type": "block"}}])
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


class ContentBlockingTest(BrowserTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        image = lambda req: (200, {"Content-Type": "image/png"}, PNG)
        # The third party, on a host name of its own.
        cls.ads = cls.for_class(RoutedServer({"/ads/banner.png": image, "/logo.png": image}, host="127.0.0.2"))
        third = "http://127.0.0.2:%d" % cls.ads.port
        news = ("<html><head><meta charset='utf-8'><title>news</title></head>"
                "<body onload=\"document.title='loaded ' + document.images.length\">"
                "<p>article</p><img src='%s/ads/banner.png'><img src='%s/logo.png'></body></html>" % (third, third))
        ads = lambda n: "".join("<img src='%s/ads/%d.png'>" % (third, i) for i in range(n))
        # The engine's own words for a blocked load, written by the page.
        fake = ("<script>var t = 'Content blocker prevented frame displaying %s from loading a resource from %s';"
                "console.log(t); console.info(t); console.warn(t); console.error(t);"
                "setTimeout(function () { throw new Error(t); }, 0);</script>" % (third, third))
        many = ("<script>for (var i = 0; i < 1000; i++) { var m = new Image(); m.src = '%s/ads/m' + i + '.png';"
                " document.body.appendChild(m); }</script>" % third)
        page = lambda title, body: (200, {"Cache-Control": "no-store"},
                                    "<html><head><meta charset='utf-8'><title>%s</title></head><body "
                                    "onload=\"setTimeout(function () { document.title = '%s done' }, 300)\">"
                                    "<p>article</p>%s</body></html>" % (title, title, body))
        cls.site = cls.for_class(RoutedServer({
            "/news": lambda req: (200, {"Cache-Control": "no-store"}, news),
            # Three in the page and two in its frame, and the page's fake
            # messages besides.
            "/counted": lambda req: page("counted", ads(3) + "<iframe src='/framed'></iframe>" + fake),
            "/framed": lambda req: page("framed", ads(2)),
            "/fake": lambda req: page("fake", fake),
            "/many": lambda req: page("many", many),
            "/blank": lambda req: (200, {}, "<html><head><title>blank</title></head></html>"),
            "/list.json": lambda req: (200, {"Content-Type": "application/json"}, BLOCK_ADS.encode()),
        }))

    def home_with_list(self, text=None, address="", blocking=None):
        home = self.temp_home()
        folder = os.path.join(home, "data", "tavrel", "filters")
        os.makedirs(folder)
        os.makedirs(os.path.join(home, "config", "tavrel"))
        with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\filterlists\\\\=%s\n" % address)
            if blocking is not None:
                f.write("HKCU\\\\kst\\\\blocking\\\\=%s\n" % blocking)
        if text is not None:
            with open(os.path.join(folder, "ads.json"), "w") as f:
                f.write(text)
        return home, folder

    def last_set(self, b, control, prop):
        found = re.findall(r"^tavrel: %sset 1:%d prop %s = (.*)$" % (STAMP, control, prop), b.output(), re.M)
        return found[-1] if found else None

    def go(self, b, w, url):
        b.click_in(w, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(url)
        self.display.key("Return")

    def load_news(self, b, w):
        """Loads the page afresh; the ad server's requests of that load."""
        self.ads.requests.clear()
        self.go(b, w, self.site.url("/blank"))
        self.assertTrue(wait_until(lambda: w.title() == "blank", 15), w.title())
        self.go(b, w, self.site.url("/news"))
        self.assertTrue(wait_until(lambda: w.title() == "loaded 2", 15), w.title())
        self.assertTrue(wait_until(lambda: ("GET", "/logo.png") in self.ads.requests, 5))
        return list(self.ads.requests)

    def wait_compiled(self, b, count):
        self.assertTrue(wait_until(lambda: len(re.findall(r"content filter \S+ compiled", b.output())) >= count, 20),
                        b.output()[-3000:])

    def test_a_dropped_list_blocks_the_ads_until_the_site_is_excepted(self):
        home, folder = self.home_with_list()
        b = self.start_browser([self.site.url("/blank")], home=home, env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "blank", 20))
        self.assertIn(("GET", "/ads/banner.png"), self.load_news(b, w), "nothing blocks before a list")

        # Dropped while the program runs: the folder is watched.
        with open(os.path.join(folder, "ads.json.part"), "w") as f:
            f.write(BLOCK_ADS)
        os.rename(os.path.join(folder, "ads.json.part"), os.path.join(folder, "ads.json"))
        self.wait_compiled(b, 1)
        self.assertNotIn(("GET", "/ads/banner.png"), self.load_news(b, w))

        # 在此网站停用, then the page again.
        left, top = (int(self.last_set(b, 18, p) or form) for p, form in (("Left", 156), ("Top", 28)))
        b.click_in(w, left + 8, top + 10)
        info = find_window_named(self.display, "网站信息", 10)
        self.assertIsNotNone(info, "no page info window")
        # The row says what the page's load had stopped: its one ad.
        self.assertTrue(wait_until(lambda: "本页已拦截 1 个请求" in b.output(), 5))
        x, y, _, _ = info.geometry()
        self.display.click(x + 320 + 52, y + 280 + 13)
        self.assertTrue(wait_until(lambda: "Caption = 恢复拦截" in b.output(), 5))
        self.assertIn(("GET", "/ads/banner.png"), self.load_news(b, w), "the site's exception did not hold")
        b.stop()

        # The next start: the compiled list is loaded for its first page,
        # and blocks on every site but the excepted one.
        with open(os.path.join(home, "config", "tavrel", "settings")) as f:
            kept = f.read()
        with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
            f.write(re.sub(r"^HKCU\\\\kst\\\\blocking\\\\127.*\n", "", kept, flags=re.M))
        self.ads.requests.clear()
        b = self.start_browser([self.site.url("/news")], home=home, env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "loaded 2", 20), w.title())
        self.assertTrue(wait_until(lambda: ("GET", "/logo.png") in self.ads.requests, 5))
        self.assertNotIn(("GET", "/ads/banner.png"), self.ads.requests, b.output()[-3000:])
        self.assertRegex(b.output(), r"content filter \S+ loaded after")

    def test_the_settings_switch_turns_blocking_off_and_on_at_once(self):
        home, folder = self.home_with_list(BLOCK_ADS)
        b = self.start_browser([self.site.url("/blank")], home=home, env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "blank", 20))
        self.wait_compiled(b, 1)
        self.assertNotIn(("GET", "/ads/banner.png"), self.load_news(b, w))

        b.click_in(w, 826, 37)
        dialog = b.window_of_size(SETTINGS_SIZE)
        # Beside the main window, whose address box it would cover.
        self.display.run(["xdotool", "windowmove", str(dialog.id), "860", "0"], check=True)
        self.assertTrue(wait_until(lambda: (dialog.geometry()[0] or 0) >= 860, 10), dialog.geometry())
        time.sleep(0.5)
        choose_in_box(b, dialog, SETTINGS_BLOCKING_BOX, 1)   # 关闭
        self.assertTrue(wait_until(lambda: "tavrel: content blocking off" in b.output(), 5), b.output()[-2000:])
        self.assertIn(("GET", "/ads/banner.png"), self.load_news(b, w), "blocking stayed on")
        choose_in_box(b, dialog, SETTINGS_BLOCKING_BOX, -1)  # 开启
        self.assertNotIn(("GET", "/ads/banner.png"), self.load_news(b, w), "blocking did not come back")
        with open(os.path.join(home, "config", "tavrel", "settings")) as f:
            self.assertIn("HKCU\\\\kst\\\\blocking\\\\=1", f.read())

    def test_a_damaged_list_is_skipped_and_the_one_before_it_keeps_blocking(self):
        home, folder = self.home_with_list(BLOCK_ADS)
        b = self.start_browser([self.site.url("/blank")], home=home, env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.wait_compiled(b, 1)
        for name, text in (("ads.json", '[{"trigger": {"url-filter": "/ads/"}, "action": '),
                           ("other.json", '{"not": "a list"}')):
            with self.subTest(name):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
                self.assertTrue(wait_until(lambda: re.search(r"list %s skipped" % re.escape(name), b.output()), 10),
                                b.output()[-3000:])
                self.assertNotIn(("GET", "/ads/banner.png"), self.load_news(b, w))
        self.assertTrue(b.running())

    def test_a_list_from_an_address_is_fetched_once_a_day(self):
        home, _ = self.home_with_list(address=self.site.url("/list.json"))
        b = self.start_browser([self.site.url("/blank")], home=home, env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.wait_compiled(b, 1)
        self.assertNotIn(("GET", "/ads/banner.png"), self.load_news(b, w))
        b.stop()
        # Within the day: the stored form blocks the first page, nothing is fetched.
        self.ads.requests.clear()
        b = self.start_browser([self.site.url("/news")], home=home, env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == "loaded 2", 20), w.title())
        time.sleep(12)  # past the first fetch's time
        self.assertEqual(self.site.count("GET", "/list.json"), 1)
        self.assertNotIn(("GET", "/ads/banner.png"), self.ads.requests)

    def test_the_status_strip_counts_the_requests_the_filters_stopped(self):
        counts = lambda text: [int(n) for n in re.findall(r"prop Caption = 已拦截 (\d+) 个请求$", text, re.M)]
        for blocking, path, title, expected in (
                (None, "/counted", "counted", 5),   # the page's and its frame's, not the page's fake texts
                (None, "/fake", "fake", None),      # the engine's words from script count for nothing
                (None, "/many", "many", 1000),      # a flood: a few messages, not one per request
                ("0", "/counted", "counted", None)):  # blocking switched off
            with self.subTest(path=path, blocking=blocking):
                home, _ = self.home_with_list(BLOCK_ADS, blocking=blocking)
                b = self.start_browser([self.site.url("/blank")], home=home, env={"TAVREL_TRACE": "1"})
                w = b.main_window(timeout=40)
                self.assertTrue(wait_until(lambda: w.title() == "blank", 20), w.title())
                self.wait_compiled(b, 1)
                self.ads.requests.clear()
                start = len(b.output())
                self.go(b, w, self.site.url(path))
                self.assertTrue(wait_until(lambda: w.title() == title + " done", 30), w.title())
                if expected:
                    self.assertTrue(wait_until(lambda: counts(b.output()[start:])[-1:] == [expected], 5),
                                    counts(b.output()[start:]))
                    self.assertFalse([r for r in self.ads.requests if r[1].startswith("/ads/")])
                    # The extension's totals: at most four a second, each larger.
                    sent = [int(n) for n in re.findall(r"event RequestsBlocked .*? a=(\d+) ", b.output()[start:])]
                    self.assertEqual(sent[-1:], [expected])
                    self.assertLessEqual(len(sent), 12, sent)
                    self.assertEqual(sent, sorted(set(sent)))
                else:
                    time.sleep(1)
                    self.assertEqual(counts(b.output()[start:]), [])
                if blocking == "0":
                    self.assertIn(("GET", "/ads/0.png"), self.ads.requests)
                b.stop()
