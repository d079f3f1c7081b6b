#!/usr/bin/env python3
"""Start-up, memory and idle CPU of the browser against a bare web view.

Starts the browser and the reference program (bench/startup/reference_browser.c,
one window with one WebKitWebView and nothing else) alternately on one Xvfb
with no window manager, against a page server on 127.0.0.1 whose page reports
its onload event back to the server. For each start it measures:

  start → onload   from the spawn to the server receiving /onload
  idle CPU         utime+stime of the whole process tree (the UI process and
                   its web, network and other children) from 10 s to 20 s
                   after the load, the pointer outside the window; and the
                   same from the threads' run time in nanoseconds (a lower
                   bound: threads that end meanwhile are not counted), since
                   utime and stime count whole 10 ms ticks per process
  memory, 1 tab    the sum of Pss over the process tree after that
  memory, 10 tabs  the browser opens 9 more tabs as a user does, with its
                   new-tab button (its home page is pointed at the server);
                   the reference is started with 10 views, one per notebook
                   page

The reference runs both with the engine's compositing (its default here) and
without (WEBKIT_DISABLE_COMPOSITING_MODE=1); the goals compare against the
faster of the two.

Both programs share a private D-Bus session bus, as on a desktop (where the
engine's sandbox also starts its D-Bus proxy for each web process); --no-bus
runs them without one.

Every start is measured in two kinds of home: a warm one (each program keeps
one home for all its starts, used once before the first measured start) and
a fresh one (an empty home per start: the first start a new user makes). The
programs take turns, start by start, with a quiet pause before each.

A stall that hits some starts and not others hides in a median, so each start
is printed as it ends, and the summary gives, per kind of home, the median,
the slowest start, and both as a ratio to the bare program's median. It
builds nothing: build the program first, e.g.

    cmake --preset release && cmake --build --preset release --target tavrel reference_browser
    python3 bench/startup/run.py --runs 20 --startup-only
"""

import argparse
import http.server
import os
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
from tavrel_gui import (MAIN_SIZE, Display, ScreenReader, Window, is_web_process, process_tree,  # noqa: E402
                        pss_kib, settled_tab_headers, wait_until)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# Where the pointer rests while nothing should happen: outside every window.
POINTER_AWAY = (1279, 1023)
# The browser's home page, which its new-tab button opens: the settings
# file written for each run points its host at the page server.
HOME_QUERY = "pj"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Start-up page</title></head>
<body>
<h1>Start-up page</h1>
<p>A short page that fits the window: text, a list and a small table.</p>
<ul><li>one</li><li>two</li><li>three</li></ul>
<table border="1"><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>
<script>
window.addEventListener("load", function () {
  fetch("/onload" + location.search, {cache: "no-store"});
});
</script>
</body></html>
"""


class BeaconServer:
    """Serves the page at every path and notes when each /onload arrives."""

    def __init__(self):
        self.lock = threading.Lock()
        self.beacons = []  # (monotonic time, query)
        self.pages = []    # (monotonic time, path) of every page served
        server = self
        body = PAGE.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                now = time.monotonic()
                path, _, query = self.path.partition("?")
                if path == "/onload":
                    with server.lock:
                        server.beacons.append((now, query))
                    self.send_response(204)
                    self.end_headers()
                    return
                if path == "/favicon.ico":
                    self.send_error(404)
                    return
                with server.lock:
                    server.pages.append((now, self.path))
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, query):
        return "http://127.0.0.1:%d/page?%s" % (self.port, query)

    def onloads(self, query, since=0.0):
        with self.lock:
            return [t for t, q in self.beacons if q == query and t >= since]

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# --- the process tree -------------------------------------------------------------

def cpu_seconds(pids):
    """utime + stime of the processes, in seconds."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / CLOCK_TICKS


def thread_run_times(pids):
    """Each thread's time on a CPU so far (schedstat, in nanoseconds), by
    thread: utime and stime come in whole clock ticks per process, 0.1 % of a
    core over ten seconds, too coarse for an idle program of several
    processes."""
    times = {}
    for pid in pids:
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tasks:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                    times[int(tid)] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
    return times


def run_time_between(before, after):
    """Seconds on a CPU between two samples; a thread that ended between
    them took its time with it, so this is a lower bound."""
    return sum(ns - before.get(tid, 0) for tid, ns in after.items()) / 1e9


def pss_mib(pids):
    return sum(pss_kib(pid) for pid in pids) / 1024.0


def web_processes(pids):
    return sum(1 for pid in pids if is_web_process(pid))


# --- one start ----------------------------------------------------------------------

class Run:
    """One program started on a home of its own (a fresh one unless given):
    measures as it goes."""

    counter = 0

    def __init__(self, display, server, argv, env, prepare=None, home=None):
        Run.counter += 1
        self.display, self.server = display, server
        self.keep_home = home is not None
        self.home = home or tempfile.mkdtemp(prefix="tavrel-bench-")
        self.query = "run=%d-%d" % (os.getpid(), Run.counter)
        xdg = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
               "XDG_DATA_HOME": os.path.join(self.home, "data"),
               "XDG_CACHE_HOME": os.path.join(self.home, "cache"), "NO_AT_BRIDGE": "1"}
        if prepare:
            prepare(self.home, xdg)
        full_env = display.env(xdg)
        full_env.update(env)
        self.log = open(os.path.join(self.home, "log"), "wb")
        display.move(*POINTER_AWAY)
        self.argv = [argv[0], server.url(self.query)] + argv[1:]
        self.started = time.monotonic()
        self.proc = subprocess.Popen(self.argv, env=full_env, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def wait_onloads(self, count, query=None, timeout=60):
        """The time of the count-th onload of the page (this run's own, or the
        one named by query) since this program started."""
        query = query or self.query
        seen = lambda: self.server.onloads(query, self.started)
        if not wait_until(lambda: len(seen()) >= count, timeout, 0.005):
            raise RuntimeError("%s: %d of %d onloads within %d s" % (
                os.path.basename(self.argv[0]), len(seen()), count, timeout))
        return seen()[count - 1]

    def startup(self):
        """Seconds from the spawn to the first onload, and the time of that onload."""
        loaded = self.wait_onloads(1)
        return loaded - self.started, loaded

    def idle_cpu(self, loaded, start=10.0, end=20.0):
        """Per cent of one core used by the tree from start to end seconds
        after the load: from utime+stime, and from the threads' run time."""
        self.sleep_until(loaded + start)
        tree = process_tree(self.proc.pid)
        ticks, threads = cpu_seconds(tree), thread_run_times(tree)
        t0 = time.monotonic()
        self.sleep_until(loaded + end)
        tree = process_tree(self.proc.pid)
        ticks, ran = cpu_seconds(tree) - ticks, run_time_between(threads, thread_run_times(tree))
        elapsed = time.monotonic() - t0
        return 100.0 * ticks / elapsed, 100.0 * ran / elapsed

    def memory(self):
        tree = process_tree(self.proc.pid)
        return pss_mib(tree), web_processes(tree)

    @staticmethod
    def sleep_until(when):
        delay = when - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        # Signals go to the program's own process group (it leads a session of
        # its own, and the engine's children stay in it): a pid noted earlier
        # may belong to another process by the time a signal would reach it,
        # while the kernel keeps a group's id from reuse as long as the group
        # has a member.
        tree = process_tree(self.proc.pid) if self.alive() else []
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
            if not any(os.path.exists("/proc/%d" % p) for p in tree if p != self.proc.pid):
                break
        # The engine's children must be gone before the next start measures.
        wait_until(lambda: not any(os.path.exists("/proc/%d" % p) for p in tree), 10)
        self.log.close()
        if not self.keep_home:
            shutil.rmtree(self.home, ignore_errors=True)


def main_window_of(display, pid, timeout=20):
    def find():
        out = display.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)])
        for line in out.split():
            if line.isdigit():
                w = Window(display, int(line))
                if w.info()["viewable"] and w.geometry()[2:] == MAIN_SIZE:
                    return w
        return None
    return wait_until(find, timeout, 0.1)


# --- the three kinds of run -----------------------------------------------------------

def settings_file(port):
    def prepare(home, xdg):
        path = os.path.join(xdg["XDG_CONFIG_HOME"], "tavrel")
        os.makedirs(path, exist_ok=True)
        # The new-tab button's home page: this server rather than the internet.
        with open(os.path.join(path, "settings"), "w") as f:
            # No content-blocking list is fetched from outside meanwhile.
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\nHKCU\\\\kst\\\\filterlists\\\\=\n" % port)
    return prepare


def run_browser(args, display, server, tabs, binary, home=None):
    r = Run(display, server, [binary], {}, settings_file(server.port), home)
    try:
        startup, loaded = r.startup()
        result = {"startup": startup * 1000}
        if args.startup_only:
            return result
        result["idle"], result["idle_run"] = r.idle_cpu(loaded, args.idle_from, args.idle_to)
        result["mem1"], result["web1"] = r.memory()
        if tabs > 1:
            window = main_window_of(display, r.proc.pid)
            if not window:
                raise RuntimeError("the browser's main window did not appear")
            x0, y0, _, _ = window.geometry()
            screen = ScreenReader(display)
            try:
                for extra in range(1, tabs):
                    headers = settled_tab_headers(screen, window, lambda h, n=extra: len(h) == n, 20)
                    if not headers:
                        raise RuntimeError("the tab strip did not settle on %d headers" % extra)
                    x, y = headers.new_tab_point()
                    display.click(x0 + x, y0 + y)
                    r.wait_onloads(extra, HOME_QUERY)
            finally:
                screen.close()
            display.move(*POINTER_AWAY)
            time.sleep(args.settle)
            result["mem10"], result["web10"] = r.memory()
        if not r.alive():
            raise RuntimeError("the browser ended during the run")
        return result
    finally:
        r.stop()


def run_reference(args, display, server, compositing, tabs, home=None, sandbox=False):
    env = {} if compositing else {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
    if sandbox:
        env["REFERENCE_SANDBOX"] = "1"
    result = {}
    r = Run(display, server, [args.reference], env, home=home)
    try:
        startup, loaded = r.startup()
        result["startup"] = startup * 1000
        if args.startup_only:
            return result
        result["idle"], result["idle_run"] = r.idle_cpu(loaded, args.idle_from, args.idle_to)
        result["mem1"], result["web1"] = r.memory()
    finally:
        r.stop()
    if tabs > 1:
        r = Run(display, server, [args.reference, str(tabs)], env)
        try:
            r.wait_onloads(tabs)
            time.sleep(args.settle)
            result["mem10"], result["web10"] = r.memory()
        finally:
            r.stop()
    return result


# --- the session bus ---------------------------------------------------------------------

def start_session_bus():
    """A private session bus for every program this process starts, as a
    desktop session has; the caller's own bus, if any, is left alone."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    address = bus.stdout.readline().decode().strip()
    if not address:
        bus.kill()
        sys.exit("dbus-daemon gave no address")
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    return bus


def stop_session_bus(bus):
    if bus:
        bus.terminate()
        bus.wait()
        os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)


# --- report ----------------------------------------------------------------------------------

def summary(values):
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def cell(s, fmt):
    if s is None:
        return "—"
    return ("%s [%s–%s]" % (fmt, fmt, fmt)) % s


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="build directory holding tavrel and reference_browser")
    parser.add_argument("--browser", help="the browser binary (default: BUILD/tavrel)")
    parser.add_argument("--reference", help="the reference binary (default: BUILD/reference_browser)")
    parser.add_argument("--tabs", type=int, default=10, help="tabs for the second memory figure (1: skip)")
    parser.add_argument("--idle-from", type=float, default=10.0)
    parser.add_argument("--idle-to", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds after the last onload before the many-tab memory")
    parser.add_argument("--pause", type=float, default=3.0,
                        help="seconds of quiet between runs: the kernel is still taking back a stopped "
                             "run's memory, which would slow the next start")
    parser.add_argument("--startup-only", action="store_true", help="measure start → onload alone")
    parser.add_argument("--no-bus", action="store_true",
                        help="run without a D-Bus session bus; by default both programs get a private one, as "
                             "a desktop gives them (the engine's sandbox then also starts its D-Bus proxy)")
    parser.add_argument("--homes", choices=("both", "warm", "fresh"), default="both",
                        help="measure starts in a warm home, in a fresh one, or both (the default)")
    parser.add_argument("--references", choices=("both", "compositing", "no-compositing"), default="both",
                        help="which of the reference's two modes to run")
    parser.add_argument("--sandboxed-reference", action="store_true",
                        help="also run the reference with the engine's sandbox on, as the browser runs its "
                             "pages where the system allows it, and compositing as the engine chooses")
    parser.add_argument("--compare", metavar="BINARY",
                        help="another build of the browser, run in the same rotation (before/after a change)")
    args = parser.parse_args()
    args.browser = os.path.abspath(args.browser or os.path.join(args.build, "tavrel"))
    args.reference = os.path.abspath(args.reference or os.path.join(args.build, "reference_browser"))
    for path in (args.browser, args.reference):
        if not os.access(path, os.X_OK):
            sys.exit("not built: %s (build the tavrel and reference_browser targets first)" % path)

    configs = [("tavrel", lambda d, s, h: run_browser(args, d, s, args.tabs, args.browser, h))]
    if args.references in ("both", "compositing"):
        configs.append(("reference, compositing", lambda d, s, h: run_reference(args, d, s, True, args.tabs, h)))
    if args.references in ("both", "no-compositing"):
        configs.append(("reference, no compositing",
                        lambda d, s, h: run_reference(args, d, s, False, args.tabs, h)))
    if args.sandboxed_reference:
        configs.append(("reference, sandbox",
                        lambda d, s, h: run_reference(args, d, s, True, args.tabs, h, sandbox=True)))
    if args.compare:
        configs.append(("tavrel (compared build)",
                        lambda d, s, h: run_browser(args, d, s, args.tabs, os.path.abspath(args.compare), h)))
    kinds = ["warm", "fresh"] if args.homes == "both" else [args.homes]
    results = {(name, kind): [] for name, _ in configs for kind in kinds}
    warm_homes = {}
    bus = None if args.no_bus else start_session_bus()
    display = Display()
    server = BeaconServer()
    try:
        if "warm" in kinds:
            # Each program's warm home has seen one start (its data, cache
            # and settings exist) before the first start that counts.
            for name, run in configs:
                warm_homes[name] = tempfile.mkdtemp(prefix="tavrel-bench-warm-")
                time.sleep(args.pause)
                measure_all, args.startup_only = args.startup_only, True
                try:
                    run(display, server, warm_homes[name])
                finally:
                    args.startup_only = measure_all
        for i in range(args.runs):
            for kind in kinds:
                for name, run in configs:
                    time.sleep(args.pause)
                    r = run(display, server, warm_homes.get(name) if kind == "warm" else None)
                    results[(name, kind)].append(r)
                    line = "run %d %-5s %-26s start→onload %6.0f ms" % (i + 1, kind, name, r["startup"])
                    if "idle" in r:
                        line += "  idle %4.2f %% (run time %5.3f %%)  1 tab %6.1f MiB (%d web)" % (
                            r["idle"], r["idle_run"], r["mem1"], r["web1"])
                    if "mem10" in r:
                        line += "  %d tabs %6.1f MiB (%d web)" % (args.tabs, r["mem10"], r["web10"])
                    print(line, flush=True)
    finally:
        server.stop()
        display.stop()
        for home in warm_homes.values():
            shutil.rmtree(home, ignore_errors=True)
        stop_session_bus(bus)

    metrics = [("start → onload (ms)", "startup", "%.0f"),
               ("idle CPU %d–%d s (%% core)" % (args.idle_from, args.idle_to), "idle", "%.2f"),
               ("idle CPU, threads' run time", "idle_run", "%.3f"),
               ("memory, 1 tab (MiB Pss)", "mem1", "%.1f"),
               ("memory, %d tabs (MiB Pss)" % args.tabs, "mem10", "%.1f")]
    names = [n for n, _ in configs]
    refs = [n for n in names if n.startswith("reference")]
    for kind in kinds:
        report(args, kind, names, refs, metrics, {n: results[(n, kind)] for n in names})


def report(args, kind, names, refs, metrics, results):
    table = {name: {key: summary([r[key] for r in rs if key in r]) for _, key, _ in metrics}
             for name, rs in results.items()}
    # The yardstick is the bare program as it comes, without the sandbox.
    fastest = min((n for n in refs if "sandbox" not in n), key=lambda n: table[n]["startup"][0])

    print()
    print("%s home: %d starts each, median [min–max]; one Xvfb, no window manager, %s; fastest reference: %s"
          % (kind, args.runs, "no session bus" if args.no_bus else "a session bus", fastest))
    print("%-30s" % "" + "".join("%-30s" % n for n in names) + "tavrel / fastest ref")
    for label, key, fmt in metrics:
        if not table["tavrel"][key]:
            continue
        row = "%-30s" % label + "".join("%-30s" % cell(table[n][key], fmt) for n in names)
        ours, ref = table["tavrel"][key], table[fastest][key]
        if ours and ref and ref[0] > 0:
            row += "%.2f" % (ours[0] / ref[0])
        print(row)

    # Start by start: a stall that some starts pay shows in the slowest one.
    bare = table[fastest]["startup"][0]
    print()
    print("%-30s%10s%10s%14s%14s" % ("start → onload, " + kind, "median", "slowest", "median/bare", "slowest/bare"))
    for name in names:
        median, _, slowest = table[name]["startup"]
        print("%-30s%10.0f%10.0f%14.2f%14.2f" % (name, median, slowest, median / bare, slowest / bare))
        print("%-30s%s" % ("", " ".join("%.0f" % r["startup"] for r in results[name])))

    print()
    ours, ref = table["tavrel"], table[fastest]

    def goal(text, met):
        print("%-84s %s" % (text, "met" if met else "MISSED"))

    goal("%s home: median start → onload within 1.00 × the bare program's median (%.0f vs %.0f ms)"
         % (kind, ours["startup"][0], bare), ours["startup"][0] <= bare)
    goal("%s home: slowest start within 1.15 × the bare program's median (%.0f vs %.0f ms)"
         % (kind, ours["startup"][2], bare), ours["startup"][2] <= 1.15 * bare)
    if "reference, sandbox" in table:
        boxed = table["reference, sandbox"]["startup"]
        goal("%s home: median within 1.00 × the bare program with the sandbox on (%.0f vs %.0f ms)"
             % (kind, ours["startup"][0], boxed[0]), ours["startup"][0] <= boxed[0])
        goal("%s home: slowest within 1.10 × the sandboxed program's median (%.0f ms, %.2f ×)"
             % (kind, ours["startup"][2], ours["startup"][2] / boxed[0]), ours["startup"][2] <= 1.10 * boxed[0])
    if args.startup_only:
        return
    goal("memory with one tab within the reference + 10 MiB (%.1f vs %.1f MiB)"
         % (ours["mem1"][0], ref["mem1"][0]), ours["mem1"][0] <= ref["mem1"][0] + 10)
    goal("idle CPU below 0.3 %% of a core (%.2f %% utime+stime, %.3f %% run time)"
         % (ours["idle"][0], ours["idle_run"][0]), ours["idle_run"][0] < 0.3)
    if ours["mem10"] and ref["mem10"]:
        goal("%d tabs no heavier than %d reference views (%.1f vs %.1f MiB)"
             % (args.tabs, args.tabs, ours["mem10"][0], ref["mem10"][0]),
             ours["mem10"][0] <= ref["mem10"][0])

if __name__ == "__main__":
    main()
