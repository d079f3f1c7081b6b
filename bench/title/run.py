#!/usr/bin/env python3
"""How soon the window's name and title bar follow a change of the tab on show.

Starts the browser on an Xvfb of its own against a page server on 127.0.0.1 whose
pages each carry a title of their own ("Page 1", "Page 2", ...), and for each
round presses, through the X server's test extension, in turn:

  Ctrl+T    a new tab (the home page, pointed at the server)
  Ctrl+Tab  back to the first tab
  Ctrl+9    the last tab again
  Ctrl+W    the tab on show closed, the first tab on show again

For each key, title_probe (bench/title/title_probe.c, a separate X client)
times from the key going down to:

  name    the window's _NET_WM_NAME changing (its PropertyNotify)
  strip   the tab strip's header row looking different on the screen
  label   the title label's text looking different on the screen

and the benchmark waits, after each key, until the window's name settles on
the tab's page title before the next. Medians and spreads (fastest and
slowest) per key; with --against another build, the two programs take turns,
round by round, each on a home of its own, so both see the same machine.
It builds nothing: build the program and the probe first, e.g.

    cmake --preset release && cmake --build --preset release --target tavrel title_probe
    python3 bench/title/run.py --runs 20
"""

import argparse
import http.server
import os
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
from tavrel_gui import MAIN_SIZE, Display, ScreenReader, Window, wait_until  # noqa: E402

POINTER_AWAY = (1279, 1023)
KEYS = [("Ctrl+T", ["Control_L", "t"]), ("Ctrl+Tab", ["Control_L", "Tab"]),
        ("Ctrl+9", ["Control_L", "9"]), ("Ctrl+W", ["Control_L", "w"])]
# In the main window's client area: the header row of the tab strip (below
# the toolbar), and the left part of the title label, where its text lies
# and no title-bar button comes or goes.
STRIP_ROW = (4, 53, MAIN_SIZE[0] - 8, 22)
LABEL_TEXT = (3, 3, 360, 20)


class TitledPages:
    """Every page a title of its own, numbered in the order they are asked for."""

    def __init__(self):
        self.lock = threading.Lock()
        self.count = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path.startswith("/favicon"):
                    self.send_error(404)
                    return
                with server.lock:
                    server.count += 1
                    n = server.count
                body = ("<!doctype html><meta charset=utf-8><title>Page %d</title><p>Page %d" % (n, n)).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Program:
    """One browser on a home of its own, its main window found."""

    def __init__(self, display, binary, port, probe):
        self.display, self.probe = display, probe
        self.home = tempfile.mkdtemp(prefix="tavrel-title-bench-")
        config = os.path.join(self.home, "config", "tavrel")
        os.makedirs(config)
        with open(os.path.join(config, "settings"), "w") as f:
            # The home page is this server; no content-blocking list is fetched from outside.
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n"
                    "HKCU\\\\kst\\\\filterlists\\\\=\n" % port)
        env = display.env({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                           "XDG_DATA_HOME": os.path.join(self.home, "data"),
                           "XDG_CACHE_HOME": os.path.join(self.home, "cache"), "NO_AT_BRIDGE": "1"})
        self.log = open(os.path.join(self.home, "log"), "wb")
        self.proc = subprocess.Popen([binary], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.screen = ScreenReader(display)
        self.window = wait_until(self._find_window, 30, 0.1)
        if not self.window:
            raise RuntimeError("%s: no main window" % binary)
        if not self.settle():
            raise RuntimeError("%s: the first page's title never came" % binary)
        # No window manager gives it the keyboard; the pointer stays away from it.
        display.run(["xdotool", "windowfocus", "--sync", str(self.window.id)])

    def _find_window(self):
        out = self.display.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)])
        for line in out.split():
            if line.isdigit():
                w = Window(self.display, int(line))
                if w.info()["viewable"] and w.geometry()[2:] == MAIN_SIZE:
                    return w
        return None

    def settle(self, timeout=15):
        """Waits until the window names a served page, and a little more."""
        named = wait_until(lambda: re.fullmatch(r"Page \d+", self.screen.title(self.window)), timeout, 0.01)
        time.sleep(0.3)
        return bool(named)

    def press(self, keys):
        x, y, _, _ = self.window.geometry()
        rects = ["%d,%d,%d,%d" % (x + r[0], y + r[1], r[2], r[3]) for r in (STRIP_ROW, LABEL_TEXT)]
        out = subprocess.run([self.probe, str(self.window.id)] + keys + ["--"] + rects, env=self.display.env(),
                             stdout=subprocess.PIPE, timeout=30, check=True).stdout.decode("utf-8", "replace")
        m = re.match(r'name (-?[\d.]+) "(.*)" rect (-?[\d.]+) rect (-?[\d.]+)', out)
        if not m:
            raise RuntimeError("title_probe said %r" % out)
        return {"name": float(m.group(1)), "shown": m.group(2), "strip": float(m.group(3)),
                "label": float(m.group(4))}

    def round(self):
        results = {}
        for name, keys in KEYS:
            results[name] = self.press(keys)
            if not self.settle():
                raise RuntimeError("after %s the window's name did not settle on a page" % name)
        return results

    def stop(self):
        self.screen.close()
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


def summary(values):
    seen = [v for v in values if v >= 0]
    if not seen:
        return "never"
    missed = len(values) - len(seen)
    text = "%7.1f  (%.1f–%.1f)" % (statistics.median(seen), min(seen), max(seen))
    return text + ("  %d never" % missed if missed else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=20, help="rounds per program")
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "tavrel"))
    parser.add_argument("--probe", default=None, help="title_probe (default: beside the binary)")
    parser.add_argument("--against", default=None, help="another build, taking turns with --binary")
    parser.add_argument("--verbose", action="store_true", help="print every press")
    args = parser.parse_args()
    probe = args.probe or os.path.join(os.path.dirname(os.path.abspath(args.binary)), "title_probe")
    for path in [args.binary, probe] + ([args.against] if args.against else []):
        if not os.access(path, os.X_OK):
            sys.exit("not built: %s" % path)

    programs = [("this", args.binary)] + ([("against", args.against)] if args.against else [])
    server = TitledPages()
    displays, running = [], {}
    results = {label: {k: {"name": [], "strip": [], "label": []} for k, _ in KEYS} for label, _ in programs}
    try:
        # A screen each, so that neither window covers the other's pixels.
        for label, binary in programs:
            displays.append(Display())
            displays[-1].move(*POINTER_AWAY)
            running[label] = Program(displays[-1], binary, server.port, probe)
        for n in range(args.runs):
            for label, _ in (programs if n % 2 == 0 else list(reversed(programs))):
                got = running[label].round()
                for key, r in got.items():
                    for what in ("name", "strip", "label"):
                        results[label][key][what].append(r[what])
                    if args.verbose:
                        print("%-8s %-8s name %6.1f strip %6.1f label %6.1f  -> %r"
                              % (label, key, r["name"], r["strip"], r["label"], r["shown"]), flush=True)
        print("\nms from the key going down, median (fastest–slowest), %d rounds" % args.runs)
        for label, binary in programs:
            print("\n%s: %s" % (label, binary))
            print("%-9s %-24s %-24s %-24s" % ("key", "window name", "tab strip drawn", "title label drawn"))
            for key, _ in KEYS:
                r = results[label][key]
                print("%-9s %-24s %-24s %-24s" % (key, summary(r["name"]), summary(r["strip"]),
                                                  summary(r["label"])))
    finally:
        for p in running.values():
            p.stop()
        server.stop()
        for d in displays:
            d.stop()


if __name__ == "__main__":
    main()
