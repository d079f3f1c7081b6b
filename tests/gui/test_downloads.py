"""Downloads in the real program: where files land, what is never touched,
and what the user is shown.

Each case starts the program on a page of a local server that starts a
download in its own way, then checks the download folder and the home
folder byte for byte against what was there before, and the program's
trace for what the status strip said. Every case runs twice: with a
download folder named in the test's own user-dirs.dirs, and with none (the
program must then use ~/Downloads, never the home folder itself).
"""

import http.server
import os
import re
import shutil
import tempfile
import threading
import unittest
import urllib.parse

from tavrel_gui import Browser, Display, wait_until

USER_FILE = b"the user's own budget, not to be touched\n"
HOME_DECOY = b"a file in the home folder itself\n"


def payload(size):
    return bytes((i * 7 + 3) % 251 for i in range(size))


class DownloadServer:
    """Attachments, bare archives, streams that stall or break off."""

    def __init__(self):
        self.release = threading.Event()  # lets a stalled stream finish
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def send_body(self, body, kind, name=None, length=None):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                if name is not None:
                    quoted = urllib.parse.quote(name)
                    self.send_header("Content-Disposition",
                                     "attachment; filename=\"%s\"; filename*=UTF-8''%s" % (quoted, quoted))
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
                    self.send_body(server.pages.get(url.path, "").encode(), "text/html; charset=utf-8")
                    self.wfile.write(server.pages.get(url.path, "").encode())

        self.pages = {}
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


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.server = DownloadServer()
        s = cls.server.pages
        s["/iframe"] = iframe_page("/attach?name=budget.csv&size=5000")
        s["/click"] = link_page("/attach?name=budget.csv&size=70000")
        s["/chinese"] = link_page("/attach?name=%E9%A2%84%E7%AE%97%20..%2F..%2F.profile&size=100")
        s["/zip"] = link_page("/plain.zip?size=4096")
        s["/stall"] = link_page("/stall?name=big.iso")
        s["/drop"] = link_page("/drop?name=broken.bin")
        s["/many"] = iframe_page("/attach?name=one.csv", "/attach?name=two.csv", "/attach?name=three.csv")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.display.stop()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tavrel-dl-")
        self.addCleanup(shutil.rmtree, self.home, True)

    # --- the parts of a case ------------------------------------------------------------
    def prepare(self, folder_in_user_dirs, same_name_present):
        os.makedirs(os.path.join(self.home, "config"))
        if folder_in_user_dirs:
            with open(os.path.join(self.home, "config", "user-dirs.dirs"), "w") as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/下载"\n')
            folder = os.path.join(self.home, "下载")
        else:
            folder = os.path.join(self.home, "Downloads")
        # The home folder's own files must never be touched, whatever happens.
        with open(os.path.join(self.home, "budget.csv"), "wb") as f:
            f.write(HOME_DECOY)
        if same_name_present:
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "budget.csv"), "wb") as f:
                f.write(USER_FILE)
        return folder

    def start(self, path):
        b = Browser(self.display, args=[self.server.url(path)], env={"TAVREL_TRACE": "1"}, home=self.home)
        self.addCleanup(b.stop)
        b.main_window()
        return b

    def strip_texts(self, b):
        return re.findall(r"set \d+:2 prop 7 = (.*)", b.output())

    def wait_strip(self, b, pattern, timeout=20):
        found = wait_until(lambda: any(re.search(pattern, t) for t in self.strip_texts(b)), timeout)
        self.assertTrue(found, "the status strip never said %r; it said %r\n%s"
                        % (pattern, self.strip_texts(b), b.output()[-3000:]))

    def click_page(self, b):
        win = b.main_window()
        # The link covers the page: click once the page's load is over (DownloadComplete).
        self.assertTrue(wait_until(lambda: re.search(r"event 21 ", b.output()) is not None, 15))
        b.click_in(win, 420, 300)

    def downloads_window(self, b):
        return wait_until(lambda: next((w for w in b.windows() if w.title() == "下载"), None), 10)

    def check_files(self, before, folder, expected_new):
        after = snapshot(self.home)
        for path, data in before.items():
            self.assertIn(path, after, "%s was removed" % path)
            self.assertEqual(after[path], data, "%s was changed" % path)
        new = {os.path.relpath(os.path.join(self.home, p), folder): d for p, d in after.items() if p not in before}
        self.assertEqual(sorted(new), sorted(expected_new), "files made in the home folder")
        for name, data in expected_new.items():
            self.assertEqual(new[name], data, name)

    # --- the cases ----------------------------------------------------------------------
    CASES = [
        # name, page, a file of the same name present, files expected, strip text
        ("hidden iframe, empty folder", "/iframe", False, {"budget.csv": payload(5000)}, "下载完成：budget.csv"),
        ("hidden iframe, same name present", "/iframe", True, {"budget (1).csv": payload(5000)},
         r"下载完成：budget \(1\)\.csv"),
        ("click, same name present", "/click", True, {"budget (1).csv": payload(70000)},
         r"下载完成：budget \(1\)\.csv"),
        ("click, a hostile Chinese name", "/chinese", False, {"预算 .._.._.profile": payload(100)}, "下载完成：预算"),
        ("archive without an attachment header", "/zip", False, {"plain.zip": payload(4096)}, "下载完成：plain.zip"),
        ("server breaks off half-way", "/drop", False, {}, "下载失败：broken.bin"),
    ]

    def run_case(self, folder_in_user_dirs, case):
        name, page, same, expected, shown = case
        with self.subTest(name, download_folder_in_user_dirs=folder_in_user_dirs):
            folder = self.prepare(folder_in_user_dirs, same)
            before = snapshot(self.home)
            b = self.start(page)
            if page != "/iframe":
                self.click_page(b)
            self.wait_strip(b, shown)
            self.assertTrue(wait_until(lambda: "download finished" in b.output() or "download failed" in b.output(), 20))
            self.check_files(before, folder, expected)
            b.stop()

    def test_each_way_of_starting_a_download(self):
        for with_folder in (True, False):
            for case in self.CASES:
                self.setUp_case_home()
                self.run_case(with_folder, case)

    def setUp_case_home(self):
        shutil.rmtree(self.home, True)
        os.makedirs(self.home)

    def test_a_cancelled_download_leaves_nothing_and_a_click_on_the_strip_opens_the_list(self):
        for with_folder in (True, False):
            with self.subTest(download_folder_in_user_dirs=with_folder):
                self.setUp_case_home()
                self.server.release.clear()
                folder = self.prepare(with_folder, True)
                before = snapshot(self.home)
                b = self.start("/stall")
                self.click_page(b)
                self.wait_strip(b, "正在下载 big.iso")
                # The partial file is the browser's own, beside the final name's placeholder.
                self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(folder, "big.iso.part")), 10))
                strip = wait_until(lambda: next((w for w in b.windows() if w.geometry()[3] == 16), None), 10)
                self.assertIsNotNone(strip)
                x, y, w, h = strip.geometry()
                self.display.click(x + w // 2, y + h // 2)
                dl = self.downloads_window(b)
                self.assertIsNotNone(dl, "a click on the strip opens the downloads window")
                b.click_in(dl, 439, 32)  # the first row's 取消
                self.wait_strip(b, "已取消下载：big.iso")
                self.assertTrue(wait_until(lambda: "download failed" in b.output(), 10))
                self.server.release.set()
                self.check_files(before, folder, {})
                b.stop()

    def test_a_page_gets_one_download_unasked_then_the_user_decides(self):
        folder = self.prepare(True, False)
        b = self.start("/many")
        self.wait_strip(b, "点击此处允许或拒绝")
        self.assertTrue(wait_until(lambda: len(os.listdir(folder)) == 1, 10))
        # Ctrl+J from the page opens the list, where the waiting one is allowed.
        b.click_in(b.main_window(), 420, 300)
        self.display.key("ctrl+j")
        dl = self.downloads_window(b)
        self.assertIsNotNone(dl)
        b.click_in(dl, 439, 32)  # the newest row: 允许
        self.assertTrue(wait_until(lambda: len([n for n in os.listdir(folder) if not n.endswith(".part")]) == 2
                                   and not any(n.endswith(".part") for n in os.listdir(folder)), 15),
                        os.listdir(folder))
        self.assertEqual(len(os.listdir(folder)), 2, "the third one was dropped")


if __name__ == "__main__":
    unittest.main()
