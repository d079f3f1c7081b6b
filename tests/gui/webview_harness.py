"""Drives web_view_probe: a small local web server and the probe under Xvfb."""

import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse

from tavrel_gui import Display, comm, process_tree


def probe_path():
    path = os.environ.get("TAVREL_WEB_VIEW_PROBE", "")
    return path if path and os.path.exists(path) else None


class Pages(http.server.BaseHTTPRequestHandler):
    """The pages the tests load, by path."""

    def log_message(self, *args):
        pass

    def send_page(self, body, headers=()):
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.server.requests.append(self.path)
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/page":
            self.send_page(
                "<!DOCTYPE html><html><head><title>Probe 页面</title></head>"
                "<body style='margin:0'>"
                "<a id='link' href='/second' style='display:block;width:300px;height:200px;"
                "font-size:40px;background:#ddf'>second</a>"
                "<a id='blank' href='/child' target='_blank'>child</a>"
                "</body></html>")
        elif url.path == "/second":
            self.send_page("<html><head><title>Second</title></head><body>two</body></html>")
        elif url.path == "/child":
            self.send_page(
                "<html><head><title>Child</title></head><body>child"
                "<script>document.body.dataset.opener = String(window.opener !== null);</script>"
                "</body></html>")
        elif url.path == "/search":
            q = urllib.parse.parse_qs(url.query, keep_blank_values=True).get("q", [""])[0]
            self.send_page("<html><head><title></title></head><body></body>"
                           "<script>document.title = %s;</script></html>" % json.dumps(q))
        elif url.path == "/untitled":
            self.send_page("<html><body>no title</body></html>")
        elif url.path == "/setcookie":
            self.send_page("<html><head><title>set</title></head><body>set</body></html>",
                           [("Set-Cookie", "login=yes; Max-Age=86400; Path=/")])
        elif url.path == "/echo":
            cookie = self.headers.get("Cookie", "")
            self.send_page("<html><head><title>%s</title></head><body></body></html>"
                           % (cookie or "none"))
        else:
            self.send_error(404)


class Server:
    def __enter__(self):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
        self.httpd.requests = []  # every path asked for, in order
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        return self

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    @property
    def requests(self):
        return self.httpd.requests

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


class Probe:
    """One probe process; events and replies arrive as JSON lines."""

    def __init__(self, display=None, data_dir=None, home=None, search=None, env=None):
        # An X server started by the caller, or one of the probe's own; never
        # a display number picked by guessing, which another server starting
        # at the same moment could take.
        self.own_display = None
        if display is None:
            display = self.own_display = Display()
        self.own_dir = None
        if data_dir is None:
            self.own_dir = tempfile.mkdtemp(prefix="tavrel-webview-")
            data_dir = self.own_dir
        args = [probe_path(), os.path.join(data_dir, "data"), os.path.join(data_dir, "cache"),
                home or "about:blank", search or "http://127.0.0.1:9/search?q=%s"]
        self.proc = subprocess.Popen(args, env=display.env(env), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.events = []
        threading.Thread(target=self._read, daemon=True).start()
        self.pid = self.wait_reply("ready", timeout=30)["value"]

    def _read(self):
        for line in self.proc.stdout:
            line = line.strip()
            if line.startswith("{"):
                self.lines.put(json.loads(line))
        self.lines.put(None)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def _next(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("probe said nothing in time")
        msg = self.lines.get(timeout=left)
        if msg is None:
            raise EOFError("probe ended")
        if "event" in msg:
            self.events.append(msg)
        return msg

    def wait_reply(self, what, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            msg = self._next(deadline)
            if msg.get("reply") == what:
                return msg

    def wait_event(self, pred, timeout=20, since=0):
        """The first event from index since on, seen or to come, that satisfies pred."""
        for ev in self.events[since:]:
            if pred(ev):
                return ev
        deadline = time.monotonic() + timeout
        while True:
            msg = self._next(deadline)
            if "event" in msg and pred(msg):
                return msg

    def drain(self, seconds):
        deadline = time.monotonic() + seconds
        try:
            while True:
                self._next(deadline)
        except (TimeoutError, queue.Empty):
            pass

    def ask(self, cmd, view, *args):
        self.send(" ".join([cmd, str(view)] + [str(a) for a in args]))
        return self.wait_reply(cmd)["value"]

    def eval(self, view, script):
        return self.ask("eval", view, script)

    def load(self, view, address):
        """Navigates and waits for the end of that load; returns its events."""
        start = len(self.events)
        self.ask("navigate", view, address)
        self.wait_for_load_end(view, start)
        return self.events[start:]

    def wait_for_load_end(self, view, start, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            if any(e["view"] == view and e["event"] == "StatusTextChange" and e["text"] == "完毕"
                   for e in self.events[start:]):
                # the title arrives just after the end of a load
                self.drain(0.3)
                return
            self._next(deadline)

    def of(self, view, start=0):
        return [e for e in self.events[start:] if e["view"] == view]

    def children(self, name_prefix):
        """Pids of the processes below this probe whose name starts with
        name_prefix: the engine's sandbox puts a launcher between the probe
        and its web processes."""
        return [pid for pid in process_tree(self.pid) if pid != self.pid and comm(pid).startswith(name_prefix)]

    def quit(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.wait_reply("bye", timeout=20)
            except (OSError, EOFError, TimeoutError, queue.Empty):
                pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout):
            try:
                f.close()
            except OSError:
                pass
        if self.own_dir:
            shutil.rmtree(self.own_dir, ignore_errors=True)
        if self.own_display:
            self.own_display.stop()
