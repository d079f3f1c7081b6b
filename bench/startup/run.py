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

The reference runs as the browser runs its pages, with the engine's sandbox
and compositing as the engine chooses: the goals' yardstick. Beside it, the
bare reference with the engine's compositing (its default here) and without
(WEBKIT_DISABLE_COMPOSITING_MODE=1) show what the sandbox and compositing
cost (--references picks them, "none" leaves them out).

Both programs share a private D-Bus session bus, as on a desktop (where the
engine's sandbox also starts its D-Bus proxy for each web process); --no-bus
runs them without one. A desktop also runs the accessibility bus, which the
toolkit joins at start and the sandbox proxies for each web process:
--accessibility starts it on the private bus before the first run and lets
the programs join it (by default NO_AT_BRIDGE=1 keeps them off it).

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
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
from benchlib import (POINTER_AWAY, PageServer, Run, cell, main_window_of, settings_file,  # noqa: E402,F401
                      start_accessibility_bus, start_session_bus, stop_session_bus, summary)
from tavrel_gui import Display, ScreenReader, settled_tab_headers  # noqa: E402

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


class BeaconServer(PageServer):
    """The start-up page at every path."""

    def __init__(self):
        super().__init__(PAGE.encode())


# --- the three kinds of run -----------------------------------------------------------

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


# --- report ----------------------------------------------------------------------------------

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
    parser.add_argument("--references", choices=("both", "compositing", "no-compositing", "none"),
                        default="both", help="which of the bare reference's two modes to run beside the "
                                             "sandboxed one")
    parser.add_argument("--no-sandboxed-reference", dest="sandboxed_reference", action="store_false",
                        help="leave out the reference with the engine's sandbox on (as the browser runs its "
                             "pages where the system allows it) and compositing as the engine chooses: the "
                             "yardstick of the goals")
    parser.add_argument("--accessibility", action="store_true",
                        help="with the session bus, start its accessibility bus first and let the programs "
                             "join it, as on a desktop (otherwise NO_AT_BRIDGE=1)")
    parser.add_argument("--compare", metavar="BINARY", action="append", default=[],
                        help="another build of the browser, run in the same rotation (before/after a change); "
                             "may be given more than once")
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
    for other in map(os.path.abspath, args.compare):
        configs.append(("tavrel " + os.path.basename(other),
                        lambda d, s, h, other=other: run_browser(args, d, s, args.tabs, other, h)))
    kinds = ["warm", "fresh"] if args.homes == "both" else [args.homes]
    results = {(name, kind): [] for name, _ in configs for kind in kinds}
    warm_homes = {}
    if not configs[1:]:
        sys.exit("no reference to compare with")
    bus = None if args.no_bus else start_session_bus()
    if args.accessibility and not (bus and start_accessibility_bus()):
        sys.exit("no accessibility bus: it needs the session bus and the desktop's launcher")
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
    # The goals' yardstick is the reference with the sandbox; the ratios to
    # the bare program as it comes, without it, show what the sandbox costs.
    fastest = min([n for n in refs if "sandbox" not in n] or refs, key=lambda n: table[n]["startup"][0])

    print()
    print("%s home: %d starts each, median [min–max]; one Xvfb, no window manager, %s; fastest reference: %s"
          % (kind, args.runs, "no session bus" if args.no_bus else
             "a session bus" + (" and its accessibility bus" if args.accessibility else ""), fastest))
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
        # As the browser runs: the sandbox on, compositing as the engine chooses.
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
