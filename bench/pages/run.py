#!/usr/bin/env python3
"""A heavy page in the browser against a bare web view, with and without compositing.

Starts the browser and the reference program (bench/startup/reference_browser.c)
in turn on one Xvfb with no window manager, each on a fresh home, against a
page server on 127.0.0.1 that serves one generated page of about 5 MiB (a
table of 15,000 rows, some 240,000 elements). For each start it measures:

  start → onload   from the spawn to the server receiving /onload
  scroll           after the load has settled the page scrolls itself from
                   top to bottom, one step per animation frame, and reports
                   the frames' timestamps: frames per second, and the
                   slowest frame
  idle CPU         utime+stime and the threads' run time of the whole
                   process tree over a few seconds after the scroll, the
                   pointer outside the window (an animation left running
                   after a scroll shows here)
  memory           the sum of Pss over the process tree after that

The reference runs with the engine's compositing (its default) and without
(WEBKIT_DISABLE_COMPOSITING_MODE=1). The programs take turns, start by
start, with a quiet pause before each; each start is printed as it ends and
the summary gives medians and spreads. It builds nothing:

    cmake --preset release && cmake --build --preset release --target tavrel reference_browser
    python3 bench/pages/run.py --runs 7
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))
import benchlib  # noqa: E402
from tavrel_gui import Display, process_tree, wait_until  # noqa: E402

SCROLL_FRAMES = 240

HEAD = """<!doctype html>
<html><head><meta charset="utf-8"><title>Heavy page</title>
<style>td { padding: 1px 4px; } tr:nth-child(even) { background: #eef; }</style></head>
<body>
<h1>Heavy page</h1>
<table border="1">
"""

TAIL = """</table>
<script>
(function () {
  var query = location.search;
  var frames = %d;
  window.addEventListener("load", function () {
    fetch("/onload" + query, {cache: "no-store"});
    // Let the first paint and the load's own work end before scrolling.
    setTimeout(function () {
      var end = document.documentElement.scrollHeight - window.innerHeight;
      var step = end / (frames - 1);
      var stamps = [];
      function frame(t) {
        stamps.push(t);
        if (stamps.length >= frames) {
          fetch("/frames" + query, {method: "POST", cache: "no-store", body: JSON.stringify(stamps)});
          return;
        }
        window.scrollTo(0, Math.round(step * stamps.length));
        requestAnimationFrame(frame);
      }
      requestAnimationFrame(frame);
    }, 1000);
  });
})();
</script>
</body></html>
"""


def heavy_page(target_bytes=5 * 1024 * 1024):
    """About target_bytes of table: 15,000 rows of 15 cells each."""
    rows = []
    size = len(HEAD) + len(TAIL)
    i = 0
    while size < target_bytes:
        cells = "".join("<td>r%d c%d <b>%05x</b></td>" % (i, c, (i * 31 + c) & 0xfffff) for c in range(15))
        row = "<tr>%s</tr>\n" % cells
        rows.append(row)
        size += len(row)
        i += 1
    return (HEAD + "".join(rows) + TAIL % SCROLL_FRAMES).encode(), i


def measure(args, display, server, argv, env, prepare=None):
    r = benchlib.Run(display, server, argv, env, prepare)
    try:
        onload, _ = r.startup()
        if not wait_until(lambda: server.scroll(r.query), args.timeout, 0.02):
            raise RuntimeError("%s: no scroll report within %d s" % (os.path.basename(argv[0]), args.timeout))
        scrolled = time.monotonic()
        stamps = server.scroll(r.query)
        gaps = [b - a for a, b in zip(stamps, stamps[1:])]
        result = {"startup": onload * 1000,
                  "fps": 1000.0 * len(gaps) / (stamps[-1] - stamps[0]),
                  "worst": max(gaps)}
        result["idle"], result["idle_run"] = r.idle_cpu(scrolled, args.idle_from, args.idle_to)
        result["mem"] = benchlib.pss_mib(process_tree(r.proc.pid))
        if not r.alive():
            raise RuntimeError("%s ended during the run" % os.path.basename(argv[0]))
        return result
    finally:
        r.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"),
                        help="build directory holding tavrel and reference_browser")
    parser.add_argument("--browser", help="the browser binary (default: BUILD/tavrel)")
    parser.add_argument("--reference", help="the reference binary (default: BUILD/reference_browser)")
    parser.add_argument("--compare", metavar="BINARY", action="append", default=[],
                        help="another build of the browser, run in the same rotation (before/after a change); "
                             "may be given more than once")
    parser.add_argument("--references", choices=("both", "compositing", "no-compositing"), default="both")
    parser.add_argument("--idle-from", type=float, default=2.0, help="seconds after the scroll")
    parser.add_argument("--idle-to", type=float, default=7.0)
    parser.add_argument("--pause", type=float, default=3.0, help="seconds of quiet between runs")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--no-bus", action="store_true", help="run without a D-Bus session bus")
    parser.add_argument("--accessibility", action="store_true",
                        help="with the session bus, start its accessibility bus first and let the programs "
                             "join it, as on a desktop (otherwise NO_AT_BRIDGE=1)")
    args = parser.parse_args()
    args.browser = os.path.abspath(args.browser or os.path.join(args.build, "tavrel"))
    args.reference = os.path.abspath(args.reference or os.path.join(args.build, "reference_browser"))
    for path in (args.browser, args.reference):
        if not os.access(path, os.X_OK):
            sys.exit("not built: %s" % path)

    body, rows = heavy_page()
    configs = []
    prep = lambda port: benchlib.settings_file(port)
    configs.append(("tavrel", lambda d, s: measure(args, d, s, [args.browser], {}, prep(s.port))))
    for other in map(os.path.abspath, args.compare):
        configs.append(("tavrel " + os.path.basename(other),
                        lambda d, s, other=other: measure(args, d, s, [other], {}, prep(s.port))))
    if args.references in ("both", "compositing"):
        configs.append(("reference, compositing", lambda d, s: measure(args, d, s, [args.reference], {})))
    if args.references in ("both", "no-compositing"):
        configs.append(("reference, no compositing",
                        lambda d, s: measure(args, d, s, [args.reference], {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})))

    bus = None if args.no_bus else benchlib.start_session_bus()
    if args.accessibility and not (bus and benchlib.start_accessibility_bus()):
        sys.exit("no accessibility bus: it needs the session bus and the desktop's launcher")
    display = Display()
    server = benchlib.PageServer(body)
    results = {name: [] for name, _ in configs}
    try:
        for i in range(args.runs):
            for name, run in configs:
                time.sleep(args.pause)
                r = run(display, server)
                results[name].append(r)
                print("run %d %-26s start→onload %6.0f ms  scroll %5.1f fps (slowest frame %4.0f ms)  "
                      "idle %5.2f %% (run time %6.3f %%)  %6.1f MiB" % (
                          i + 1, name, r["startup"], r["fps"], r["worst"], r["idle"], r["idle_run"], r["mem"]),
                      flush=True)
    finally:
        server.stop()
        display.stop()
        benchlib.stop_session_bus(bus)

    metrics = [("start → onload (ms)", "startup", "%.0f"), ("scroll (frames/s)", "fps", "%.1f"),
               ("slowest frame (ms)", "worst", "%.0f"),
               ("idle CPU after scroll (% core)", "idle", "%.2f"), ("idle CPU, threads' run time", "idle_run", "%.3f"),
               ("memory (MiB Pss)", "mem", "%.1f")]
    names = [n for n, _ in configs]
    table = {n: {k: benchlib.summary([r[k] for r in results[n]]) for _, k, _ in metrics} for n in names}
    print()
    print("heavy page: %.1f MiB, %d rows; %d starts each, fresh homes, median [min–max]; %s" % (
        len(body) / 1048576.0, rows, args.runs, "no session bus" if args.no_bus else "a session bus"))
    print("%-32s" % "" + "".join("%-30s" % n for n in names))
    for label, key, fmt in metrics:
        print("%-32s" % label + "".join("%-30s" % benchlib.cell(table[n][key], fmt) for n in names))
    ref = "reference, compositing"
    if ref in table:
        print()
        for n in names:
            if n.startswith("tavrel"):
                print("%s / %s: start → onload %.2f ×, scroll %.2f ×" % (
                    n, ref, table[n]["startup"][0] / table[ref]["startup"][0],
                    table[n]["fps"][0] / table[ref]["fps"][0]))


if __name__ == "__main__":
    main()
