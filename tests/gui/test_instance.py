"""Several real instances under a window manager: the first one started
with an address marks its window, a later one restores it when it is
minimised without taking the focus, and a killed instance leaves nothing
behind that would stop the next from taking its place."""

import os
import shutil
import signal
import tempfile
import threading
import time
import unittest

from tavrel_gui import BrowserTestCase, wait_until

MARK = "kstllq101qllstk"
PAGES = {"/%s" % n: "<html><head><title>%s</title></head><body>%s</body></html>" % (n, n)
         for n in ("first", "second", "third")}


def wm_state(window):
    """"Normal", "Iconic" or None, as the window manager keeps it."""
    out = window.display.run(["xprop", "-id", str(window.id), "WM_STATE"])
    for state in ("Normal", "Iconic", "Withdrawn"):
        if "window state: %s" % state in out:
            return state
    return None


def mark(window):
    value = window.prop(MARK)
    return int(value) if value is not None else None


def root_windows(display, name):
    out = display.run(["xprop", "-root", name])
    if "#" not in out:
        return []
    return [int(v.strip(), 16) for v in out.split("#", 1)[1].split(",") if v.strip()]


class ActiveWindowWatch:
    """Every window the manager makes active while it runs."""

    def __init__(self, display):
        self.display, self.seen, self.stopping = display, set(), False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stopping:
            self.seen.update(root_windows(self.display, "_NET_ACTIVE_WINDOW"))
            time.sleep(0.02)

    def stop(self):
        self.stopping = True
        self.thread.join()
        return self.seen


class InstanceTest(BrowserTestCase):
    PAGES = PAGES
    WINDOW_MANAGER = True

    def setUp(self):
        # The lock lives in the session's runtime directory: one of this
        # test's own, shared by the instances it starts.
        self.runtime = tempfile.mkdtemp(prefix="tavrel-run-")
        os.chmod(self.runtime, 0o700)
        self.addCleanup(shutil.rmtree, self.runtime, True)

    def start(self, *args):
        b = self.start_browser(list(args), env={"XDG_RUNTIME_DIR": self.runtime})
        return b, b.main_window(timeout=40)

    def minimise(self, window):
        self.display.run(["xdotool", "windowminimize", "--sync", str(window.id)])
        self.assertTrue(wait_until(lambda: wm_state(window) == "Iconic", 10))

    def test_second_instance_restores_the_minimised_first_without_activating_it(self):
        first, w1 = self.start(self.server.url("/first"))
        self.assertEqual(wait_until(lambda: mark(w1), 10), 1)
        self.minimise(w1)

        watch = ActiveWindowWatch(self.display)
        second, w2 = self.start(self.server.url("/second"))
        restored = wait_until(lambda: wm_state(w1) == "Normal", 10)
        wait_until(lambda: w2.id in root_windows(self.display, "_NET_ACTIVE_WINDOW"), 5)
        time.sleep(0.5)
        seen = watch.stop()

        self.assertTrue(restored, "the first window is restored")
        self.assertTrue(w1.info()["viewable"])
        self.assertNotIn(w1.id, seen, "the restored window was never made active")
        # It keeps its place below the new instance's window, which opened
        # all the same and loads its own address.
        stacking = root_windows(self.display, "_NET_CLIENT_LIST_STACKING")
        self.assertLess(stacking.index(w1.id), stacking.index(w2.id))
        self.assertNotEqual(w1.id, w2.id)
        self.assertTrue(wait_until(lambda: "/second" in self.server.requests, 20))
        # Only the first instance carries the mark.
        self.assertIsNone(mark(w2))
        self.assertEqual(mark(w1), 1)
        self.assertTrue(first.running() and second.running())

    def test_only_marked_minimised_windows_are_restored(self):
        # Started without an address: never marked, never restored.
        plain, w0 = self.start()
        self.assertIsNone(wait_until(lambda: mark(w0), 2))
        self.minimise(w0)

        # The first with an address takes the lock and the mark.
        first, w1 = self.start(self.server.url("/first"))
        self.assertEqual(wait_until(lambda: mark(w1), 10), 1)

        # The marked window is not minimised: a later start leaves it be.
        watch = ActiveWindowWatch(self.display)
        third, w3 = self.start(self.server.url("/third"))
        time.sleep(1.0)
        seen = watch.stop()
        self.assertEqual(wm_state(w0), "Iconic", "an unmarked window stays minimised")
        self.assertEqual(wm_state(w1), "Normal")
        self.assertIsNone(mark(w3))
        self.assertNotIn(w0.id, seen)

    def test_killed_marked_instance_leaves_no_stale_lock(self):
        first, w1 = self.start(self.server.url("/first"))
        self.assertEqual(wait_until(lambda: mark(w1), 10), 1)
        os.killpg(first.proc.pid, signal.SIGKILL)
        first.proc.wait(10)

        # The next instance started with an address becomes the marked one.
        second, w2 = self.start(self.server.url("/second"))
        self.assertEqual(wait_until(lambda: mark(w2), 10), 1)
        # And the one after that finds it and restores it from minimised.
        self.minimise(w2)
        third, w3 = self.start(self.server.url("/third"))
        self.assertTrue(wait_until(lambda: wm_state(w2) == "Normal", 10))
        self.assertIsNone(mark(w3))


if __name__ == "__main__":
    unittest.main()
