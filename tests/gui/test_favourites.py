"""Favourites on the real program: Ctrl+D keeps the page and the star's menu
lists it after a restart; a bookmark file exported by one program and
imported by another brings titles, addresses and folders along."""

import os
import re
import urllib.parse

from tavrel_gui import BrowserTestCase, traced_events, wait_until

STAR = (104, 37)          # the toolbar's favourites button, in the client area
PAGE_BODY = (600, 400)

PAGES = {
    "/a": "<html><head><meta charset='utf-8'><title>收藏页 A</title></head><body>a</body></html>",
    "/b": "<html><head><meta charset='utf-8'><title>B</title></head><body>b</body></html>",
}


def favourites_path(home):
    return os.path.join(home, "data", "tavrel", "favourites")


def read_favourites(home):
    """(folder, title, address) of each stored favourite, or None while there is no whole file."""
    try:
        with open(favourites_path(home), "rb") as f:
            text = f.read().decode("utf-8")
    except OSError:
        return None
    if not text.endswith("\n") or not re.search(r"^end \d+$", text, re.M):
        return None
    entries = []
    for line in text.splitlines():
        if line.startswith("fav "):
            _, _, folder, title, address = line.split(" ")
            names = [urllib.parse.unquote(n) for n in folder[1:].split("/")] if folder != "=" else []
            entries.append((tuple(names), urllib.parse.unquote(title[1:]), urllib.parse.unquote(address[1:])))
    return entries


def write_favourites(home, entries):
    folder = os.path.dirname(favourites_path(home))
    os.makedirs(folder, exist_ok=True)

    def q(text):
        return "=" + urllib.parse.quote(text, safe="")

    lines = ["tavrel-favourites 1"]
    for names, title, address in entries:
        lines.append("fav 1700000000 =%s %s %s" % (
            "/".join(urllib.parse.quote(n, safe="") for n in names), q(title), q(address)))
    lines.append("end %d" % len(entries))
    with open(favourites_path(home), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


class FavouritesTest(BrowserTestCase):
    PAGES = PAGES

    def start(self, home, path="/b", title="B"):
        b = self.start_browser([self.server.url(path)], env={"TAVREL_TRACE": "1"}, home=home)
        w = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: w.title() == title, 20), "caption %r" % w.title())
        return b, w

    def open_menu(self, b, w):
        shown = b.output().count("tavrel: menu item ")
        b.click_in(w, *STAR)
        self.assertTrue(wait_until(lambda: b.output().count("tavrel: menu item ") > shown, 10),
                        "the star's menu did not show:\n" + b.output()[-2000:])

    def menu_lines(self, b):
        """The items of the menu last shown, as traced."""
        out = b.output()
        last = out.rfind("tavrel: menu item -10 收藏本页")
        return re.findall(r"^tavrel: menu item (-?\d+) (.*)$", out[last:], re.M)

    def pick_with_keys(self, b, *keys):
        chosen = len(traced_events(b, "MenuChosen"))
        self.display.key(*keys)
        self.assertTrue(wait_until(lambda: len(traced_events(b, "MenuChosen")) > chosen, 10),
                        "no menu item was picked:\n" + b.output()[-2000:])

    def window_named(self, name):
        """The id of the visible window of that name, once there is one."""
        found = wait_until(lambda: self.display.run(["xdotool", "search", "--onlyvisible", "--name", name]).split(), 10)
        return found[0] if found else None

    def chooser(self, b, kind, path):
        """Answers the file chooser the program opened with a full path."""
        self.assertTrue(wait_until(lambda: "tavrel: file chooser %s" % kind in b.output(), 10))
        wid = self.window_named("收藏夹…")
        self.assertTrue(wid, "no file chooser")
        self.display.run(["xdotool", "windowfocus", "--sync", wid])
        if kind == "open":
            self.display.key("ctrl+l")
        else:
            self.display.key("ctrl+a")
        self.display.type_text(path)
        self.display.key("Return")

    def test_ctrl_d_keeps_the_page_and_the_star_lists_it_after_a_restart(self):
        home = self.temp_home()
        address = self.server.url("/a")
        b, w = self.start(home, "/a", "收藏页 A")
        b.click_in(w, *PAGE_BODY)
        self.display.key("ctrl+d")
        self.assertTrue(wait_until(lambda: read_favourites(home) == [((), "收藏页 A", address)], 10),
                        "stored: %r" % (read_favourites(home),))
        # Again: no second entry.
        self.display.key("ctrl+d")
        self.assertTrue(self.window_named("整理收藏夹"), "the favourites window did not open")
        self.assertEqual(read_favourites(home), [((), "收藏页 A", address)])
        b.stop()

        b, w = self.start(home)
        self.open_menu(b, w)
        self.assertEqual(self.menu_lines(b)[:3], [("-10", "收藏本页"), ("-1", "----"), ("0", "收藏页 A")])
        # The entry under 收藏本页 (新建隐私窗口 stands above it) opens the page.
        self.pick_with_keys(b, "Down", "Down", "Down", "Return")
        self.assertEqual(traced_events(b, "MenuChosen")[-1], 0)
        self.assertTrue(wait_until(lambda: w.title() == "收藏页 A", 15), "caption %r" % w.title())

    def test_export_then_import_brings_titles_addresses_and_folders(self):
        kept = [
            ((), "首页 & <b>\"粗体\"</b>", self.server.url("/a") + "?x=1&y=2"),
            (("工作", "项目"), "项目页", "https://example.test/项目?q=中文"),
            (("工作",), "B", self.server.url("/b")),
            (("链接/其它",), "本地文件", "file:///tmp/a%20b.html"),
        ]
        first = self.temp_home()
        write_favourites(first, kept)
        out = os.path.join(self.temp_home(), "exported-favourites.html")

        b, w = self.start(first)
        self.open_menu(b, w)
        self.pick_with_keys(b, "Up", "Return")  # from the bottom: 导出收藏夹…
        self.chooser(b, "save", out)
        self.assertTrue(wait_until(lambda: traced_events(b, "UserFileSaved"), 15),
                        "not exported:\n" + b.output()[-2000:])
        self.assertTrue(os.path.exists(out), "not at %s:\n%s" % (out, b.output()[-2000:]))
        with open(out, encoding="utf-8") as f:
            html = f.read()
        self.assertTrue(html.startswith("<!DOCTYPE NETSCAPE-Bookmark-file-1>"))
        self.assertNotIn("<b>", html)
        b.stop()

        second = self.temp_home()
        b, w = self.start(second)
        self.open_menu(b, w)
        self.pick_with_keys(b, "Up", "Up", "Return")  # 导入收藏夹…
        self.chooser(b, "open", out)
        self.assertTrue(wait_until(lambda: read_favourites(second) == kept, 15),
                        "imported: %r\n%s" % (read_favourites(second), b.output()[-2000:]))
        # And the star lists them, folders as submenus.
        self.open_menu(b, w)
        self.assertEqual([text for _, text in self.menu_lines(b)][2:8],
                         ["首页 & <b>\"粗体\"</b>", "工作", "  项目", "    项目页", "  B", "链接/其它"])


if __name__ == "__main__":
    import unittest
    unittest.main()
