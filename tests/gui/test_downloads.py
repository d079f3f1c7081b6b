"""Downloads in the real program: where files land, what is never touched,
and what the user is shown.

Each case loads a page of a local server that starts a download in its own
way (a hidden frame, a click, a bare archive, a stream that breaks off or
is cancelled), then checks the home folder byte for byte against what was
there before, and the program's trace for what the status strip said. The
table runs twice in one program each: with a download folder named in the
test's own user-dirs.dirs, and with none (the program must then use
~/Downloads, never the home folder itself).
"""

import http.server
import os
import re
import threading
import unittest
import urllib.parse

from tavrel_gui import BrowserTestCase, wait_until

USER_FILE = b"the user's own budget, not to be touched\n"
HOME_DECOY = b"a file in the home folder itself\n"


def payload(size):
    return bytes((i * 7 + 3) % 251 for i in range(size))


class DownloadServer:
    """Attachments, bare archives, streams that stall or break off."""

    def __init__(self):
        self.release = threading.Event()  # lets a stalled stream finish
        self.pages = {}  # short addresses, quick to type: path -> html
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def send_body(self, body, kind, name=None, length=None):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                if name is not None:
                    self.send_header("Content-Disposition",
                                     "attachment; filename*=UTF-8''%s" % urllib.parse.quote(name))
                self.send_header("Content-Length", str(len(body) if length is None else length))
                self.send_header("Connection", "close")
                self.end_headers()

            def do_GET(self):
                url = urllib.parse.urlparse(self.path)
                q = dict(urllib.parse.parse_qsl(url.query))
                name = q.get("name", "budget.csv")
                size = int(q.get("size", "3000"))
                if url.path == "/attach":
                    body = payload(size)
                    self.send_body(body, "text/csv", name)
                    self.wfile.write(body)
                elif url.path == "/plain.zip":
                    body = payload(size)
                    self.send_body(body, "application/zip")
                    self.wfile.write(body)
                elif url.path in ("/stall", "/drop"):
                    # Announces far more than it sends; /drop then breaks off,
                    # /stall waits (for a cancel) until the test lets it go.
                    self.send_body(b"", "application/octet-stream", name, length=8 * 1024 * 1024)
                    self.wfile.write(payload(300 * 1024))
                    self.wfile.flush()
                    if url.path == "/stall":
                        server.release.wait(60)
                    self.close_connection = True
                    try:
                        self.connection.shutdown(2)
                    except OSError:
                        pass
                else:
                    page = server.pages.get(url.path, "")
                    self.send_body(page.encode(), "text/html; charset=utf-8")
                    self.wfile.write(page.encode())

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def stop(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


# A link over the whole page, so a click anywhere in it follows the link.
def link_page(href):
    return ('<html><body style="margin:0"><a href="%s" style="display:block;width:100%%;height:2000px">'
            'download</a></body></html>' % href)


def iframe_page(*srcs):
    return "<html><body>%s<p>page</p></body></html>" % "".join(
        '<iframe style="display:none" src="%s"></iframe>' % s for s in srcs)


def snapshot(root):
    """Every file under root (the program's own state folders left out): path -> bytes."""
    files = {}
    for base, dirs, names in os.walk(root):
        if base == root:
            dirs[:] = [d for d in dirs if d not in ("config", "data", "cache")]
        for n in names:
            path = os.path.join(base, n)
            if base == root and n == "program.log":
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def page_html(kind, target):
    return iframe_page(*target.split(" ")) if kind == "iframe" else link_page(target)


ADDRESS_BOX = (400, 38)
PAGE_POINT = (420, 300)
FIRST_ROW_BUTTON = (439, 32)  # the downloads window's newest row: its first button
FIRST_ROW_SECOND_BUTTON = (515, 32)


class Downloads(BrowserTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = cls.for_class(DownloadServer())

    # --- the parts of a case ------------------------------------------------------------
    def make_home(self, folder_in_user_dirs, present):
        home = self.temp_home("tavrel-dl-")
        os.makedirs(os.path.join(home, "config"))
        if folder_in_user_dirs:
            with open(os.path.join(home, "config", "user-dirs.dirs"), "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/下载"\n')
            folder = os.path.join(home, "下载")
        else:
            folder = os.path.join(home, "Downloads")
        # The home folder's own files must never be touched, whatever happens:
        # some share their names with what the pages send.
        for name in ("alpha.csv", ".bashrc", "bashrc.csv"):
            with open(os.path.join(home, name), "wb") as f:
                f.write(HOME_DECOY)
        # Without files to put there, the folder is left for the program to make.
        if present:
            os.makedirs(folder)
        for name in present:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(USER_FILE)
        return home, folder

    def start(self, home, path):
        b = self.start_browser(args=[self.server.url(path)], env={"TAVREL_TRACE": "1"}, home=home)
        b.main_window()
        # The first page's load is over: typing into the address box goes to it from now on.
        self.assertTrue(wait_until(lambda: self.count(b, r"event DownloadComplete ") > 0, 20))
        return b

    def go(self, b, path):
        win = b.main_window()
        b.click_in(win, *ADDRESS_BOX)
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(path))
        self.display.key("Return")

    def count(self, b, pattern):
        return len(re.findall(pattern, b.output()))

    def strip_texts(self, b):
        return re.findall(r"set \d+:2 prop Caption = (.*)", b.output())

    def wait_strip(self, b, text, timeout=20):
        found = wait_until(lambda: text in self.strip_texts(b), timeout)
        self.assertTrue(found, "the status strip never said %r; it said %r\n%s"
                        % (text, self.strip_texts(b), b.output()[-2000:]))

    def downloads_window(self, b):
        return wait_until(lambda: next((w for w in b.windows() if w.title() == "下载"), None), 10)

    def check_files(self, home, before, folder, expected_new):
        after = snapshot(home)
        for path, data in before.items():
            self.assertIn(path, after, "%s was removed" % path)
            self.assertEqual(after[path], data, "%s was changed" % path)
        new = {os.path.relpath(os.path.join(home, p), folder): d for p, d in after.items() if p not in before}
        self.assertEqual(sorted(new), sorted(expected_new), "files made in the home folder")
        for name, data in expected_new.items():
            self.assertEqual(new[name], data, name)

    # --- the cases ----------------------------------------------------------------------
    # how the page starts it, what it sends, a file of that name already there,
    # what lands in the folder, what the strip says at the end
    CASES = [
        ("iframe", "/attach?name=alpha.csv&size=5000", None, ("alpha.csv", 5000), "下载完成：alpha.csv"),
        ("iframe", "/attach?name=beta.csv&size=5000", ("beta.csv",), ("beta (1).csv", 5000), "下载完成：beta (1).csv"),
        ("link", "/attach?name=gamma.csv&size=70000", ("gamma.csv",), ("gamma (1).csv", 70000),
         "下载完成：gamma (1).csv"),
        # Files with the names of the partial file and of the engine's own file beside it.
        ("iframe", "/attach?name=delta.csv&size=5000", ("delta.csv.part", "delta.csv.part.wkdownload"),
         ("delta.csv", 5000), "下载完成：delta.csv"),
        ("link", "/attach?name=%E9%A2%84%E7%AE%97%202024.csv&size=100", None, ("预算 2024.csv", 100),
         "下载完成：预算 2024.csv"),
        # The engine adds the extension of the type; the path and the leading dot go.
        ("iframe", "/attach?name=..%2F..%2F.bashrc&size=10", None, ("bashrc.csv", 10), "下载完成：bashrc.csv"),
        # Not displayable, no attachment header: downloaded all the same.
        ("link", "/plain.zip?size=4096", None, ("plain.zip", 4096), "下载完成：plain.zip"),
        # Announces 8 MiB, sends 300 KiB and hangs up.
        ("link", "/drop?name=broken.bin", None, None, "下载失败：broken.bin"),
    ]

    def test_each_way_of_starting_a_download_with_and_without_a_download_folder(self):
        present = [name for c in self.CASES for name in c[2] or ()] + ["big.iso"]
        for with_folder in (True, False):
            with self.subTest(download_folder_in_user_dirs=with_folder):
                home, folder = self.make_home(with_folder, present)
                before = snapshot(home)
                b = self.start(home, "/")
                expected = {}
                for i, (kind, target, _, lands, shown) in enumerate(self.CASES):
                    self.server.pages["/%d" % i] = page_html(kind, target)
                    ended = self.count(b, r"tavrel: download (finished|failed)")
                    loads = self.count(b, r"event DownloadComplete ")
                    self.go(b, "/%d" % i)
                    if kind == "link":
                        self.assertTrue(wait_until(lambda: self.count(b, r"event DownloadComplete ") > loads, 15))
                        b.click_in(b.main_window(), *PAGE_POINT)
                    self.assertTrue(wait_until(lambda: self.count(b, r"tavrel: download (finished|failed)") > ended,
                                               20), "%s %s never ended\n%s" % (kind, target, b.output()[-2000:]))
                    self.wait_strip(b, shown)
                    if lands:
                        expected[lands[0]] = payload(lands[1])
                    self.check_files(home, before, folder, expected)

                # Cancelled half-way: the strip takes the click and opens the
                # list, whose first row cancels.
                self.server.release.clear()
                loads = self.count(b, r"event DownloadComplete ")
                self.server.pages["/s"] = page_html("link", "/stall?name=big.iso")
                self.go(b, "/s")
                self.assertTrue(wait_until(lambda: self.count(b, r"event DownloadComplete ") > loads, 15))
                b.click_in(b.main_window(), *PAGE_POINT)
                self.assertTrue(wait_until(lambda: any(t.startswith("正在下载 big (1).iso") for t in self.strip_texts(b)), 15),
                                self.strip_texts(b))
                # Being written beside its final name's placeholder, under names of its own.
                self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(folder, "big (1).iso.part")), 10))
                strip = wait_until(lambda: next((w for w in b.windows() if w.geometry()[3] == 16), None), 10)
                x, y, w, h = strip.geometry()
                self.display.click(x + w // 2, y + h // 2)
                dl = self.downloads_window(b)
                self.assertIsNotNone(dl, "a click on the strip opens the downloads window")
                b.click_in(dl, *FIRST_ROW_BUTTON)
                self.wait_strip(b, "已取消下载：big (1).iso")
                self.server.release.set()
                self.check_files(home, before, folder, expected)
                b.stop()

    def test_a_page_gets_one_download_unasked_then_the_user_decides(self):
        home, folder = self.make_home(True, [])
        names = {"one.csv", "two.csv", "three.csv"}
        self.server.pages["/m"] = page_html("iframe", " ".join("/attach?name=" + n for n in sorted(names)))
        b = self.start(home, "/m")
        # The frames load in any order: whichever comes first is taken, the next one asks.
        question = re.compile(r"网页要求再下载“(.*)”，点击此处允许或拒绝")
        self.assertTrue(wait_until(lambda: any(question.match(t) for t in self.strip_texts(b)), 15),
                        self.strip_texts(b))
        held = next(question.match(t).group(1) for t in self.strip_texts(b) if question.match(t))
        self.assertTrue(wait_until(lambda: len(os.listdir(folder)) == 1, 10), os.listdir(folder))
        first = os.listdir(folder)[0]
        self.assertEqual(len({first, held} & names), 2)
        # Ctrl+J with the focus in the page opens the list; its newest row asks.
        b.click_in(b.main_window(), *PAGE_POINT)
        self.display.key("ctrl+j")
        dl = self.downloads_window(b)
        self.assertIsNotNone(dl, "Ctrl+J opens the downloads window")
        b.click_in(dl, *FIRST_ROW_BUTTON)  # 允许
        self.wait_strip(b, "下载完成：" + held)
        # The third came while the second waited: dropped, never written.
        self.assertEqual(sorted(os.listdir(folder)), sorted([first, held]))

    def test_open_and_folder_with_no_program_for_them_say_so(self):
        # A fresh desktop names no program for zip files or for folders.
        home, folder = self.make_home(False, [])
        self.server.pages["/z"] = page_html("link", "/plain.zip?size=100")
        b = self.start(home, "/z")
        b.click_in(b.main_window(), *PAGE_POINT)
        self.wait_strip(b, "下载完成：plain.zip")
        self.display.key("ctrl+j")  # the focus is in the page since the click
        dl = self.downloads_window(b)
        self.assertIsNotNone(dl, "Ctrl+J opens the downloads window")
        b.click_in(dl, *FIRST_ROW_BUTTON)  # 打开
        self.wait_strip(b, "没有程序可以打开“plain.zip”")
        b.click_in(dl, *FIRST_ROW_SECOND_BUTTON)  # 文件夹
        self.wait_strip(b, "没有程序可以打开文件夹“Downloads”")
        self.assertIn("event NoProgram ", b.output())


if __name__ == "__main__":
    unittest.main()
