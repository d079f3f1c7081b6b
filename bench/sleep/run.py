#!/usr/bin/env python3
"""Many tabs: memory and web processes with background tabs asleep, and how
long a sleeping tab takes to wake, against the bare reference program.

For each N (default 10, 50 and 100) the browser is started on a fresh home on
one Xvfb with no window manager, its settings file setting a short idle time
(--idle-minutes, 0.25 = 15 s) after which a background tab sleeps, and opens
N distinct pages of a server on 127.0.0.1 (the start-up benchmark's page,
which reports its onload; each tab its own address), typed into the address
box and opened in a new tab with Ctrl+Enter as a user does. Then:

  memory          the sum of Pss over the process tree and the number of web
                  processes once every background tab has slept (the idle
                  time and --settle seconds after the last onload)
  idle CPU        the tree's run time over the 10 s that follow
  wake → onload   a click on a sleeping tab's header to that page's onload,
                  against a fresh load of the same address in a new tab
                  (Ctrl+Enter to onload), alternately, --wakes times each

The reference (bench/startup/reference_browser.c: one window, a notebook of
N web views in the engine's default context, all loading the page) gives the
memory and web processes of N views that never sleep. Build both first:

    cmake --preset release && cmake --build --preset release --target tavrel reference_browser
    python3 bench/sleep/run.py --tabs 10 100

It prints one line per run and a table of the figures with the goals.

Counts of more than --typed-limit tabs (default 100; 1000, say) are not typed:
the benchmark writes a session file of that many tabs (each its own address,
title and the engine's history of one page, taken from a one-tab start) and
starts the browser without an address, so that it restores them, the first
on show and the others asleep. Such a run alternates, --rounds times, with
the same restore of a one-tab session, and measures:

  start → onload  the spawn to the onload of the tab on show
  memory          Pss over the process tree, --settle seconds after it
  idle CPU        the tree's run time from 10 s to 10 + --idle-seconds after
                  the onload, the pointer away
  Ctrl+9 → onload the last tab woken with Ctrl+9 (thousand-tab runs only)
  saved tabs      the tab lines of the session file once the browser has
                  ended in order (SIGTERM), which must be all of them

    python3 bench/sleep/run.py --tabs 1000 --rounds 5
"""

import argparse
import importlib.util
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
from tavrel_gui import Display, ScreenReader, settled_tab_headers, wait_until  # noqa: E402

_spec = importlib.util.spec_from_file_location("startup_bench", os.path.join(ROOT, "bench", "startup", "run.py"))
startup = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(startup)

ADDRESS_BOX = (400, 38)


def browser_settings(port, idle_minutes):
    def prepare(home, xdg):
        path = os.path.join(xdg["XDG_CONFIG_HOME"], "tavrel")
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\n")
            f.write("HKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % port)
            f.write("HKCU\\\\kst\\\\sleepminutes\\\\=%s\n" % idle_minutes)
            # No content-blocking list is fetched from outside meanwhile.
            f.write("HKCU\\\\kst\\\\filterlists\\\\=\n")
    return prepare


def dimmed_positions(log_path):
    """The header positions whose last trace line says dimmed."""
    with open(log_path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    state = {}
    for pos, on in re.findall(r"^tavrel: \S+ tab (\d+) dimmed (\d)$", text, re.M):
        state[int(pos)] = on == "1"
    return {p for p, on in state.items() if on}


class BrowserRun:
    def __init__(self, args, display, server, tabs):
        self.args, self.display, self.server, self.tabs = args, display, server, tabs
        self.run = startup.Run(display, server, [args.browser], {"TAVREL_TRACE": "1"},
                               browser_settings(server.port, args.idle_minutes))
        self.queries = [self.run.query]
        self.screen = None

    def type_address(self, query):
        x0, y0, _, _ = self.window.geometry()
        self.display.click(x0 + ADDRESS_BOX[0], y0 + ADDRESS_BOX[1])
        self.display.key("ctrl+a")
        self.display.type_text(self.server.url(query))

    def open_tab(self, query):
        """Opens the address in a new tab; the time of Ctrl+Enter and of its onload."""
        self.type_address(query)
        pressed = time.monotonic()
        self.display.key("ctrl+Return")
        loaded = self.run.wait_onloads(len(self.server.onloads(query, self.run.started)) + 1, query)
        return pressed, loaded

    def measure(self):
        r = self.run
        _, last = r.startup()
        self.window = startup.main_window_of(self.display, r.proc.pid)
        if not self.window:
            raise RuntimeError("the browser's main window did not appear")
        self.screen = ScreenReader(self.display)
        for n in range(2, self.tabs + 1):
            query = "%s-t%d" % (r.query, n)
            self.queries.append(query)
            _, last = self.open_tab(query)
        self.display.move(*startup.POINTER_AWAY)
        # Every background tab has slept by then: one look of the timer
        # (a quarter of the idle time) after the idle time itself.
        idle = float(self.args.idle_minutes) * 60
        want = set(range(self.tabs - 1))
        slept = wait_until(lambda: dimmed_positions(r.log.name) >= want, idle * 1.5 + self.args.settle + 60, 0.5)
        if not slept:
            raise RuntimeError("%d of %d background tabs slept" % (len(dimmed_positions(r.log.name)), len(want)))
        time.sleep(self.args.settle)
        result = {}
        result["mem"], result["web"] = r.memory()
        now = time.monotonic()
        result["idle"], result["idle_run"] = r.idle_cpu(now, 0.0, 10.0)
        result["wake"], result["fresh"] = [], []
        self.last_selected = self.tabs - 1
        woken = []
        for _ in range(self.args.wakes if self.tabs > 1 else 0):
            wake = self.wake_one()
            if wake is None:
                break
            result["wake"].append(wake)
            woken.append(self.queries[self.last_selected])
        # The same pages loaded afresh, each in a new tab of its own.
        for query in woken:
            pressed, loaded = self.open_tab(query)
            result["fresh"].append((loaded - pressed) * 1000)
        if not r.alive():
            raise RuntimeError("the browser ended during the run")
        return result

    def wake_one(self):
        """Clicks the nearest sleeping header left of the selected one; ms to
        its onload, or None when none shows."""
        h = settled_tab_headers(self.screen, self.window, lambda h: h.selected is not None and h.selected > 0, 20)
        if not h:
            return None
        dimmed = dimmed_positions(self.run.log.name)
        selected_tab = self.last_selected
        target_tab = selected_tab - 1
        while target_tab >= 0 and target_tab not in dimmed:
            target_tab -= 1
        offset = selected_tab - target_tab
        if target_tab < 0 or h.selected - offset < 0:
            return None
        query = self.queries[target_tab]
        before = len(self.server.onloads(query, self.run.started))
        x0, y0, _, _ = self.window.geometry()
        x, y = h.header_point(h.selected - offset)
        clicked = time.monotonic()
        self.display.click(x0 + x, y0 + y)
        loaded = self.run.wait_onloads(before + 1, query)
        self.last_selected = target_tab
        self.display.move(*startup.POINTER_AWAY)
        return (loaded - clicked) * 1000

    def stop(self):
        if self.screen:
            self.screen.close()
        self.run.stop()


def run_browser(args, display, server, tabs):
    b = BrowserRun(args, display, server, tabs)
    try:
        return b.measure()
    finally:
        b.stop()


# --- restored sessions -----------------------------------------------------------------

def escape_field(text):
    """A session file's text field: "=" and the bytes, percent-escaped."""
    out = ["="]
    for c in text.encode("utf-8"):
        out.append("%%%02X" % c if c <= 0x20 or c >= 0x7f or c == 0x25 else chr(c))
    return "".join(out)


def captured_history(args, display, server):
    """The engine's history of one page as the browser saves it (hex), from a
    one-tab start ended in order: what each restored tab carries."""
    r = startup.Run(display, server, [args.browser], {}, browser_settings(server.port, args.idle_minutes))
    try:
        r.startup()
        time.sleep(1)
        os.killpg(r.proc.pid, signal.SIGTERM)
        r.proc.wait(15)
        folder = os.path.join(r.home, "data", "tavrel", "sessions")
        for name in os.listdir(folder):
            if name.replace("-", "").isdigit():
                with open(os.path.join(folder, name)) as f:
                    for line in f:
                        if line.startswith("tab "):
                            return line.split(" ")[5].strip()
        return "="
    finally:
        r.stop()


class RestoredRun(startup.Run):
    """The browser started without an address on a home whose session holds
    `tabs` tabs, the first on show."""

    def __init__(self, args, display, server, tabs, history):
        self.tabs = tabs
        self.display, self.server, self.keep_home = display, server, False
        startup.Run.counter += 1
        self.home = tempfile.mkdtemp(prefix="tavrel-bench-")
        self.query = "run=%d-%d" % (os.getpid(), startup.Run.counter)
        xdg = {"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
               "XDG_DATA_HOME": os.path.join(self.home, "data"),
               "XDG_CACHE_HOME": os.path.join(self.home, "cache"), "NO_AT_BRIDGE": "1"}
        browser_settings(server.port, args.idle_minutes)(self.home, xdg)
        self.sessions = os.path.join(xdg["XDG_DATA_HOME"], "tavrel", "sessions")
        os.makedirs(self.sessions)
        lines = ["tavrel-session 1", "clean 1", "current 1"]
        for i in range(1, tabs + 1):
            lines.append("tab 0 0 %s %s %s" % (escape_field(server.url(self.tab_query(i))),
                                               escape_field("第 %d 页 — a page kept for later" % i), history))
        lines.append("end %d 0" % tabs)
        with open(os.path.join(self.sessions, "1"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.log = open(os.path.join(self.home, "log"), "wb")
        display.move(*startup.POINTER_AWAY)
        self.argv = [args.browser]
        self.started = time.monotonic()
        self.proc = subprocess.Popen(self.argv, env=display.env(xdg), stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def tab_query(self, i):
        return self.query if i == 1 else "%s-t%d" % (self.query, i)

    def saved_tabs(self):
        """Ends the browser in order; the tab lines of the session it wrote."""
        os.killpg(self.proc.pid, signal.SIGTERM)
        self.proc.wait(30)
        with open(os.path.join(self.sessions, "1")) as f:
            text = f.read()
        return sum(1 for line in text.split("\n") if line.startswith("tab ")) if text.endswith("\n") else 0


def run_restored(args, display, server, tabs, history):
    r = RestoredRun(args, display, server, tabs, history)
    try:
        result = {}
        start, loaded = r.startup()
        result["startup"] = start * 1000
        time.sleep(args.settle)
        result["mem"], result["web"] = r.memory()
        result["idle"], result["idle_run"] = r.idle_cpu(loaded, 10.0, 10.0 + args.idle_seconds)
        if tabs > 1:
            window = startup.main_window_of(display, r.proc.pid)
            if not window:
                raise RuntimeError("the browser's main window did not appear")
            x0, y0, _, _ = window.geometry()
            display.click(x0 + 600, y0 + 400)  # the page: the keys go to the window
            pressed = time.monotonic()
            display.key("ctrl+9")
            result["last"] = (r.wait_onloads(1, r.tab_query(tabs)) - pressed) * 1000
            display.move(*startup.POINTER_AWAY)
        if not r.alive():
            raise RuntimeError("the browser ended during the run")
        result["saved"] = r.saved_tabs()
        return result
    finally:
        r.stop()


def spread(values, fmt="%.0f"):
    if not values:
        return "—"
    return (fmt + " [" + fmt + "–" + fmt + "]") % (statistics.median(values), min(values), max(values))


def restored_rounds(args, display, server, tabs):
    history = captured_history(args, display, server)
    print("history of each restored tab: %d bytes" % ((len(history) - 1) // 2), flush=True)
    runs = {1: [], tabs: []}
    for k in range(args.rounds):
        for n in ((1, tabs) if k % 2 == 0 else (tabs, 1)):
            time.sleep(3)
            res = run_restored(args, display, server, n, history)
            runs[n].append(res)
            print("round %d, %d tab%s restored: onload %.0f ms, %.1f MiB, %d web, idle %.3f %%%s, saved %d" % (
                k + 1, n, "s" if n > 1 else "", res["startup"], res["mem"], res["web"], res["idle_run"],
                ", Ctrl+9 → onload %.0f ms" % res["last"] if "last" in res else "", res["saved"]), flush=True)
    one, many = runs[1], runs[tabs]

    def col(rs, key, fmt="%.0f"):
        return spread([r[key] for r in rs if key in r], fmt)
    print()
    print("restored session (medians [min–max] of %d rounds)" % args.rounds)
    print("%-26s %-26s %-26s" % ("", "1 tab", "%d tabs" % tabs))
    for label, key, fmt in (("start → onload ms", "startup", "%.0f"), ("PSS MiB", "mem", "%.1f"),
                            ("idle % of a core", "idle_run", "%.3f"), ("Ctrl+9 → onload ms", "last", "%.0f"),
                            ("tabs saved at the end", "saved", "%.0f")):
        print("%-26s %-26s %-26s" % (label, col(one, key, fmt), col(many, key, fmt)))
    print()
    s1, sn = med([r["startup"] for r in one]), med([r["startup"] for r in many])
    m1, mn = med([r["mem"] for r in one]), med([r["mem"] for r in many])
    idle = med([r["idle_run"] for r in many])
    print("%d tabs: start → onload within 1.10 × one tab (%.0f vs %.0f ms, %.2f ×): %s" % (
        tabs, sn, s1, sn / s1, "met" if sn <= 1.10 * s1 else "MISSED"))
    print("%d tabs: PSS within 2 × one tab (%.1f vs %.1f MiB): %s" % (tabs, mn, 2 * m1, "met" if mn <= 2 * m1 else "MISSED"))
    print("%d tabs: idle CPU at most 0.1 %% of a core (%.3f %%): %s" % (tabs, idle, "met" if idle <= 0.1 else "MISSED"))
    print("%d tabs: Ctrl+9 reached the last tab in every round, the session saved whole: %s" % (
        tabs, "met" if all("last" in r and r["saved"] == tabs for r in many) else "MISSED"))


def run_reference(args, display, server, tabs):
    r = startup.Run(display, server, [args.reference, str(tabs)], {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
    try:
        result = {"loaded": tabs}
        try:
            r.wait_onloads(tabs, timeout=60 + 5 * tabs)
        except RuntimeError:
            # A loaded machine may not bring a hundred web processes up in
            # time: what they hold so far is still a lower bound.
            result["loaded"] = len(server.onloads(r.query, r.started))
        time.sleep(args.settle)
        result["mem"], result["web"] = r.memory()
        now = time.monotonic()
        result["idle"], result["idle_run"] = r.idle_cpu(now, 0.0, 10.0)
        return result
    finally:
        r.stop()


def med(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tabs", type=int, nargs="+", default=[10, 50, 100])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="build directory holding tavrel and reference_browser")
    parser.add_argument("--browser", help="the browser binary (default: BUILD/tavrel)")
    parser.add_argument("--reference", help="the reference binary (default: BUILD/reference_browser)")
    parser.add_argument("--idle-minutes", default="0.25", help="the browser's idle time for the run")
    parser.add_argument("--settle", type=float, default=5.0,
                        help="seconds after the last tab slept before the memory is read")
    parser.add_argument("--wakes", type=int, default=3, help="wake and fresh-load pairs per run")
    parser.add_argument("--no-reference", action="store_true")
    parser.add_argument("--typed-limit", type=int, default=100,
                        help="more tabs than this are restored from a session file rather than typed")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of restored runs (one tab, then many)")
    parser.add_argument("--idle-seconds", type=float, default=20.0, help="the idle window of restored runs")
    parser.add_argument("--reference-only", action="store_true", help="measure the reference program alone")
    args = parser.parse_args()
    args.browser = os.path.abspath(args.browser or os.path.join(args.build, "tavrel"))
    args.reference = os.path.abspath(args.reference or os.path.join(args.build, "reference_browser"))
    for path in (args.browser, args.reference):
        if not os.access(path, os.X_OK):
            sys.exit("not built: %s (build the tavrel and reference_browser targets first)" % path)

    display = Display()
    server = startup.BeaconServer()
    rows = []
    restored = [n for n in args.tabs if n > args.typed_limit]
    args.tabs = [n for n in args.tabs if n <= args.typed_limit]
    try:
        for n in restored:
            restored_rounds(args, display, server, n)
        if not args.tabs:
            return
        one = run_browser(args, display, server, 1) if 1 not in args.tabs and not args.reference_only else None
        if one:
            print("tavrel, 1 tab: %.1f MiB, %d web" % (one["mem"], one["web"]), flush=True)
        for n in args.tabs:
            time.sleep(3)
            if args.reference_only:
                ref = run_reference(args, display, server, n)
                print("reference, %d views (%d loaded): %.1f MiB, %d web, idle %.3f %% run time" % (
                    n, ref["loaded"], ref["mem"], ref["web"], ref["idle_run"]), flush=True)
                continue
            ours = run_browser(args, display, server, n)
            print("tavrel, %d tabs: %.1f MiB, %d web, idle %.3f %% run time, wake %s ms, fresh %s ms" % (
                n, ours["mem"], ours["web"], ours["idle_run"], ["%.0f" % w for w in ours["wake"]],
                ["%.0f" % f for f in ours["fresh"]]), flush=True)
            ref = None
            if not args.no_reference:
                time.sleep(3)
                ref = run_reference(args, display, server, n)
                print("reference, %d views (%d loaded): %.1f MiB, %d web, idle %.3f %% run time" % (
                    n, ref["loaded"], ref["mem"], ref["web"], ref["idle_run"]), flush=True)
            rows.append((n, ours, ref))
    finally:
        server.stop()
        display.stop()

    print()
    print("%-6s %-22s %-22s %-14s %-18s %-18s" % ("tabs", "tavrel MiB (web)", "reference MiB (web)",
                                                   "idle % core", "wake → onload ms", "fresh load ms"))
    for n, ours, ref in rows:
        print("%-6d %-22s %-22s %-14s %-18s %-18s" % (
            n, "%.1f (%d)" % (ours["mem"], ours["web"]),
            "%.1f (%d)" % (ref["mem"], ref["web"]) if ref else "—",
            "%.3f" % ours["idle_run"], "%.0f" % med(ours["wake"]), "%.0f" % med(ours["fresh"])))
    print()
    base = one["mem"] if one else next((o["mem"] for n, o, _ in rows if n == 1), None)
    for n, ours, ref in rows:
        if base:
            print("%d tabs within 2 × one tab (%.1f vs %.1f MiB): %s" % (
                n, ours["mem"], 2 * base, "met" if ours["mem"] <= 2 * base else "MISSED"))
        if ours["wake"] and ours["fresh"]:
            w, f = med(ours["wake"]), med(ours["fresh"])
            print("%d tabs: waking within 1.2 × a fresh load (%.0f vs %.0f ms): %s" % (
                n, w, f, "met" if w <= 1.2 * f else "MISSED"))
        print("%d tabs: idle CPU below 0.3 %% of a core (%.3f %%): %s" % (
            n, ours["idle_run"], "met" if ours["idle_run"] < 0.3 else "MISSED"))


if __name__ == "__main__":
    main()
