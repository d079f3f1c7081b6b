#!/usr/bin/env python3
"""Content blocking: a heavy news page with blocking on and off, and start-up
with a large compiled list against none.

The news page (on 127.0.0.1) holds one article and 30 third-party ad and
tracker resources, scripts and images, on a second host name (127.0.0.2).
Each of them answers after 200-400 ms, and each of the 20 scripts pulls one
more script from that host, answering as slowly (50 requests in all). The page reports its onload
event back to its server.

  page    start -> onload of the browser started on the news page, blocking
          on (a list that matches the ad and tracker paths, compiled in an
          earlier start) against the same home with blocking switched off;
          the third-party requests each run saw are counted, so a start
          whose first page raced its filters shows up as requests seen
  startup start -> onload of a short page on a home with a 50,000-rule list
          compiled, against a home with no list

Each pair alternates, start by start, on one Xvfb with a pause before each
start. Medians, spreads (fastest, slowest) and the ratios are printed. It
builds nothing: build the program first, e.g.

    cmake --preset release && cmake --build --preset release --target tavrel
    python3 bench/blocking/run.py --runs 10
"""

import argparse
import http.server
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
from tavrel_gui import Display, process_tree, wait_until  # noqa: E402

THIRD_PARTY = "127.0.0.2"
RESOURCES = 30
# What an ad-and-tracker list says about the fixture's third party, in the
# engine's content-blocker format.
NEWS_LIST = [
    {"trigger": {"url-filter": pattern, "load-type": ["third-party"]}, "action": {"type": "block"}}
    for pattern in ("/ads/", "/pagead/", "adsbygoogle\\.js", "/track/", "/pixel/")
]
SHORT_PAGE = ("<!doctype html><html><head><meta charset='utf-8'><title>short</title></head><body>"
              "<h1>Start-up page</h1><p>text</p><script>addEventListener('load', function () {"
              "fetch('/onload' + location.search, {cache: 'no-store'}); });</script></body></html>")
ARTICLE = "".join("<p>%s</p>" % ("新闻正文，一段相当长的文字。" * 12) for _ in range(20))


def third_party_paths():
    """The 30 resources: scripts and images under the usual ad and tracker paths."""
    paths = []
    for i in range(RESOURCES):
        kind = ("ads/slot%d.js", "pagead/show%d.js", "ads/banner%d.png", "track/beacon%d.js",
                "pixel/p%d.png", "pagead/adsbygoogle.js?%d")[i % 6]
        paths.append("/" + kind % i)
    return paths


def news_page(third):
    parts = []
    for path in third_party_paths():
        if ".js" in path:
            parts.append("<script async src='%s%s'></script>" % (third, path))
        else:
            parts.append("<img width=1 height=1 src='%s%s'>" % (third, path))
    return ("<!doctype html><html><head><meta charset='utf-8'><title>news</title>%s</head><body>"
            "<article><h1>今日新闻</h1>%s</article>"
            "<script>addEventListener('load', function () {"
            "fetch('/onload' + location.search, {cache: 'no-store'}); });</script></body></html>"
            % ("".join(p for p in parts if p.startswith("<script")),
               ARTICLE + "".join(p for p in parts if p.startswith("<img"))))


def big_list(rules):
    """A list the size of a large public one: mostly blocked addresses, some hidden elements."""
    out = []
    for i in range(rules):
        if i % 10 == 9:
            out.append({"trigger": {"url-filter": ".*", "if-domain": ["*site%d.test" % i]},
                        "action": {"type": "css-display-none", "selector": ".ad-slot-%d" % i}})
        else:
            out.append({"trigger": {"url-filter": "^https?://([^/]*\\.)?tracker%d\\.test[:/]" % i},
                        "action": {"type": "block"}})
    return json.dumps(out)


class Servers:
    """The news site, its slow third party, and the onload beacons."""

    def __init__(self):
        self.lock = threading.Lock()
        self.beacons = []          # (monotonic time, query)
        self.third_requests = []   # (monotonic time, path)
        me = self

        class Site(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def reply(self, body, kind="text/html; charset=utf-8", status=200):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                now = time.monotonic()
                path, _, query = self.path.partition("?")
                if path == "/onload":
                    with me.lock:
                        me.beacons.append((now, query))
                    self.reply(b"", status=200)
                elif path == "/news":
                    self.reply(me.news)
                elif path == "/short":
                    self.reply(SHORT_PAGE.encode())
                else:
                    self.reply(b"", status=404)

        class Third(Site):
            def do_GET(self):
                with me.lock:
                    me.third_requests.append((time.monotonic(), self.path))
                # The same delay for a path in every run, 200-400 ms.
                time.sleep(random.Random(self.path).uniform(0.2, 0.4))
                path = self.path.partition("?")[0]
                if path.endswith(".js"):
                    if "/more/" in path:
                        self.reply(b"/* tracked */", "application/javascript")
                        return
                    more = "%s/more%s" % (me.third, self.path.replace("?", "-"))
                    # Each script pulls one more resource from the same host.
                    js = "var s=document.createElement('script');s.src=%s;document.head.appendChild(s);" % json.dumps(
                        more + ".js")
                    self.reply(js.encode(), "application/javascript")
                else:
                    self.reply(bytes.fromhex(
                        "89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082"), "image/png")

        self.site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
        self.third_httpd = http.server.ThreadingHTTPServer((THIRD_PARTY, 0), Third)
        self.third = "http://%s:%d" % (THIRD_PARTY, self.third_httpd.server_address[1])
        self.news = news_page(self.third).encode()
        for s in (self.site, self.third_httpd):
            s.daemon_threads = True
            threading.Thread(target=s.serve_forever, daemon=True).start()

    def url(self, path, query):
        return "http://127.0.0.1:%d%s?%s" % (self.site.server_address[1], path, query)

    def onload(self, query, since):
        with self.lock:
            times = [t for t, q in self.beacons if q == query and t >= since]
        return times[0] if times else None

    def third_since(self, since):
        with self.lock:
            return sum(1 for t, _ in self.third_requests if t >= since)

    def stop(self):
        for s in (self.site, self.third_httpd):
            s.shutdown()
            s.server_close()


def make_home(lists=None, blocking=True):
    home = tempfile.mkdtemp(prefix="tavrel-bench-blocking-")
    os.makedirs(os.path.join(home, "config", "tavrel"))
    with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
        # No list is fetched from outside.
        f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\filterlists\\\\=\n")
        if not blocking:
            f.write("HKCU\\\\kst\\\\blocking\\\\=0\n")
    if lists:
        folder = os.path.join(home, "data", "tavrel", "filters")
        os.makedirs(folder)
        for name, text in lists.items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
    return home


def env_of(display, home, trace=False):
    extra = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
             "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
             "NO_AT_BRIDGE": "1"}
    if trace:
        extra["TAVREL_TRACE"] = "1"
    return display.env(extra)


def stop(proc):
    tree = process_tree(proc.pid) if proc.poll() is None else []
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        try:
            proc.wait(5)
            break
        except subprocess.TimeoutExpired:
            pass
    wait_until(lambda: not any(os.path.exists("/proc/%d" % p) for p in tree), 10)


def compile_lists(binary, display, servers, home, lists, timeout):
    """One traced start that compiles the home's lists, ended once all are."""
    log = os.path.join(home, "compile.log")
    with open(log, "wb") as out:
        proc = subprocess.Popen([binary, servers.url("/short", "compile")], env=env_of(display, home, True),
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    t0 = time.monotonic()
    read = lambda: open(log, encoding="utf-8", errors="replace").read()
    done = wait_until(lambda: len(re.findall(r"content filter \S+ compiled", read())) >= lists, timeout, 0.2)
    stop(proc)
    if not done:
        raise RuntimeError("the lists did not compile within %d s:\n%s" % (timeout, read()[-2000:]))
    return time.monotonic() - t0


def one_start(binary, display, servers, home, path, label):
    query = "%s-%d" % (re.sub(r"\W", "-", label), time.monotonic_ns())
    since = time.monotonic()
    proc = subprocess.Popen([binary, servers.url(path, query)], env=env_of(display, home),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not wait_until(lambda: servers.onload(query, since) is not None, 60, 0.005):
            raise RuntimeError("%s: no onload within 60 s" % label)
        loaded = servers.onload(query, since) - since
        # The page's scripts may still pull after onload; the count waits for them.
        time.sleep(0.5)
        return loaded, servers.third_since(since)
    finally:
        stop(proc)


def spread(values):
    return "median %7.0f ms  fastest %7.0f  slowest %7.0f" % (
        1000 * statistics.median(values), 1000 * min(values), 1000 * max(values))


def alternate(binary, display, servers, runs, pause, pair, path):
    """pair: [(label, home)] x 2, started in turn; their times and request counts."""
    results = {label: [] for label, _ in pair}
    for i in range(runs):
        order = pair if i % 2 == 0 else list(reversed(pair))
        for label, home in order:
            time.sleep(pause)
            t, seen = one_start(binary, display, servers, home, path, label)
            results[label].append((t, seen))
            print("  %-22s run %2d: %6.0f ms, third-party requests %d" % (label, i + 1, 1000 * t, seen), flush=True)
    return results


def report(title, results, a, b, goal):
    ta, tb = [t for t, _ in results[a]], [t for t, _ in results[b]]
    print("\n%s" % title)
    for label, times in ((a, ta), (b, tb)):
        seen = [s for _, s in results[label]]
        print("  %-22s %s  third-party requests %d-%d" % (label, spread(times), min(seen), max(seen)))
    ratio = statistics.median(ta) / statistics.median(tb)
    print("  ratio of medians %.3f (goal <= %.2f): %s" % (ratio, goal, "met" if ratio <= goal else "NOT met"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--browser", help="the browser binary (default: BUILD/tavrel)")
    parser.add_argument("--rules", type=int, default=50000, help="rules of the start-up list")
    parser.add_argument("--pause", type=float, default=1.0, help="seconds of quiet before each start")
    parser.add_argument("--skip-page", action="store_true")
    parser.add_argument("--skip-startup", action="store_true")
    args = parser.parse_args()
    binary = args.browser or os.path.join(args.build, "tavrel")
    if not os.access(binary, os.X_OK):
        sys.exit("no browser at %s: build it first" % binary)

    display = Display()
    servers = Servers()
    homes = []
    try:
        if not args.skip_page:
            on = make_home({"ads.json": json.dumps(NEWS_LIST)})
            off = make_home({"ads.json": json.dumps(NEWS_LIST)}, blocking=False)
            homes += [on, off]
            for home in (on, off):
                compile_lists(binary, display, servers, home, 1, 60)
            print("heavy news page: %d third-party resources on %s, its scripts pulling more" % (RESOURCES, THIRD_PARTY))
            results = alternate(binary, display, servers, args.runs, args.pause,
                                [("blocking on", on), ("blocking off", off)], "/news")
            report("start -> onload, heavy news page", results, "blocking on", "blocking off", 0.5)
        if not args.skip_startup:
            listed = make_home({"big.json": big_list(args.rules)})
            bare = make_home()
            homes += [listed, bare]
            took = compile_lists(binary, display, servers, listed, 1, 600)
            print("\n%d-rule list compiled in the background in %.1f s (one start, until its compiled trace)"
                  % (args.rules, took))
            # The bare home is started once too, so both homes are warm.
            one_start(binary, display, servers, bare, "/short", "warm-up")
            results = alternate(binary, display, servers, args.runs, args.pause,
                                [("%d rules" % args.rules, listed), ("no list", bare)], "/short")
            report("start -> onload, short page", results, "%d rules" % args.rules, "no list", 1.02)
    finally:
        servers.stop()
        display.stop()
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
