"""The question bar above the page, read from the program's trace: where its
buttons were placed, what it asks, whether it shows."""

import re
import time

STAMP = r"(?:[0-9.]+ )?"
BAR, TEXT, ALLOW, REFUSE, ALWAYS, CLOSE = 80, 81, 82, 83, 84, 85
SIZES = {ALLOW: (72, 24), REFUSE: (72, 24), ALWAYS: (80, 24), CLOSE: (28, 24)}


def last_set(browser, control, prop):
    """The last value the program wrote to a main-window control's property."""
    found = re.findall(r"^tavrel: %sset 1:%d prop %s = (.*)$" % (STAMP, control, prop), browser.output(), re.M)
    return found[-1] if found else None


def shows(browser):
    return last_set(browser, BAR, "Visible") == "1"


def question(browser):
    return last_set(browser, TEXT, "Caption") or ""


def times_shown(browser):
    """How often the bar came up."""
    seen = re.findall(r"^tavrel: %sset 1:%d prop Visible = ([01])$" % (STAMP, BAR), browser.output(), re.M)
    return sum(1 for before, now in zip(["0"] + seen, seen) if before == "0" and now == "1")


def click(browser, window, button):
    """A click in the middle of one of the bar's buttons, once the bar has
    been laid out and drawn."""
    def placed():
        out = browser.output()
        shown = out.rfind("set 1:%d prop Visible = 1\n" % BAR)
        return shown >= 0 and out.find("set 1:%d prop Left = " % button, shown) >= 0
    deadline = time.time() + 5
    while not placed() and time.time() < deadline:
        time.sleep(0.05)
    time.sleep(0.3)
    x, y = int(last_set(browser, button, "Left")), int(last_set(browser, button, "Top"))
    w, h = SIZES[button]
    # xwininfo now and then answers nothing on a loaded machine: ask again.
    deadline = time.time() + 5
    while window.geometry()[0] is None and time.time() < deadline:
        time.sleep(0.1)
    browser.click_in(window, x + w // 2, y + h // 2)
