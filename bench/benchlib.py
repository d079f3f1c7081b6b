"""What the real-program benchmarks share: a page server on 127.0.0.1, one
program's start on a home of its own (and how to stop it and its engine's
children), the process tree's CPU time and memory, a private session bus
and its accessibility bus, and the medians and spreads of the report.

bench/startup/run.py and bench/pages/run.py import it; the sleep benchmark
reaches it through the start-up one."""

import http.server
import json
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
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
from tavrel_gui import MAIN_SIZE, Window, is_web_process, process_tree, pss_kib, wait_until  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# Where the pointer rests while nothing should happen: outside every window.
POINTER_AWAY = (1279, 1023)
# Whether the programs join the session's accessibility bus (set by
# start_accessibility_bus); otherwise the toolkit's bridge to it stays off.
ACCESSIBILITY = False


# --- the page server ----------------------------------------------------------------

class PageServer:
    """Serves one page (body, bytes) at every path; notes when each /onload
    arrives, and keeps what a page posts to /frames (its animation frames'
    timestamps, as JSON) by the page's query."""

    def __init__(self, body):
        self.lock = threading.Lock()
        self.beacons = []  # (monotonic time, query)
        self.pages = []    # (monotonic time, path) of every page served
        self.frames = {}   # query → the page's animation-frame timestamps (ms)
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                path, _, query = self.path.partition("?")
                length = int(self.headers.get("Content-Length") or 0)
                data = self.rfile.read(length)
                if path == "/frames":
                    with server.lock:
                        server.frames[query] = json.loads(data)
                self.send_response(204)
                self.end_headers()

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

    def scroll(self, query):
        with self.lock:
            return self.frames.get(query)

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
               "XDG_CACHE_HOME": os.path.join(self.home, "cache")}
        if not ACCESSIBILITY:
            xdg["NO_AT_BRIDGE"] = "1"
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


# --- the browser's settings ------------------------------------------------------------

def settings_file(port):
    def prepare(home, xdg):
        path = os.path.join(xdg["XDG_CONFIG_HOME"], "tavrel")
        os.makedirs(path, exist_ok=True)
        # The new-tab button's home page: this server rather than the internet.
        with open(os.path.join(path, "settings"), "w") as f:
            # No content-blocking list is fetched from outside meanwhile.
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\nHKCU\\\\kst\\\\filterlists\\\\=\n" % port)
    return prepare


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


def start_accessibility_bus():
    """Starts the session's accessibility bus, as a desktop session has it
    running before any program starts (the first program's toolkit would
    otherwise pay for launching it), and lets the programs join it. False
    where the desktop's launcher is missing: runs then go on without."""
    global ACCESSIBILITY
    try:
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=10, check=True)
        ACCESSIBILITY = True
    except (OSError, subprocess.SubprocessError):
        ACCESSIBILITY = False
    return ACCESSIBILITY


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
