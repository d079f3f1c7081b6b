"""The engine under pages that push it: a tab closed while its page is in
fullscreen, web processes in the engine's sandbox (what they may write, and a
desktop whose accessibility bus is gone), web processes that die as they
start, and what many tab cycles leave behind in the UI process.

Local storage and cookies that outlive a restart under the sandbox are
covered by test_web_view.py and test_address_bar.py, which run with it on.

TAVREL_TAB_CYCLES sets how many tabs the cycle test opens and closes: 40 by
default, which showed the engine keeping an IPC thread and its descriptor
for one closed tab in ten or so; the full check is 300 (several minutes).
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from tavrel_gui import (Browser, BrowserTestCase, ScreenReader, is_web_process, process_tree,
                        require_tools, settled_tab_headers, wait_until)

ADDRESS_BOX = (400, 38)
EXIT_BUTTON = (823, 11)  # with one tab open
BOX_POINT = (200, 200)
# The title bar's close-current-tab button while two or more tabs are open.
CLOSE_CURRENT = (831, 11)
CYCLES = int(os.environ.get("TAVREL_TAB_CYCLES", "40"))
WARM_UP = 10


def page(title, body=""):
    return "<html><head><meta charset='utf-8'><title>%s</title></head><body>%s</body></html>" % (title, body)


# The page names its state in its title, so the test can wait for it.
FULLSCREEN_PAGE = page("FS", """
<div style="width:800px;height:400px;background:#c33"
     onclick="document.documentElement.requestFullscreen()">click</div>
<script>
document.onfullscreenchange = () => { document.title = document.fullscreenElement ? "FS in" : "FS out"; };
</script>""")

PAGES = {
    "/": page("Home"),
    "/a": page("Page A"),
    "/b": page("Page B"),
    "/fs": FULLSCREEN_PAGE,
    # Names what the last run stored, then stores its own.
    "/store": page("store", "<script>document.title = 'stored ' + (localStorage.getItem('k') || 'none');"
                            "localStorage.setItem('k', 'kept');</script>"),
}


def web_processes(root):
    return {pid for pid in process_tree(root) if is_web_process(pid)}


class FullscreenCloseTest(BrowserTestCase):
    """Closing a tab whose page is in fullscreen, with compositing off (a
    user's own choice through the engine's variable): the engine is still busy
    with the view's fullscreen state then, and a view destroyed under it took
    the whole program down."""

    PAGES = PAGES

    def wait_title(self, win, title, timeout=20):
        self.assertTrue(wait_until(lambda: win.title() == title, timeout),
                        "window caption %r, expected %r" % (win.title(), title))

    def headers(self, win, count):
        screen = ScreenReader(self.display)
        try:
            h = settled_tab_headers(screen, win, lambda h: len(h) == count)
        finally:
            screen.close()
        self.assertTrue(h, "no strip of %d tab headers" % count)
        return h

    def test_closing_a_fullscreen_tab_leaves_the_browser_running(self):
        # (name, keys pressed after entering fullscreen, tab on show when the tab is closed)
        cases = [
            ("on show", None, 1),
            ("in the background", None, 0),
            ("just after Escape", "Escape", 1),
        ]
        for name, keys, shown in cases:
            with self.subTest(name):
                b = self.start_browser([self.server.url("/a")],
                                       env={"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
                win = b.main_window(timeout=40)
                self.wait_title(win, "Page A")
                before = wait_until(lambda: web_processes(b.proc.pid), 10)

                b.click_in(win, *ADDRESS_BOX)
                self.display.key("ctrl+a")
                self.display.type_text(self.server.url("/fs"))
                self.display.key("ctrl+Return")
                self.wait_title(win, "FS")
                fs_process = wait_until(lambda: web_processes(b.proc.pid) - before, 10)
                self.assertTrue(fs_process, "no web process for the new tab")
                b.click_in(win, *BOX_POINT)
                self.wait_title(win, "FS in")
                if keys:
                    self.display.key(keys)

                if shown == 1 and not keys:
                    # The strip is out of sight in fullscreen: the key closes the tab on show.
                    self.display.key("ctrl+w")
                else:
                    if shown == 0:
                        # Choosing another tab takes the page out of fullscreen.
                        self.display.key("ctrl+1")
                        self.wait_title(win, "Page A")
                    h = self.headers(win, 2)
                    b.click_in(win, *h.close_point(1))

                # The closed page's process ends once its view is gone.
                self.assertTrue(wait_until(lambda: not (web_processes(b.proc.pid) & fs_process), 20),
                                "the closed tab's web process lives on")
                self.wait_title(win, "Page A")
                self.headers(win, 1)
                # The tab left works on.
                b.click_in(win, *ADDRESS_BOX)
                self.display.key("ctrl+a")
                self.display.type_text(self.server.url("/b"))
                self.display.key("Return")
                self.wait_title(win, "Page B")
                self.assertTrue(b.running(), b.output()[-3000:])
                self.assertFalse(os.path.exists(b.crash_report), "a crash report was written")
                b.stop()


def threads_and_files(pid):
    return len(os.listdir("/proc/%d/task" % pid)), len(os.listdir("/proc/%d/fd" % pid))


class TabCycleTest(BrowserTestCase):
    """Tabs opened and closed one after the other leave the UI process with
    the threads and open files it had after the first few."""

    PAGES = PAGES

    def test_tab_cycles_leave_no_threads_or_files_behind(self):
        with Browser(self.display, [self.server.url("/a")]) as b:
            win = b.main_window(timeout=40)
            self.assertTrue(wait_until(lambda: win.title() == "Page A", 30), win.title())
            first = wait_until(lambda: web_processes(b.proc.pid), 10)

            def cycle():
                b.click_in(win, *ADDRESS_BOX)
                self.display.key("ctrl+a")
                self.display.type_text(self.server.url("/b"))
                self.display.key("ctrl+Return")
                self.assertTrue(wait_until(lambda: win.title() == "Page B", 30), win.title())
                b.click_in(win, *CLOSE_CURRENT)
                self.assertTrue(wait_until(lambda: win.title() == "Page A", 30), win.title())

            def settled():
                # Counted once the closed tabs' web processes have gone.
                self.assertTrue(wait_until(lambda: web_processes(b.proc.pid) == first, 20),
                                "closed tabs' web processes live on")
                return threads_and_files(b.proc.pid)

            for _ in range(WARM_UP):
                cycle()
            threads, files = settled()
            for _ in range(CYCLES - WARM_UP):
                cycle()
            settled()
            # What a close lets go of may take a moment to end.
            within = wait_until(lambda: all(n <= limit + 2 for n, limit in
                                            zip(threads_and_files(b.proc.pid), (threads, files))), 10)
            now = threads_and_files(b.proc.pid)
            self.assertTrue(within, "after %d tabs: threads %d -> %d, open files %d -> %d"
                            % (CYCLES, threads, now[0], files, now[1]))
            self.assertTrue(b.running())


def sandbox_refusal():
    """Why bubblewrap cannot make the sandbox's namespaces here, or None when
    it can."""
    for tool in ("/usr/bin/bwrap", "/usr/bin/xdg-dbus-proxy"):
        if not os.access(tool, os.X_OK):
            return "%s is not installed (scripts/deps.sh installs it)" % tool
    p = subprocess.run(["/usr/bin/bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/", "/", "true"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
    if p.returncode != 0:
        return "bubblewrap cannot create namespaces here: %s" % p.stderr.decode(errors="replace").strip()
    return None


def namespaces(pid):
    return {name: os.readlink("/proc/%d/ns/%s" % (pid, name)) for name in ("pid", "net", "mnt")}


def seccomp_mode(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("Seccomp:"):
                return int(line.split()[1])
    return None


def writable_mounts(pid):
    """The mount points of the process's writable mounts."""
    points = []
    with open("/proc/%d/mountinfo" % pid) as f:
        for line in f:
            fields = line.split()
            if "rw" in fields[5].split(","):
                points.append(fields[4].replace("\\040", " "))
    return points


def within(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


class SessionBus:
    """A session bus of the test's own, whose services (the accessibility
    bus among them) run with a runtime folder of the test's own."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="tavrel-runtime-")
        os.chmod(self.runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     start_new_session=True)
        self.address = self.proc.stdout.readline().strip()
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address, "XDG_RUNTIME_DIR": self.runtime}

    def accessibility_address(self):
        p = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                            "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                           env=dict(os.environ, **self.env), capture_output=True, text=True, timeout=30)
        m = re.search(r"unix:path=([^,']+)", p.stdout)
        return m.group(1) if m else None

    def stop(self):
        # The daemon leads its group while it lives; after that the number
        # may be anyone's.
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(10)
        self.proc.stdout.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class SandboxTest(BrowserTestCase):
    PAGES = PAGES

    def setUp(self):
        refusal = sandbox_refusal()
        if refusal:
            self.skipTest(refusal)

    def session_bus(self):
        require_tools("dbus-daemon", "gdbus")
        bus = SessionBus()
        self.addCleanup(bus.stop)
        return bus

    def test_web_processes_run_in_the_engine_sandbox(self):
        with Browser(self.display, [self.server.url("/a")]) as b:
            win = b.main_window(timeout=40)
            self.assertTrue(wait_until(lambda: win.title() == "Page A", 30), win.title())
            web = wait_until(lambda: web_processes(b.proc.pid), 10)
            self.assertTrue(web, "no web process below the program")
            ui = namespaces(b.proc.pid)
            for pid in web:
                own = namespaces(pid)
                for name in ui:
                    self.assertNotEqual(own[name], ui[name], "the web process shares the %s namespace" % name)
                self.assertEqual(seccomp_mode(pid), 2, "the web process runs without a seccomp filter")
                # Of the user's cache folder, only the browser's own part is writable.
                cache = [m for m in writable_mounts(pid) if within(m, b.cache)]
                self.assertTrue(all(within(m, os.path.join(b.cache, "tavrel")) for m in cache),
                                "the web process may write %s" % cache)
            self.assertNotIn("without the engine's sandbox", b.output())

    def test_a_bus_whose_folder_is_gone_is_said_and_survived(self):
        # The engine binds each bus's socket folder into its D-Bus proxy's
        # sandbox; a folder that was gone ended the program at its first page.
        bus = self.session_bus()
        socket_path = bus.accessibility_address()
        if not socket_path:
            self.skipTest("no accessibility bus on a private session bus (at-spi2-core)")
        # The desktop's accessibility bus is gone with its folder, but still
        # named by the session bus.
        shutil.rmtree(os.path.dirname(socket_path))
        gone = os.path.join(bus.runtime, "gone")
        cases = [
            ("accessibility", bus.env, os.path.dirname(socket_path)),
            # A session's address left in the environment after the session ended.
            ("session", dict(bus.env, DBUS_SESSION_BUS_ADDRESS="unix:path=%s/bus" % gone), gone),
        ]
        for name, env, folder in cases:
            with self.subTest(name):
                b = self.start_browser([self.server.url("/a")], env=env)
                win = b.main_window(timeout=40)
                self.assertTrue(wait_until(lambda: win.title() == "Page A", 30), b.output()[-2000:])
                self.assertTrue(b.running())
                self.assertIn("the %s bus" % name, b.output())
                self.assertIn("its folder %s does not exist" % folder, b.output())
                web = wait_until(lambda: web_processes(b.proc.pid), 10)
                self.assertTrue(web and all(seccomp_mode(pid) == 2 for pid in web), "the pages left the sandbox")
                b.stop()

    def test_a_fatal_engine_error_before_any_window_leaves_a_report_naming_it(self):
        bus = self.session_bus()
        # With a runtime folder that takes no folders the engine warns as it
        # starts its first page, and the warnings are made fatal.
        b = self.start_browser([self.server.url("/a")],
                               env=dict(bus.env, XDG_RUNTIME_DIR="/proc/sys", G_DEBUG="fatal-warnings"))
        self.assertIsNotNone(b.wait_exit(40), "the program went on")
        self.assertFalse(b.windows(), "a window appeared")
        self.assertTrue(os.path.exists(b.crash_report), b.output()[-2000:])
        with open(b.crash_report, encoding="utf-8", errors="replace") as f:
            what = f.readline() and f.readline()
        self.assertTrue(what.startswith("what: fatal error"), what)
        # The report names what stderr said.
        self.assertIn(what.split(": ", 2)[-1].strip(), b.output())

    def test_local_storage_survives_a_restart_in_the_sandbox(self):
        home = self.temp_home("tavrel-sandbox-")
        for expected in ("stored none", "stored kept"):
            with Browser(self.display, [self.server.url("/store")], home=home) as b:
                win = b.main_window(timeout=40)
                self.assertTrue(wait_until(lambda: win.title() == expected, 30),
                                "caption %r, expected %r" % (win.title(), expected))
                b.click_in(win, *EXIT_BUTTON)
                self.assertEqual(b.wait_exit(20), 0, b.output()[-2000:])


class BirthKiller(threading.Thread):
    """Signals every new web process below root as soon as it shows in /proc,
    in its first milliseconds, before it can have told the engine its id."""

    def __init__(self, root, known, signals=(signal.SIGKILL, signal.SIGSEGV), limit=None):
        super().__init__(daemon=True)
        self.root, self.seen, self.signals, self.limit = root, set(known), signals, limit
        self.killed = []
        self.done = threading.Event()

    def children(self, pid):
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                return [int(c) for c in f.read().split()]
        except OSError:
            return []

    def run(self):
        while not self.done.is_set() and (self.limit is None or len(self.killed) < self.limit):
            todo = self.children(self.root)
            while todo:
                pid = todo.pop()
                todo.extend(self.children(pid))
                if pid in self.seen:
                    continue
                # Held by a descriptor first, so a number reused after a check cannot be hit.
                try:
                    fd = os.pidfd_open(pid)
                except OSError:
                    continue
                try:
                    if is_web_process(pid):
                        self.seen.add(pid)
                        signal.pidfd_send_signal(fd, self.signals[len(self.killed) % len(self.signals)])
                        self.killed.append(pid)
                except ProcessLookupError:
                    pass
                finally:
                    os.close(fd)
            time.sleep(0.0005)

    def stop(self):
        self.done.set()
        self.join(5)


class WebProcessBirthTest(BrowserTestCase):
    """A web process that ends as it starts, before it has sent the engine its
    process id: the engine took that for a fatal error and the whole browser
    ended with it. Now the tab shows that its page stopped, and the browser
    goes on."""

    PAGES = PAGES
    TABS = 10

    def test_tabs_whose_web_process_dies_at_birth_show_the_stopped_page(self):
        home = self.temp_home("tavrel-birth-")
        os.makedirs(os.path.join(home, "config", "tavrel"))
        # A new tab opens the home page: this server's.
        with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % self.server.port)
        b = self.start_browser([self.server.url("/a")], home=home, env={"TAVREL_TRACE": "1"})
        win = b.main_window(timeout=40)
        self.assertTrue(wait_until(lambda: win.title() == "Page A", 30), win.title())
        first = wait_until(lambda: web_processes(b.proc.pid), 10)

        killer = BirthKiller(b.proc.pid, first)
        killer.start()
        try:
            for i in range(self.TABS):
                ended = b.output().count("tavrel: ended page crashed ")
                self.display.key("ctrl+t")
                self.assertTrue(wait_until(lambda: b.output().count("tavrel: ended page crashed ") > ended
                                           or not b.running(), 30), "tab %d: no stopped page" % i)
                self.assertTrue(b.running(), "tab %d ended the browser:\n%s" % (i, b.output()[-2000:]))
                self.assertTrue(wait_until(lambda: win.title() == "此网页已停止运行", 10),
                                "tab %d: caption %r" % (i, win.title()))
        finally:
            killer.stop()
        self.assertGreaterEqual(len(killer.killed), self.TABS)
        # The kills came before the processes had told the engine their id.
        self.assertGreaterEqual(b.output().count("ended at its start"), self.TABS, b.output()[-3000:])

        # Processes that live work as before, in the old tab and in a new one.
        self.display.key("ctrl+1")
        self.assertTrue(wait_until(lambda: win.title() == "Page A", 10), win.title())
        self.display.key("ctrl+t")
        self.assertTrue(wait_until(lambda: win.title() == "Home", 30), win.title())
        self.assertTrue(b.running())

    def test_the_first_page_loads_when_its_web_process_dies_at_birth(self):
        # The command line's page starts its process before any window: the
        # tab that takes it over loads the page afresh.
        b = self.start_browser([self.server.url("/a")])
        killer = BirthKiller(b.proc.pid, (), limit=1)
        killer.start()
        try:
            win = b.main_window(timeout=40)
            self.assertTrue(wait_until(lambda: win.title() == "Page A", 30), "caption %r\n%s"
                            % (win.title(), b.output()[-2000:]))
        finally:
            killer.stop()
        self.assertEqual(len(killer.killed), 1)
        self.assertIn("ended at its start", b.output())
        self.assertTrue(b.running())


if __name__ == "__main__":
    unittest.main()
