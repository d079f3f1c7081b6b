"""The reader view on the real program: the button at the address box's
right end comes for an article and not for a form page; the reader page
holds the article's text, not the page's navigation or advertising, and runs
no script; the page's own scripts see nothing of the browser's check and
cannot send its answer; each way back returns to the page; a screen reader
finds the button by its name."""

import re
import time

from tavrel_gui import BrowserTestCase, find_window_named, traced_events, wait_until
from test_accessibility import AccessBus, walk

ADDRESS_BOX_ID = 18
FIND_BOX_ID = 33
PAGE_BODY = (600, 400)

# What the page's own scripts can reach of the browser's reader world, sent
# to the server as /seen?<names that exist>, once the check has run.
PROBE = ("<script>"
         "function seen(){var h=window.webkit&&window.webkit.messageHandlers,found=[];"
         " ['isProbablyReaderable','Readability','tavrelReaderCheck','tavrelReaderExtract','tavrelReaderAnswer']"
         "  .forEach(function(n){if(typeof window[n]!=='undefined')found.push(n);});"
         " try{if(h&&h.tavrelReader)found.push('channel');}catch(e){}"
         " new Image().src='/seen?'+(found.join(',')||'none');}"
         "addEventListener('load',function(){setTimeout(seen,1500);});"
         "</script>")

PARAGRAPH = ("ARTICLE-MARK 河流穿过城市的中心，两岸的老房子在清晨的雾气里安静地站着。人们沿着河堤散步，"
             "卖早点的小摊冒着热气，孩子们背着书包从桥上跑过。这条河见证了城市几百年的变化，"
             "从木船往来的码头到今天的步行街，它始终是居民生活的一部分。每到节日，河面上漂满了灯，"
             "老人们说，这是城市最美的时候，也是最像从前的时候。")

ARTICLE = ("<!DOCTYPE html><html lang='zh-CN'><head><meta charset='utf-8'><title>河流与城市</title>"
           "<meta property='og:site_name' content='SITE-MARK 示例日报'></head><body>"
           "<nav id='nav' class='menu'><a href='/'>NAV-MARK 首页</a> <a href='/news'>新闻</a></nav>"
           "<div class='ad sidebar' id='sidebar-ad'>AD-MARK 广告 <a href='/buy'>立即购买</a></div>"
           "<article><h1>河流与城市</h1><p class='byline'>BYLINE-MARK 王小明</p>"
           + "".join("<p>%s 第%d段。</p>" % (PARAGRAPH, i) for i in range(1, 6))
           # Only the reader page lacks the navigation: anything of this that ran there would say so.
           + "<p>配图如下。<img src='/none.png' alt='河' "
             "onerror=\"if(!document.getElementById('nav'))new Image().src='/ran-in-reader'\"></p>"
           "</article><footer class='footer'>FOOTER-MARK 版权所有</footer>" + PROBE + "</body></html>")

# A form page whose script tries to send the check's answer itself.
FAKE = ("try{window.webkit.messageHandlers.tavrelReader.postMessage("
        "{token:'',kind:'checked',article:true});}catch(e){new Image().src='/fake-refused';}")
FORM = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>登录</title></head><body>"
        "<form><label>用户名 <input name=u></label><label>密码 <input type=password name=p></label>"
        "<button>登录</button></form>"
        "<script>" + FAKE + "addEventListener('load',function(){setTimeout(function(){" + FAKE + "},1500);});"
        "</script>" + PROBE + "</body></html>")


class ReaderViewTest(BrowserTestCase):
    PAGES = {"/article": ARTICLE, "/form": FORM}

    def start(self, path):
        b = self.start_browser([self.server.url(path)], env={"TAVREL_TRACE": "1"})
        w = b.main_window(timeout=40)
        return b, w

    @staticmethod
    def marks(b):
        return re.findall(r"^tavrel: reader mark (\S+)$", b.output(), re.M)

    def wait_mark(self, b, mark, timeout=15):
        self.assertTrue(wait_until(lambda: self.marks(b)[-1:] == [mark], timeout),
                        "reader mark %r, expected %r\n%s" % (self.marks(b), mark, b.output()[-2000:]))

    def wait_title(self, w, title, timeout=15):
        self.assertTrue(wait_until(lambda: w.title() == title, timeout),
                        "window caption %r, expected %r" % (w.title(), title))

    def last_set(self, b, prop):
        found = re.findall(r"^tavrel: \S+ set 1:%d prop %s = (.*)$" % (ADDRESS_BOX_ID, prop), b.output(), re.M)
        return found[-1] if found else None

    def click_button(self, b, w):
        """A click on the button: inside the box's right end, where the box puts its second icon."""
        # The layout moves and widens the box; until it does, the form's place holds.
        left, top, width = (int(self.last_set(b, p) or form) for p, form in (("Left", 156), ("Top", 28),
                                                                              ("Width", 155)))
        b.click_in(w, left + width - 10, top + 10)

    def matches(self, b, text):
        """How often the page on show holds the text, by the find strip."""
        before = len(traced_events(b, "FindMatches"))
        self.display.key("ctrl+f")
        self.assertTrue(wait_until(lambda: re.search(r"event GotFocus form 1 handler %d " % FIND_BOX_ID,
                                                     b.output()[-4000:]), 10))
        self.display.key("ctrl+a")
        self.display.type_text(text)
        self.assertTrue(wait_until(lambda: len(traced_events(b, "FindMatches")) > before, 10), b.output()[-2000:])
        time.sleep(0.3)  # one search per typed text: the count of the whole text comes last
        found = traced_events(b, "FindMatches")[-1]
        self.display.key("Escape")
        self.assertTrue(wait_until(lambda: re.findall(r"set 1:%d prop Visible = (\d)" % FIND_BOX_ID,
                                                      b.output())[-1:] == ["0"], 10))
        return found

    def seen(self, loads=1):
        """What the page's scripts found, once `loads` pages have looked."""
        found = lambda: [r for r in self.server.requests if r.startswith("/seen?")]
        self.assertTrue(wait_until(lambda: len(found()) >= loads, 15), self.server.requests)
        return found()

    def enter(self, b, w, way):
        shown = b.output().count("tavrel: reader view shown")
        if way == "button":
            self.click_button(b, w)
        else:
            self.display.key(way)
        self.assertTrue(wait_until(lambda: b.output().count("tavrel: reader view shown") > shown, 15),
                        b.output()[-3000:])
        self.wait_mark(b, "reader-on")

    def test_an_article_gets_the_button_and_a_form_page_does_not(self):
        b, w = self.start("/form")
        self.wait_title(w, "登录")
        self.assertTrue(wait_until(lambda: "tavrel: reader check not " + self.server.url("/form") in b.output(), 15),
                        b.output()[-2000:])
        # The page's own world has no channel to post to, and its tries change nothing.
        self.assertTrue(wait_until(lambda: self.server.requests.count("/fake-refused") >= 2, 10),
                        self.server.requests)
        self.assertEqual(self.seen(), ["/seen?none"])
        self.assertNotIn("reader", self.marks(b))
        self.assertNotIn("tavrel: reader view", b.output())
        self.display.key("ctrl+alt+r")  # nothing to read
        time.sleep(0.5)
        self.assertNotIn("tavrel: reader page", b.output())
        # The same tab going to an article gets the button; back to the form, it goes.
        b.click_in(w, 400, 38)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url("/article"))
        self.display.key("Return")
        self.wait_mark(b, "reader")
        self.assertEqual(self.seen(2), ["/seen?none"] * 2)
        self.display.key("alt+Left")
        self.wait_title(w, "登录")
        self.wait_mark(b, "none")
        b.stop()

    def test_the_reader_page_holds_the_article_alone_and_each_way_back_returns(self):
        b, w = self.start("/article")
        self.wait_title(w, "河流与城市")
        self.wait_mark(b, "reader")
        address = self.server.url("/article")
        b.click_in(w, *PAGE_BODY)
        self.assertEqual(self.matches(b, "NAV-MARK"), 1)  # the page itself has them all
        fetched = self.server.requests.count("/article")
        pictures = self.server.requests.count("/none.png")

        self.enter(b, w, "ctrl+alt+r")
        # The article's picture is kept: the reader page asks for it.
        self.assertTrue(wait_until(lambda: self.server.requests.count("/none.png") > pictures, 10))
        # The article's address stays in the box and its title names the window.
        self.assertEqual(self.last_set(b, "Text"), address)
        self.wait_title(w, "河流与城市")
        for text, count in (("ARTICLE-MARK", 5), ("BYLINE-MARK", 1), ("SITE-MARK", 1), ("NAV-MARK", 0),
                            ("AD-MARK", 0), ("FOOTER-MARK", 0)):
            with self.subTest(text=text):
                self.assertEqual(self.matches(b, text), count)
        self.assertNotIn("/ran-in-reader", self.server.requests)

        # Every way back: Esc, the key again, the button again, Back.
        for way in ("Escape", "ctrl+alt+r", "button", "alt+Left"):
            with self.subTest(way=way):
                left = b.output().count("tavrel: reader view left")
                if way == "button":
                    self.click_button(b, w)
                else:
                    b.click_in(w, *PAGE_BODY)
                    self.display.key(way)
                self.assertTrue(wait_until(lambda: b.output().count("tavrel: reader view left") > left, 15),
                                b.output()[-3000:])
                self.wait_mark(b, "reader")
                self.assertEqual(self.last_set(b, "Text"), address)
                self.assertEqual(self.matches(b, "NAV-MARK"), 1)
                self.enter(b, w, "button" if way == "Escape" else "ctrl+alt+r")
        self.assertNotIn("/ran-in-reader", self.server.requests)
        self.assertEqual(set(self.seen()), {"/seen?none"})
        # The page came back from the engine's back-forward cache each time, not from the server.
        self.assertEqual(self.server.requests.count("/article"), fetched)
        b.stop()


class ReaderButtonAccessTest(BrowserTestCase):
    """A screen reader finds the button by its name and presses it."""
    PAGES = {"/article": ARTICLE}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.bus = cls.for_class(AccessBus(cls.display))

    def test_the_address_box_icons_are_named_and_their_actions_work(self):
        b = self.start_browser([self.server.url("/article")], env=dict(self.bus.env, TAVREL_TRACE="1"))
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: "tavrel: reader mark reader" in b.output(), 15), b.output()[-2000:])
        tree = wait_until(lambda: self.bus.probe("dump", b.proc.pid, "shallow"), 20, 0.5)
        boxes = [n for n in walk(tree) if n["role"] == "text" and n["name"] == "地址栏"]
        self.assertEqual(len(boxes), 1)
        icons = [(c["role"], c["name"]) for c in boxes[0]["children"]]
        self.assertIn(("icon", "阅读模式"), icons)
        # The identity mark at the other end opens the page info, as a click does.
        self.assertIn(("icon", "网站信息"), icons)
        self.assertEqual(self.bus.probe("act", b.proc.pid, "icon", "网站信息", "activate"), {"done": True})
        self.assertIsNotNone(find_window_named(self.display, "网站信息", 10), "no page info window")
        self.assertEqual(self.bus.probe("act", b.proc.pid, "icon", "阅读模式", "activate"), {"done": True})
        self.assertTrue(wait_until(lambda: "tavrel: reader view shown" in b.output(), 15), b.output()[-2000:])
        self.assertEqual(w.title(), "河流与城市")
