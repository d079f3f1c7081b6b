"""The program as a native Wayland client, with no X display of its own.

A Wayland compositor (weston) runs nested in the test's X server, which
only gives it an output to draw on and a seat to take keys and clicks from:
the browser is started without DISPLAY, so it can only talk Wayland. Where
the window lies is read from the compositor's picture (a flat background of
one colour), as a Wayland client cannot tell it.
"""

import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from tavrel_gui import (Browser, BrowserTestCase, Display, MAIN_SIZE, PageServer, end_process, free_port,
                        require_tools, wait_until)

BACKGROUND = (0, 128, 0)
FRAME_RINGS = {(46, 79, 140), (59, 101, 181), (66, 113, 201)}
PANEL = 32  # weston's desktop panel, at the top
LAUNCHER_TIP = (140, 30)  # the size of its launcher's tooltip, under the panel's left end

PAGES = {
    "/one": "<html><head><title>One</title></head><body><h1>one</h1></body></html>",
    "/": "<html><head><title>Home</title></head><body>home</body></html>",
    "/two": "<html><head><title>Two</title></head><body><h1>two</h1></body></html>",
    "/three": "<html><head><title>Three</title></head><body><h1>three</h1></body></html>",
}
# What the first instance says when a later start asks for its window.
RESTORE_ASKED = re.compile(r"a later start asked to restore the window: (minimised|not minimised), (a token|no token)")


def instance_name(socket):
    """The session-bus name the marked instance on this display owns."""
    return "org.tavrel.tavrel.display_" + re.sub(r"[^A-Za-z0-9]", "_", socket)


class SessionBus:
    """A session bus of the test's own, as a Wayland session has one."""

    def __init__(self):
        require_tools("dbus-daemon", "dbus-send")
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.proc.stdout.readline().decode().strip()

    def name_owned(self, name):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                             env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address),
                             capture_output=True, text=True).stdout
        return "boolean true" in out

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)
        self.proc.stdout.close()


class WaylandSession:
    """weston on the X server; the browser is given only its socket."""

    def __init__(self, display):
        require_tools("weston")
        self.display = display
        self.runtime = tempfile.mkdtemp(prefix="tavrel-wl-")
        os.chmod(self.runtime, 0o700)
        self.socket = "tavrel-test"
        ini = os.path.join(self.runtime, "weston.ini")
        with open(ini, "w") as f:
            f.write("[core]\nidle-time=0\n[shell]\nbackground-color=0xff%02x%02x%02x\npanel-position=top\n"
                    "locking=false\nanimation=none\nstartup-animation=none\n"
                    # No on-screen keyboard over the page when a text box takes the focus.
                    "[input-method]\npath=\n" % BACKGROUND)
        env = display.env({"XDG_RUNTIME_DIR": self.runtime})
        self.log = open(os.path.join(self.runtime, "weston.log"), "wb")
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--config=" + ini, "--socket=" + self.socket,
             "--width=%d" % display.width, "--height=%d" % display.height],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        if not wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket)), 15):
            self.stop()
            raise RuntimeError("weston did not start")
        # The panel is drawn once the shell's client has come up.
        wait_until(lambda: self.display.screenshot().pixel(display.width // 2, display.height // 2) == BACKGROUND, 15)

        self.bus = SessionBus()

    def client_env(self):
        return {"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime, "GDK_BACKEND": "wayland",
                "DBUS_SESSION_BUS_ADDRESS": self.bus.address}

    def stop(self):
        self.bus.stop()
        end_process(self.proc)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class NoDisplay:
    """Stands for the Display when the browser is started: its environment
    holds no DISPLAY at all."""

    def __init__(self, display, extra):
        self.display, self.extra = display, extra

    def env(self, extra=None):
        env = self.display.env(extra)
        env.pop("DISPLAY", None)
        env.update(self.extra)
        return env


def window_box(shot):
    """The bounding box of everything that is not background, below the panel."""
    bg = bytes(BACKGROUND)
    row_bg = bg * shot.width
    left, right, top, bottom = shot.width, -1, None, None
    for y in range(PANEL, shot.height):
        row = shot.rgb[y * shot.width * 3:(y + 1) * shot.width * 3]
        if y < PANEL + LAUNCHER_TIP[1]:
            # Where the launcher's tooltip hangs below the panel.
            row = row_bg[:3 * LAUNCHER_TIP[0]] + row[3 * LAUNCHER_TIP[0]:]
        if row == row_bg:
            continue
        top = y if top is None else top
        bottom = y
        x = 0
        while row[3 * x:3 * x + 3] == bg:
            x += 1
        left = min(left, x)
        x = shot.width - 1
        while row[3 * x:3 * x + 3] == bg:
            x -= 1
        right = max(right, x)
    return None if top is None else (left, top, right, bottom)


class WaylandTest(BrowserTestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display(1024, 768)
        try:
            cls.session = WaylandSession(cls.display)
        except Exception:
            cls.display.stop()
            raise
        cls.server = PageServer(PAGES)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.session.stop()
        cls.display.stop()

    def make_home(self):
        home = tempfile.mkdtemp(prefix="tavrel-home-")
        os.makedirs(os.path.join(home, "config", "tavrel"))
        with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
            f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % self.server.port)
        self.addCleanup(shutil.rmtree, home, True)
        return home

    def launch(self, args, home=None, env=None):
        return self.launch_on(self.session.client_env(), args, home, env)

    def launch_on(self, client_env, args, home=None, env=None):
        b = Browser(NoDisplay(self.display, client_env), args, home=home or self.make_home(),
                    env=dict(env or {}, TAVREL_TRACE="1"))
        self.addCleanup(b.stop)
        return b

    def start(self):
        b = self.launch([self.server.url("/one")])
        self.assertTrue(wait_until(lambda: "/one" in self.server.requests, 20), b.output()[-3000:])
        with open("/proc/%d/environ" % b.proc.pid, "rb") as f:
            environ = f.read().split(b"\0")
        self.assertFalse([v for v in environ if v.startswith(b"DISPLAY=")])
        box = wait_until(lambda: self.settled_box(), 20)
        self.assertTrue(box, "no window on the compositor's output")
        return b, box

    def settled_box(self):
        # The compositor draws the pointer into its picture: it waits on the
        # panel's launcher, whose tooltip window_box looks past. (Parked
        # elsewhere on the panel, the compositor's pointer was seen to stop
        # following the X server's.)
        self.display.move(2, 2)
        a = window_box(self.display.screenshot())
        time.sleep(0.3)
        b = window_box(self.display.screenshot())
        return a if a and a == b else None

    def size(self, box):
        return box[2] - box[0] + 1, box[3] - box[1] + 1

    def test_a_window_of_its_own_on_the_compositor(self):
        b, box = self.start()
        left, top = box[0], box[1]
        # A surface at the size the window always opens at, whose last row
        # and column lie outside the window's shape: the compositor shows
        # what is behind them, and behind the cut corners.
        self.assertEqual(self.size(box), (MAIN_SIZE[0] - 1, MAIN_SIZE[1] - 1))
        shot = self.display.screenshot()
        right, bottom = box[2], box[3]
        for x, y, inward in ((left, top, 1), (right, top, -1), (left, bottom, 1), (right, bottom, -1)):
            self.assertEqual(shot.pixel(x, y), BACKGROUND, (x, y))
            # Beside the corner the frame is drawn.
            self.assertIn(shot.pixel(x + inward, y), FRAME_RINGS, (x, y))
        self.assertEqual(shot.pixel(right + 1, top + 100), BACKGROUND)

        # Keys come through the compositor: Ctrl+T opens the home page in a
        # second tab.
        self.display.click(left + 400, top + 300)
        self.display.key("ctrl+t")
        self.assertTrue(wait_until(lambda: "/?pj" in self.server.requests, 10), self.server.requests)
        self.assertTrue(wait_until(lambda: re.search(r"event TitleChange .* Home", b.output()), 10))

        # A drag of the title label moves the window through the compositor,
        # towards the middle of the output: weston puts a new window anywhere
        # it fits, and one dragged past the edge would seem narrower.
        step = 6 if left < (self.display.width - MAIN_SIZE[0]) // 2 else -6
        self.display.move(left + 300, top + 10)
        self.display.run(["xdotool", "mousedown", "1"])
        for i in range(1, 11):
            self.display.move(left + 300 + step * i, top + 10 + 4 * i)
            time.sleep(0.1)
        self.display.run(["xdotool", "mouseup", "1"])
        moved = wait_until(lambda: (lambda bx: bx if bx and bx[:2] != box[:2] else None)(self.settled_box()), 10)
        self.assertTrue(moved, "the window did not move")
        self.assertEqual(self.size(moved), self.size(box), (box, moved))

        # The title label's double click maximises through the compositor,
        # over all of the output but its panel, and a second brings it back.
        time.sleep(0.9)
        self.display.move(moved[0] + 300, moved[1] + 10)
        self.display.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
        full = (0, PANEL, self.display.width - 1, self.display.height - 1)
        self.assertTrue(wait_until(lambda: self.settled_box() == full, 10), self.settled_box())
        self.assertIn("maximised", b.output())
        # The restore button stands where maximise stood: the window knows it is maximised.
        time.sleep(0.9)
        self.display.move(300, PANEL + 10)
        self.display.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
        # Where the compositor puts it back is its own affair (it may hang
        # past the output's edge); the size is the one it had.
        sizes = lambda: re.findall(r"report 1:0 size (\d+x\d+)", b.output())
        self.assertTrue(wait_until(lambda: sizes()[-1] == "%dx%d" % MAIN_SIZE, 10), sizes())
        self.assertTrue(wait_until(lambda: self.settled_box() != full, 10), "the window stayed maximised")
        self.assertTrue(b.running())

    def test_a_later_start_opens_its_own_window_and_asks_the_first_to_restore(self):
        first, box = self.start()
        # The first start with an address owns the display's instance name
        # once its loop runs.
        self.assertTrue(wait_until(lambda: self.session.bus.name_owned(instance_name(self.session.socket)), 10))

        # A later start with an address asks the first window to come back,
        # which is not minimised and stays as it is, and opens its own
        # window with its page; the first gets no tab.
        second = self.launch([self.server.url("/two")])
        self.assertTrue(wait_until(lambda: "/two" in self.server.requests, 20), second.output()[-2000:])
        self.assertTrue(wait_until(lambda: RESTORE_ASKED.search(first.output()), 10), first.output()[-2000:])
        self.assertEqual(RESTORE_ASKED.findall(first.output()), [("not minimised", "no token")])
        self.assertTrue(wait_until(lambda: re.search(r"event TitleChange .* Two", second.output()), 10))
        self.assertIn("report 1:0 size %dx%d" % MAIN_SIZE, second.output())
        self.assertTrue(second.running())
        self.assertNotIn("Two", first.output())
        second.stop()
        self.assertTrue(wait_until(lambda: self.settled_box() == box, 10))

        # Minimised with its own button, the first window is minimised for
        # the next start. (Weston keeps it in sight, and offers no
        # activation that could bring it back: what it shows is the later
        # start's own window.)
        self.display.click(box[0] + 751 + 13, box[1] + 3 + 8)
        self.assertTrue(wait_until(lambda: "set 1:0 prop WindowState = 2" in first.output(), 10))
        third = self.launch([self.server.url("/three")])
        self.assertTrue(wait_until(lambda: "/three" in self.server.requests, 20), third.output()[-2000:])
        self.assertTrue(wait_until(lambda: len(RESTORE_ASKED.findall(first.output())) == 2, 10))
        self.assertEqual(RESTORE_ASKED.findall(first.output())[-1], ("minimised", "no token"))
        self.assertTrue(wait_until(lambda: re.search(r"event TitleChange .* Three", third.output()), 10))
        self.assertTrue(first.running() and third.running())
        self.assertNotIn("Three", first.output())

    def test_instances_on_two_compositors_do_not_see_each_other(self):
        # A second compositor of the same user, beside the first in its
        # runtime directory, on the same session bus.
        log = open(os.path.join(self.session.runtime, "weston2.log"), "wb")
        other = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman", "--socket=tavrel-test2",
                                  "--width=640", "--height=480"],
                                 env=self.display.env({"XDG_RUNTIME_DIR": self.session.runtime}),
                                 stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: (other.terminate(), other.wait(10), log.close()))
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(self.session.runtime, "tavrel-test2")), 15))
        there = dict(self.session.client_env(), WAYLAND_DISPLAY="tavrel-test2")
        launch_there = lambda path: self.launch_on(there, [self.server.url(path)])

        first = self.launch([self.server.url("/one")])
        self.assertTrue(wait_until(lambda: self.session.bus.name_owned(instance_name(self.session.socket)), 20))
        # The first start there is the marked one there, and a later start
        # there asks it, not the one here.
        first_there = launch_there("/two")
        self.assertTrue(wait_until(lambda: self.session.bus.name_owned(instance_name("tavrel-test2")), 20),
                        first_there.output()[-2000:])
        later_there = launch_there("/three")
        self.assertTrue(wait_until(lambda: RESTORE_ASKED.search(first_there.output()), 20), later_there.output()[-2000:])
        time.sleep(0.5)
        self.assertEqual(RESTORE_ASKED.findall(first.output()), [])
        self.assertTrue(first.running() and first_there.running() and later_there.running())


SWAY_USER = "swaytest"  # sway refuses to run as root


def sway_user():
    try:
        pwd.getpwnam(SWAY_USER)
        return SWAY_USER
    except KeyError:
        return None


class SwaySession:
    """sway on the test's X server, whose X11 backend lends it a keyboard
    and a pointer (a launcher's token is made from the focus they give),
    run as a user of its own. The browser (root) reaches its socket through
    a runtime directory of root's, which keeps the browser's lock private."""

    def __init__(self, display):
        require_tools("sway", "swaymsg", "runuser", "xhost")
        self.display, self.procs = display, []
        user = sway_user()
        if os.getuid() != 0 or not user:
            raise unittest.SkipTest("sway runs as the user %s, started by root" % SWAY_USER)
        display.run(["xhost", "+si:localuser:" + user])
        self.sway_runtime = tempfile.mkdtemp(prefix="tavrel-sway-")
        config = os.path.join(self.sway_runtime, "config")
        with open(config, "w") as f:
            # The browser's windows float at their own size, without sway's
            # borders: its buttons lie where the window's layout puts them.
            f.write("output * resolution %dx%d\nfocus_on_window_activation focus\nxwayland disable\n"
                    "default_border none\ndefault_floating_border none\n"
                    "for_window [app_id=\"tavrel\"] floating enable\n"
                    % (display.width, display.height))
        shutil.chown(self.sway_runtime, user)
        os.chmod(self.sway_runtime, 0o700)
        self.log = open(os.path.join(self.sway_runtime, "sway.log"), "wb")
        self.procs.append(subprocess.Popen(
            ["runuser", "-u", user, "--", "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + self.sway_runtime,
             "XDG_RUNTIME_DIR=" + self.sway_runtime, "DISPLAY=" + display.name, "WLR_BACKENDS=x11",
             "WLR_RENDERER=pixman", "sway", "-c", config], stdout=self.log, stderr=subprocess.STDOUT))
        sockets = lambda: [n for n in os.listdir(self.sway_runtime) if re.match(r"wayland-\d+$", n)] and \
            [n for n in os.listdir(self.sway_runtime) if n.startswith("sway-ipc.")]
        if not wait_until(sockets, 15):
            self.stop()
            raise RuntimeError("sway did not start")
        self.socket = [n for n in os.listdir(self.sway_runtime) if re.match(r"wayland-\d+$", n)][0]
        self.ipc = os.path.join(self.sway_runtime, [n for n in os.listdir(self.sway_runtime)
                                                    if n.startswith("sway-ipc.")][0])
        self.runtime = tempfile.mkdtemp(prefix="tavrel-wl-")
        os.chmod(self.runtime, 0o700)
        os.symlink(os.path.join(self.sway_runtime, self.socket), os.path.join(self.runtime, self.socket))
        self.bus = SessionBus()

    def client_env(self):
        return {"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime, "GDK_BACKEND": "wayland",
                "DBUS_SESSION_BUS_ADDRESS": self.bus.address}

    def windows(self):
        """sway's windows, as its tree lists them."""
        out = subprocess.run(["swaymsg", "-s", self.ipc, "-t", "get_tree"], capture_output=True, text=True).stdout
        found = []
        def walk(node):
            if node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        if out:
            walk(json.loads(out))
        return found

    def command(self, text):
        subprocess.run(["swaymsg", "-s", self.ipc, text], check=True, capture_output=True)

    def focused_pid(self):
        """The process whose window has the focus, as sway says."""
        return next((w["pid"] for w in self.windows() if w.get("focused")), None)

    def focus_watch(self):
        """The processes whose windows take the focus from now on, in order,
        as sway tells its subscribers."""
        p = subprocess.Popen(["swaymsg", "-s", self.ipc, "-m", "-r", "-t", "subscribe", '["window"]'],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        pids = []
        def read():
            for line in p.stdout:
                try:
                    event = json.loads(line)
                except ValueError:
                    continue
                if event.get("change") == "focus":
                    pids.append(event.get("container", {}).get("pid"))
        threading.Thread(target=read, daemon=True).start()
        return p, pids

    def stop(self):
        if getattr(self, "bus", None):
            self.bus.stop()
        for p in self.procs:
            end_process(p)
        self.log.close()
        shutil.rmtree(self.sway_runtime, ignore_errors=True)
        if getattr(self, "runtime", None):
            shutil.rmtree(self.runtime, ignore_errors=True)


@unittest.skipUnless(os.environ.get("TAVREL_ACTIVATION_LAUNCHER"), "TAVREL_ACTIVATION_LAUNCHER names no built launcher")
class SwayActivationTest(WaylandTest):
    """Where the compositor offers activation (sway), the minimised earlier
    window comes back on the token of the launcher that started the later
    one, and one in sight is left alone."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display(1024, 768)
        try:
            cls.session = SwaySession(cls.display)
        except BaseException:
            cls.display.stop()
            raise
        cls.server = PageServer(PAGES)

    # The weston cases are WaylandTest's own; here only activation is looked at.
    test_a_window_of_its_own_on_the_compositor = None
    test_a_later_start_opens_its_own_window_and_asks_the_first_to_restore = None
    test_instances_on_two_compositors_do_not_see_each_other = None

    def launcher(self):
        """The launcher's window, focused, and the token it was given."""
        env = dict(os.environ, **self.session.client_env())
        env.pop("DISPLAY", None)
        p = subprocess.Popen([os.environ["TAVREL_ACTIVATION_LAUNCHER"]], env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        def done():
            p.stdin.close()
            p.wait(5)
            p.stdout.close()
            p.stderr.close()
        self.addCleanup(done)
        token = p.stdout.readline().decode().strip()
        self.assertTrue(token, p.stderr.read().decode() if p.poll() is not None else "no token")
        self.assertTrue(wait_until(lambda: self.session.focused_pid() == p.pid, 10))
        return p, token

    def test_only_the_minimised_first_window_comes_back_on_the_launchers_token(self):
        first = self.launch([self.server.url("/one")])
        self.assertTrue(wait_until(lambda: "/one" in self.server.requests, 20), first.output()[-3000:])
        self.assertTrue(wait_until(lambda: self.session.bus.name_owned(instance_name(self.session.socket)), 10))
        self.assertTrue(wait_until(lambda: self.session.focused_pid() == first.proc.pid, 10))
        watch, focused = self.session.focus_watch()
        self.addCleanup(lambda: (watch.terminate(), watch.wait(5), watch.stdout.close()))

        # Not minimised, the first window stays where it is, even with the
        # launcher's token: the later start's own window takes the focus.
        launcher, token = self.launcher()
        second = self.launch([self.server.url("/two")], env={"XDG_ACTIVATION_TOKEN": token})
        self.assertTrue(wait_until(lambda: "/two" in self.server.requests, 20), second.output()[-2000:])
        self.assertTrue(wait_until(lambda: RESTORE_ASKED.search(first.output()), 10), first.output()[-2000:])
        self.assertEqual(RESTORE_ASKED.findall(first.output()), [("not minimised", "a token")])
        self.assertTrue(wait_until(lambda: self.session.focused_pid() == second.proc.pid, 10))
        ours = lambda: sorted(w["pid"] for w in self.session.windows() if w.get("app_id") == "tavrel")
        self.assertEqual(ours(), sorted([first.proc.pid, second.proc.pid]))
        time.sleep(0.5)
        self.assertNotIn(first.proc.pid, focused)
        self.assertNotIn("Two", first.output())

        # Minimised with its own button (sway keeps it in sight, but the
        # program cannot know that), the first comes back on the token of
        # the launcher that started the next one.
        rect = next(w["rect"] for w in self.session.windows() if w["pid"] == first.proc.pid)
        # sway put the later window on top of it.
        self.session.command("[pid=%d] move position 0 %d" % (second.proc.pid, rect["y"] + rect["height"] - 40))
        time.sleep(0.3)
        self.display.click(rect["x"] + 751 + 13, rect["y"] + 3 + 8)
        self.assertTrue(wait_until(lambda: "set 1:0 prop WindowState = 2" in first.output(), 10))
        launcher, token = self.launcher()
        del focused[:]
        third = self.launch([self.server.url("/three")], env={"XDG_ACTIVATION_TOKEN": token})
        self.assertTrue(wait_until(lambda: "/three" in self.server.requests, 20), third.output()[-2000:])
        self.assertTrue(wait_until(lambda: len(RESTORE_ASKED.findall(first.output())) == 2, 10))
        self.assertEqual(RESTORE_ASKED.findall(first.output())[-1], ("minimised", "a token"))
        self.assertTrue(wait_until(lambda: first.proc.pid in focused, 10), focused)
        self.assertIn(third.proc.pid, ours())
        self.assertNotIn("Three", first.output())


if __name__ == "__main__":
    unittest.main()
