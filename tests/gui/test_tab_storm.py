"""A storm of tab operations on the real program: hundreds of random opens,
closes, selections and navigations, every way the user has, over local pages.

Run on the Debug build, whose tab invariant checks end the process through
the crash kit on the first violation. After every step the tab strip on the
screen must show the tabs a model of them expects, and the window caption
the page of the tab on show; at the end no crash report exists, the program
lives, and the memory of its process tree comes back near where it stood
after the first steps once the extra tabs are closed. (The first steps fill
the engine's and the toolkit's caches, which the very start does not have
yet: measured from there, the figure swung by a third from run to run.)

TAVREL_STORM_SEED and TAVREL_STORM_STEPS choose another walk.
"""

import os
import random
import time
import unittest

from tavrel_gui import (BrowserTestCase, ScreenReader, is_web_process, process_tree, pss_kib,
                        settled_tab_headers, tab_headers, wait_until)

SEED = int(os.environ.get("TAVREL_STORM_SEED", "7031"))
STEPS = int(os.environ.get("TAVREL_STORM_STEPS", "500"))
# More headers than fit the strip would hide some of them from the screen.
MAX_TABS = 9
# The steps after which the memory is first measured, back on one tab.
WARMUP = min(60, STEPS // 5)

ADDRESS_BOX = (400, 38)
# The title bar's close-current-tab button while two or more tabs are open;
# with one tab the exit button lies there.
CLOSE_CURRENT = (831, 11)

HOME_TITLE = "Storm home"
TITLES = ["Storm page %d" % i for i in range(6)] + ["风暴页面 6", "Storm page 7 with a long title"]


def page(title, body=""):
    # Each page tells the server when it has loaded: the program writes the
    # address box as a load ends, so typing waits for that.
    return ("<html><head><meta charset='utf-8'><title>%s</title></head>"
            "<body><p>%s</p>%s<script>onload = () => fetch('/loaded');</script></body></html>"
            % (title, title, body))


PAGES = {"/": page(HOME_TITLE)}
for i, t in enumerate(TITLES):
    PAGES["/p%d" % i] = page(t, "<a href='/p%d'>next</a>" % ((i + 1) % len(TITLES)))


def memory(root):
    """UI process Pss, whole-tree Pss (MiB) and the number of web processes."""
    tree = process_tree(root)
    return (pss_kib(root) / 1024.0, sum(pss_kib(p) for p in tree) / 1024.0,
            sum(1 for p in tree if is_web_process(p)))


class TabStormTest(BrowserTestCase):
    PAGES = PAGES

    def setUp(self):
        self.step, self.action = 0, "start"
        self.history = []
        home_dir = self.temp_home("tavrel-storm-")
        settings = os.path.join(home_dir, "config", "tavrel")
        os.makedirs(settings)
        # The new-tab button opens the home page: this server's.
        with open(os.path.join(settings, "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % self.server.port)
        self.browser = self.start_browser([self.server.url("/p0")], home=home_dir)
        self.window = self.browser.main_window(timeout=40)
        self.screen = ScreenReader(self.display)
        self.addCleanup(self.screen.close)
        self.x0, self.y0, _, _ = self.window.geometry()

    # --- looking and acting ------------------------------------------------------------
    def headers(self):
        return tab_headers(self.screen.grab_window(self.window))

    def wait_headers(self, count, selected=None, timeout=15):
        """The strip once it shows count headers (and the given one selected)."""
        def fits(h):
            return len(h) == count and h.selected is not None and selected in (None, h.selected)
        h = settled_tab_headers(self.screen, self.window, fits, timeout)
        if not h:
            seen = self.headers()
            self.fail("step %d (%s): expected %d headers%s, the screen shows %s; program running: %s\n"
                      "last steps: %s\n%s"
                      % (self.step, self.action, count, "" if selected is None else " with %d selected" % selected,
                         "none" if not seen else "%d, %s selected" % (len(seen), seen.selected),
                         self.browser.running(), self.history[-6:], self.browser.output()[-2000:]))
        return h

    def wait_caption(self, title, timeout=15):
        if not wait_until(lambda: self.screen.title(self.window) == title, timeout, 0.03):
            self.fail("step %d (%s): caption %r, expected %r; last requests %s" % (
                self.step, self.action, self.screen.title(self.window), title, self.server.requests[-5:]))

    def xdo(self, *commands):
        """One xdotool run of chained commands (screen coordinates)."""
        self.display.run(["xdotool"] + [str(c) for c in commands])

    def click(self, point, button=1):
        self.xdo("mousemove", self.x0 + point[0], self.y0 + point[1], "click", button)

    def type_address(self, text, keys):
        # "type" takes every argument after it as text: the keys go apart.
        self.xdo("mousemove", self.x0 + ADDRESS_BOX[0], self.y0 + ADDRESS_BOX[1], "click", 1,
                 "key", "ctrl+a", "type", "--delay", "4", text)
        self.xdo("key", keys)

    def back_to_one_tab(self, titles, h):
        """Closes every tab but the one on show and loads the first page there."""
        self.action = "closing the extra tabs"
        while len(titles) > 1:
            self.click(CLOSE_CURRENT)
            del titles[h.selected]
            h = self.wait_headers(len(titles))
        loads = self.loads()
        self.type_address(self.server.url("/p0"), "Return")
        self.wait_loads(loads + 1)
        self.wait_caption(TITLES[0])
        h = self.wait_headers(1, 0)
        self.assert_alive()
        return [TITLES[0]], h

    def loads(self):
        return self.server.requests.count("/loaded")

    def wait_loads(self, count, timeout=15):
        if not wait_until(lambda: self.loads() >= count, timeout, 0.02):
            self.fail("step %d (%s): the page did not load; last requests %s"
                      % (self.step, self.action, self.server.requests[-5:]))
        # The load's last events (address, title, status) follow at once.
        time.sleep(0.05)

    def assert_alive(self):
        self.assertTrue(self.browser.running(), "the program ended at step %d (%s):\n%s"
                        % (self.step, self.action, self.browser.output()[-3000:]))
        self.assertFalse(os.path.exists(self.browser.crash_report),
                         "a crash report appeared at step %d (%s)" % (self.step, self.action))

    # --- the storm ------------------------------------------------------------------------
    def test_random_tab_storm(self):
        print("\ntab storm: seed %d, %d steps (TAVREL_STORM_SEED / TAVREL_STORM_STEPS)" % (SEED, STEPS))
        rng = random.Random(SEED)
        self.step, self.action = 0, "start"
        titles = [TITLES[0]]          # the page of each tab, in strip order
        h = self.wait_headers(1)
        self.wait_loads(1, 30)
        self.wait_caption(TITLES[0], 30)
        started = time.monotonic()
        counts = {}

        for self.step in range(1, STEPS + 1):
            if self.step == WARMUP + 1:
                titles, h = self.back_to_one_tab(titles, h)
                # The closed tabs' web processes are gone before the figure is
                # taken; the largest of a few readings, as a page that has just
                # loaded still grows for a moment.
                wait_until(lambda: memory(self.browser.proc.pid)[2] <= 1, 40, 1.0)
                readings = []
                for _ in range(5):
                    time.sleep(1)
                    readings.append(memory(self.browser.proc.pid))
                start_ui, start_tree, start_web = max(readings, key=lambda r: r[1])
            n = len(titles)
            current = h.selected
            choices = ["select", "navigate", "close_own", "close_middle"]
            if n < MAX_TABS:
                choices += ["open_button", "open_ctrl_enter"] * 2
            if n > 1:
                choices += ["close_current"]
            self.action = rng.choice(choices)
            counts[self.action] = counts.get(self.action, 0) + 1
            target = rng.randrange(n)
            which = rng.randrange(len(TITLES))
            loads = self.loads()
            self.history.append((self.step, self.action, "of %d, on show %d, target %d" % (n, current, target)))

            if self.action == "open_button":
                self.click(h.new_tab_point())
                titles.append(HOME_TITLE)
                h = self.wait_headers(n + 1, n)
                self.wait_loads(loads + 1)
            elif self.action == "open_ctrl_enter":
                self.type_address(self.server.url("/p%d" % which), "ctrl+Return")
                titles.append(TITLES[which])
                h = self.wait_headers(n + 1, n)
                self.wait_loads(loads + 1)
            elif self.action == "select":
                self.click(h.header_point(target))
                h = self.wait_headers(n, target)
            elif self.action == "navigate":
                self.type_address(self.server.url("/p%d" % which), "Return")
                titles[current] = TITLES[which]
                h = self.wait_headers(n, current)
                self.wait_loads(loads + 1)
            elif self.action in ("close_own", "close_middle", "close_current"):
                if self.action == "close_own":
                    self.click(h.close_point(target))
                elif self.action == "close_middle":
                    self.click(h.header_point(target), button=2)
                else:
                    target = current
                    self.click(CLOSE_CURRENT)
                if n == 1:
                    # The last tab stays and goes back to the home page.
                    titles = [HOME_TITLE]
                    h = self.wait_headers(1, 0)
                    self.wait_loads(loads + 1)
                else:
                    del titles[target]
                    h = self.wait_headers(n - 1)
            # The tab on show shows its own page; its caption may have
            # widened its header, so the strip is read again.
            self.wait_caption(titles[h.selected])
            h = self.wait_headers(len(titles), h.selected)
            self.assert_alive()

        storm_time = time.monotonic() - started
        titles, h = self.back_to_one_tab(titles, h)

        # The engine lets go of closed pages' processes and memory over a few seconds.
        def settled():
            ui, tree, web = memory(self.browser.proc.pid)
            return (ui, tree, web) if tree <= start_tree * 1.10 and web <= start_web else None
        end = wait_until(settled, 40, 2.0) or memory(self.browser.proc.pid)
        end_ui, end_tree, end_web = end
        print("tab storm: %d steps in %.0f s: %s" % (STEPS, storm_time, ", ".join(
            "%s %d" % kv for kv in sorted(counts.items()))))
        print("tab storm: memory before %.1f MiB tree (UI %.1f MiB, %d web processes), "
              "after %.1f MiB tree (UI %.1f MiB, %d web processes)"
              % (start_tree, start_ui, start_web, end_tree, end_ui, end_web))
        self.assertLessEqual(end_web, start_web, "web processes of closed tabs linger")
        self.assertLessEqual(end_tree, start_tree * 1.10,
                             "the process tree keeps %.1f MiB of %.1f MiB at the start"
                             % (end_tree, start_tree))
        self.assert_alive()


if __name__ == "__main__":
    unittest.main()
