"""The page's tools on the real program: F12 opens the engine's inspector
below the page (and the setting turns it off), Ctrl+U shows the page's
source in a tab of its own without asking the server again, and Ctrl+S
keeps the page as a file that opens again with its text."""

import os
import re
import subprocess
import time

from tavrel_gui import SETTINGS_DEVTOOLS_BOX, SETTINGS_SIZE, BrowserTestCase, choose_in_box, wait_until

PAGE_BODY = (600, 400)

# The source holds what an unescaped copy would run or hide: a script that
# retitles the window, a tag, an entity, Chinese text.
ARTICLE = ("<html><head><meta charset='utf-8'><title>工具页 A</title></head><body>\n"
           "<p id=t>keep-this-text 中文正文 &amp; <b>bold</b></p>\n"
           "<script>setTimeout(function(){document.title='ran '+document.title}, 50)</script>\n"
           "</body></html>\n")


class PageToolsTest(BrowserTestCase):
    PAGES = {"/a": ARTICLE, "/b": "<meta charset='utf-8'><title>工具页 B</title>B",
             "/c": "<meta charset='utf-8'><title>工具页 C</title>C"}

    def start(self, home=None, env=None):
        b = self.start_browser([self.server.url("/a")], env=dict({"TAVREL_TRACE": "1"}, **(env or {})), home=home)
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: (w.title() or "").startswith("ran 工具页 A"), 20),
                        "caption %r" % w.title())
        b.click_in(w, *PAGE_BODY)
        return b, w

    def window_named(self, name, timeout=10):
        found = wait_until(lambda: self.display.run(["xdotool", "search", "--onlyvisible", "--name", name]).split(),
                           timeout)
        return found[0] if found else None

    def answer_chooser(self, b, path):
        self.assertTrue(wait_until(lambda: "tavrel: file chooser save page" in b.output(), 10), b.output()[-2000:])
        wid = self.window_named("保存网页")
        self.assertTrue(wid, "no file chooser")
        self.display.run(["xdotool", "windowfocus", "--sync", wid])
        self.display.key("ctrl+a")
        self.display.type_text(path)
        self.display.key("Return")

    def context_menu(self, b, w):
        shown = b.output().count("tavrel: context menu: ")
        b.click_in(w, *PAGE_BODY, button=3)
        self.assertTrue(wait_until(lambda: b.output().count("tavrel: context menu: ") > shown, 10))
        self.display.key("Escape")
        return re.findall(r"^tavrel: context menu: (.*)$", b.output(), re.M)[-1].split("|")

    def test_f12_and_ctrl_shift_i_open_the_inspector_below_the_page(self):
        for key in ("F12", "ctrl+shift+i"):
            with self.subTest(key=key):
                b, w = self.start()
                self.assertEqual(self.context_menu(b, w)[-2:], ["查看网页源代码", "检查元素"])
                self.display.key(key)
                self.assertTrue(wait_until(lambda: "tavrel: inspector attached" in b.output(), 20),
                                "no inspector:\n" + b.output()[-3000:])
                b.stop()

    def test_closing_the_tab_closes_its_inspector(self):
        b, w = self.start()
        self.display.key("ctrl+u")
        self.assertTrue(wait_until(lambda: (w.title() or "").startswith("源代码："), 15), "caption %r" % w.title())
        self.display.key("F12")
        self.assertTrue(wait_until(lambda: "tavrel: inspector attached" in b.output(), 20))
        self.display.key("ctrl+w")
        self.assertTrue(wait_until(lambda: "tavrel: inspector closed" in b.output(), 10), b.output()[-2000:])
        self.assertTrue(wait_until(lambda: (w.title() or "").startswith("ran 工具页 A"), 10), w.title())
        b.stop()

    def test_with_the_setting_off_there_is_no_inspector(self):
        home = self.temp_home()
        os.makedirs(os.path.join(home, "config", "tavrel"))
        with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\kfzgj\\\\=0\n")
        b, w = self.start(home)
        self.assertNotIn("检查元素", self.context_menu(b, w))
        self.display.key("F12")
        self.display.key("ctrl+shift+i")
        self.display.key("ctrl+u")  # the source still shows
        self.assertTrue(wait_until(lambda: (w.title() or "").startswith("源代码："), 15), "caption %r" % w.title())
        self.assertNotIn("tavrel: inspector", b.output())
        b.stop()

    def test_the_settings_switch_takes_the_inspector_away_at_once(self):
        b, w = self.start()
        self.assertIn("检查元素", self.context_menu(b, w))
        b.click_in(w, 826, 37)
        dialog = b.window_of_size(SETTINGS_SIZE)
        self.display.run(["xdotool", "windowmove", str(dialog.id), "860", "0"], check=True)
        self.assertTrue(wait_until(lambda: (dialog.geometry()[0] or 0) >= 860, 10), dialog.geometry())
        time.sleep(0.5)
        choose_in_box(b, dialog, SETTINGS_DEVTOOLS_BOX, 1)   # 关闭
        self.assertTrue(wait_until(lambda: re.search(r"set \d+:93 prop SelectedItem = 1", b.output()) or
                                   "ListItemSelected form 3 handler 93" in b.output(), 5))
        b.click_in(w, *PAGE_BODY)
        self.assertNotIn("检查元素", self.context_menu(b, w))
        self.display.key("F12")
        self.display.key("ctrl+shift+i")
        time.sleep(1)
        self.assertNotIn("tavrel: inspector", b.output())
        b.stop()

    def test_ctrl_u_shows_the_source_without_asking_the_server_again(self):
        b, w = self.start()
        asked = self.server.requests.count("/a")
        self.display.key("ctrl+u")
        address = self.server.url("/a")
        self.assertTrue(wait_until(lambda: w.title() == "源代码：" + address, 15), "caption %r" % w.title())
        self.assertTrue(wait_until(lambda: "tavrel: page source %d bytes of %s" % (len(ARTICLE.encode()), address)
                                   in b.output(), 5), b.output()[-2000:])
        self.assertEqual(self.server.requests.count("/a"), asked)
        # The page's script is text there: the caption stays.
        subprocess.run(["sleep", "0.5"])
        self.assertEqual(w.title(), "源代码：" + address)

    def open_tab_on(self, w, path, title):
        self.display.key("ctrl+t")
        self.display.type_text(self.server.url(path))
        self.display.key("Return")
        self.assertTrue(wait_until(lambda: w.title() == title, 15), "caption %r" % w.title())

    def shown_by_key(self, w, key):
        """The window's name once the tab the key brings has its page's title."""
        self.display.key(key)
        wait_until(lambda: w.title() not in ("", "载入.."), 10)
        subprocess.run(["sleep", "0.4"])
        return w.title()

    def test_the_source_tab_opens_next_to_its_page_and_comes_back_with_its_source(self):
        home = self.temp_home()
        b, w = self.start(home)
        self.open_tab_on(w, "/b", "工具页 B")
        self.open_tab_on(w, "/c", "工具页 C")
        address = self.server.url("/a")
        source = "源代码：" + address
        self.display.key("ctrl+1")
        self.assertTrue(wait_until(lambda: w.title().startswith("ran 工具页 A"), 10), w.title())
        self.display.key("ctrl+u")
        self.assertTrue(wait_until(lambda: w.title() == source, 15), "caption %r" % w.title())
        # In strip order: the page, its source, then the tabs that were after it.
        order = [self.shown_by_key(w, "ctrl+%d" % n) for n in (1, 2, 3, 4)]
        self.assertTrue(order[0].startswith("ran 工具页 A"), order)
        self.assertEqual(order[1:], [source, "工具页 B", "工具页 C"])
        # Ended with the source on show; the next start shows it again, its
        # page asked for once more (the engine no longer holds it), and keeps
        # the order.
        self.assertEqual(self.shown_by_key(w, "ctrl+2"), source)
        b.stop()
        asked = self.server.requests.count("/a")
        again = self.start_browser([], env={"TAVREL_TRACE": "1"}, home=home)
        w2 = again.main_window(timeout=40)
        fetched = "tavrel: page source fetched again, %d bytes of %s" % (len(ARTICLE.encode()), address)
        self.assertTrue(wait_until(lambda: fetched in again.output(), 20), again.output()[-3000:])
        self.assertTrue(wait_until(lambda: w2.title() == source, 10), "caption %r" % w2.title())
        self.assertEqual(self.server.requests.count("/a"), asked + 1)
        self.assertNotIn("download", again.output().replace(fetched, ""))  # not one of the user's downloads
        order = [self.shown_by_key(w2, "ctrl+%d" % n) for n in (1, 3, 4)]
        self.assertTrue(order[0].startswith("ran 工具页 A"), order)
        self.assertEqual(order[1:], ["工具页 B", "工具页 C"])
        again.stop()

    def test_ctrl_s_writes_a_file_that_opens_again_with_its_text(self):
        out_dir = self.temp_home("tavrel-saved-")
        for name, check in [("page.mhtml", lambda t: b"keep-this-text" in t and b"MIME" in t),
                            ("page.html", lambda t: t == ARTICLE.encode())]:
            with self.subTest(name=name):
                b, w = self.start()
                path = os.path.join(out_dir, name)
                self.display.key("ctrl+s")
                self.answer_chooser(b, path)
                self.assertTrue(wait_until(lambda: "tavrel: page saved to %s" % path in b.output(), 15),
                                b.output()[-2000:])
                with open(path, "rb") as f:
                    text = f.read()
                self.assertTrue(check(text), text[:400])
                b.stop()
                # The file opens again in the browser with its text.
                b = self.start_browser(["file://" + path], env={"TAVREL_TRACE": "1"})
                w = b.main_window(timeout=40)
                self.assertTrue(wait_until(lambda: "工具页 A" in (w.title() or ""), 20), "caption %r" % w.title())
                b.stop()

    def test_ctrl_s_never_replaces_a_file_without_asking(self):
        path = os.path.join(self.temp_home("tavrel-saved-"), "kept.html")
        with open(path, "wb") as f:
            f.write(b"the user's own file")
        b, w = self.start()
        self.display.key("ctrl+s")
        self.answer_chooser(b, path)
        # The chooser asks whether to replace it; until answered nothing is written.
        subprocess.run(["sleep", "1.5"])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"the user's own file")
        self.assertNotIn("tavrel: page saved", b.output())
        self.assertTrue(self.window_named("保存网页"), "the chooser went without asking")
        b.stop()
