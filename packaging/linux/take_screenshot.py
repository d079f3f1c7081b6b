#!/usr/bin/env python3
"""Takes the screenshot the AppStream metainfo shows: the program built in
BUILD_DIR on a private X server, a page of its own served from 127.0.0.1,
the main window alone.

    take_screenshot.py BUILD_DIR OUT.png
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "gui"))
import tavrel_gui  # noqa: E402

PAGE = """<!doctype html><html lang="zh-CN"><head><meta charset="utf-8"><title>欢迎使用</title>
<style>body{font-family:sans-serif;margin:48px;color:#223;background:#f6f8fb}
h1{font-weight:600;color:#1a4f8b}p{font-size:18px;line-height:1.7;max-width:36em}</style></head>
<body><h1>在标签页中浏览网页</h1>
<p>在地址栏输入网址或关键字，按回车在当前标签页打开，按 Ctrl+回车在新标签页打开。</p>
<p>标签栏可以放在网页上方或下方，在“配置”中选择。</p></body></html>"""


def main():
    build, out = sys.argv[1], sys.argv[2]
    os.environ.setdefault("TAVREL_BINARY", os.path.abspath(os.path.join(build, "tavrel")))
    display = tavrel_gui.Display()
    home = tempfile.mkdtemp(prefix="tavrel-shot-")
    try:
        with tavrel_gui.PageServer({"/": PAGE.replace("欢迎使用", "主页"), "/welcome": PAGE}) as server:
            # A new tab opens the home page, which must not be an outside site.
            os.makedirs(os.path.join(home, "config", "tavrel"))
            with open(os.path.join(home, "config", "tavrel", "settings"), "w") as f:
                f.write("TAVREL-SETTINGS 1\nHKCU\\\\kst\\\\homehost\\\\=127.0.0.1:%d\n" % server.port)
            with tavrel_gui.Browser(display, [server.url("/welcome")], home=home) as browser:
                window = browser.main_window()
                if not tavrel_gui.wait_until(lambda: "欢迎使用" in window.title(), 20):
                    raise SystemExit("the page did not load:\n" + browser.output()[-2000:])
                display.key("ctrl+t")
                tavrel_gui.wait_until(lambda: "主页" in window.title(), 10)
                display.key("ctrl+1")
                tavrel_gui.wait_until(lambda: "欢迎使用" in window.title(), 10)
                # The status strip's fade and the first paint settle.
                tavrel_gui.wait_until(lambda: False, 2.0)
                subprocess.run(["import", "-window", str(window.id), out], env=display.env(), check=True,
                               timeout=30)
    finally:
        display.stop()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
