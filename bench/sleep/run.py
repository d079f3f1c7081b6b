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
"""

import argparse
import importlib.util
import os
import re
import statistics
import sys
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
    try:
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
