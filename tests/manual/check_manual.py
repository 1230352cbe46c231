#!/usr/bin/env python3
"""Checks the built user manual in a real browser (headless Chromium) and against the plug-in.

    check_manual.py browser <manual folder> <screenshot folder>
    check_manual.py parameters <manual folder> <orvan-render>

browser: every page is loaded at a 1280-pixel and at a 390-pixel wide window. Every picture must
have loaded, every link must lead to a file of the manual (and to an anchor that exists there),
no page may scroll sideways, and nothing inside a page may either (a table or a block of text
wider than its box: on a phone the tables stack their rows). The pages must hold no script and name no outside address.
Screenshots of each page at both widths go to the screenshot folder.

parameters: the parameter table of each language must list the plug-in's parameters in its
order, with the IDs, ranges, defaults and units that orvan-render --help gives.

Standard library only; Chromium is driven through its DevTools protocol over a pipe.
"""

import base64
import fcntl
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from urllib.parse import unquote, urlparse

WIDTHS = ((1280, 900), (390, 844))


class Failures:
    def __init__(self):
        self.messages = []

    def __call__(self, message):
        self.messages.append(message)
        print(f"FAIL: {message}", file=sys.stderr)

    def exit(self):
        if self.messages:
            print(f"{len(self.messages)} failure(s)", file=sys.stderr)
            sys.exit(1)
        print("all checks passed")


def pages_of(manual):
    pages = sorted(manual.rglob("*.html"))
    if not pages:
        sys.exit(f"no pages in {manual}")
    return pages


# --- what the page source may not hold --------------------------------------------------------------

class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.references, self.ids, self.scripts, self.handlers = [], set(), 0, []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script":
            self.scripts += 1
        for name in ("href", "src"):
            if attrs.get(name) is not None:
                self.references.append((tag, attrs[name]))
        if "id" in attrs:
            self.ids.add(attrs["id"])
        self.handlers += [name for name in attrs if name.startswith("on")]


def parse(page):
    parser = Links()
    parser.feed(page.read_text(encoding="utf-8"))
    return parser


def check_source(manual, fail):
    for css in manual.rglob("*.css"):
        if re.search(r"url\(|@import", css.read_text(encoding="utf-8")):
            fail(f"{css}: the stylesheet loads something")
    for page in pages_of(manual):
        links = parse(page)
        if links.scripts or links.handlers:
            fail(f"{page}: holds script ({links.scripts} script elements, handlers {links.handlers})")
        for tag, reference in links.references:
            target = urlparse(reference)
            if target.scheme or target.netloc or reference.startswith("//"):
                fail(f"{page}: <{tag}> names an outside address: {reference}")
                continue
            path = (page.parent / unquote(target.path)).resolve() if target.path else page.resolve()
            if not path.is_relative_to(manual.resolve()):
                fail(f"{page}: {reference} leads out of the manual")
            elif not path.is_file():
                fail(f"{page}: {reference} leads nowhere")
            elif target.fragment and target.fragment not in parse(path).ids:
                fail(f"{page}: {reference}: no anchor #{target.fragment} in {path.name}")


# --- the browser ---------------------------------------------------------------------------------------

class Browser:
    """Headless Chromium, driven over --remote-debugging-pipe (fd 3 in, fd 4 out)."""

    def __init__(self):
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if not chromium:
            sys.exit("chromium is not installed (scripts/setup.sh installs it)")
        self.profile = tempfile.mkdtemp(prefix="orvan-manual-browser-")
        to_browser_read, to_browser_write = os.pipe()
        from_browser_read, from_browser_write = os.pipe()
        # Out of the way of 3 and 4, which the child's copies take.
        high = [fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in (to_browser_read, from_browser_write)]
        for fd in (to_browser_read, from_browser_write):
            os.close(fd)

        def child_pipes():
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        arguments = [chromium, "--headless", "--remote-debugging-pipe", "--disable-gpu", "--no-first-run",
                     "--no-default-browser-check", "--disable-extensions", "--hide-scrollbars",
                     "--allow-file-access-from-files", f"--user-data-dir={self.profile}", "about:blank"]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")
        self.process = subprocess.Popen(arguments, preexec_fn=child_pipes, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for fd in high:
            os.close(fd)
        self.out = os.fdopen(to_browser_write, "wb", buffering=0)
        self.inp = os.fdopen(from_browser_read, "rb", buffering=0)
        self.buffer = b""
        self.next_id = 0
        self.events = []

        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=True)

    def _read_message(self):
        while b"\0" not in self.buffer:
            chunk = self.inp.read(1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, _, self.buffer = self.buffer.partition(b"\0")
        return json.loads(message)

    def call(self, method, params=None, session=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        self.out.write(json.dumps(message).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def wait_for(self, event):
        while True:
            for i, message in enumerate(self.events):
                if message.get("method") == event:
                    del self.events[i]
                    return message
            self.events.append(self._read_message())

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"]["value"]

    def load(self, path, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600}, session=True)
        self.events.clear()
        self.call("Page.navigate", {"url": path.resolve().as_uri()}, session=True)
        self.wait_for("Page.loadEventFired")

    def screenshot(self, file):
        data = self.call("Page.captureScreenshot", {"format": "png"}, session=True)["data"]
        file.write_bytes(base64.b64decode(data))

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)


# What the page reports of itself once loaded: its widths, its pictures, its links, and every box
# that holds more than it shows sideways.
INSPECT = """JSON.stringify({
    viewport: window.innerWidth,
    scrollWidth: document.documentElement.scrollWidth,
    bodyFont: parseFloat(getComputedStyle(document.body).fontSize),
    images: Array.from(document.images).map(i => ({src: i.getAttribute('src'), ok: i.complete && i.naturalWidth > 0,
                                                    right: i.getBoundingClientRect().right})),
    overflowing: Array.from(document.querySelectorAll('body *')).filter(e => e.scrollWidth > e.clientWidth + 1
                     && getComputedStyle(e).overflowX !== 'visible').map(e => e.tagName + '.' + e.className),
})"""


def check_browser(manual, shots, fail):
    shots.mkdir(parents=True, exist_ok=True)
    browser = Browser()
    try:
        for page in pages_of(manual):
            name = "-".join(page.relative_to(manual).with_suffix("").parts)
            for width, height in WIDTHS:
                browser.load(page, width, height)
                seen = json.loads(browser.evaluate(INSPECT))
                where = f"{page.relative_to(manual)} at {width} px"
                if seen["viewport"] != width:
                    fail(f"{where}: the window is {seen['viewport']} px wide")
                if seen["scrollWidth"] > width:
                    fail(f"{where}: the page is {seen['scrollWidth']} px wide and scrolls sideways")
                if seen["bodyFont"] < 14:
                    fail(f"{where}: the text is {seen['bodyFont']} px, too small to read")
                for image in seen["images"]:
                    if not image["ok"]:
                        fail(f"{where}: the picture {image['src']} did not load")
                    if image["right"] > width:
                        fail(f"{where}: the picture {image['src']} reaches past the window ({image['right']} px)")
                if seen["overflowing"]:
                    fail(f"{where}: wider than their box: {', '.join(seen['overflowing'])}")
                browser.screenshot(shots / f"{name}-{width}.png")
                # A language's page also where its window picture and its parameter table are.
                if page.parent != manual:
                    for anchor in ("window", "controls"):
                        browser.evaluate(f"document.getElementById('{anchor}').scrollIntoView(), 0")
                        browser.screenshot(shots / f"{name}-{width}-{anchor}.png")
    finally:
        browser.close()


# --- the parameter tables ----------------------------------------------------------------------------

class Table(html.parser.HTMLParser):
    """The rows of the table whose rows carry id="param-..."."""

    def __init__(self):
        super().__init__()
        self.rows, self.row, self.cell = [], None, None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tr" and (attrs.get("id") or "").startswith("param-"):
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"

    def handle_endtag(self, tag):
        if tag == "td" and self.row is not None and self.cell is not None:
            self.row.append(self.cell.strip())
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def plain_number(text):
    return float(text.replace("−", "-").replace(",", "."))


def help_parameters(render):
    """(id, start, end, default, unit, name) from orvan-render --help; switches as 0 .. 1."""
    text = subprocess.run([render, "--help"], capture_output=True, text=True, check=True).stdout
    rows, table = [], False
    for line in text.splitlines():
        if line.startswith("  ID "):
            table = True
            continue
        if table and not line.strip():
            break
        if table:
            match = re.match(r"\s+(\S+)\s+(?:(\S+) to (\S+) (\S+)|0 \(off\) or 1 \(on\))\s+(\S+)(?: (Hz|dB))?\s+(.+)$", line)
            if not match:
                raise RuntimeError(f"cannot read this line of orvan-render --help: {line!r}")
            pid, start, end, unit, default, _, name = match.groups()
            if start is None:
                rows.append((pid, 0.0, 1.0, float(default), "", name))
            else:
                rows.append((pid, float(start), float(end), float(default), unit, name))
    return rows


SWITCH_WORDS = {"en": ("off", "on"), "es": ("apagado", "prendido")}


def check_parameters(manual, render, fail):
    expected = help_parameters(render)
    if len(expected) < 10:
        fail(f"orvan-render --help lists only {len(expected)} parameters")
    for lang, (off, on) in SWITCH_WORDS.items():
        page = manual / lang / "index.html"
        table = Table()
        table.feed(page.read_text(encoding="utf-8"))
        found = []
        for row in table.rows:
            if len(row) != 5:
                fail(f"{lang}: a parameter row has {len(row)} cells: {row}")
                continue
            control, pid, value_range, default, unit = row
            name = control.split("\n")[-1]
            if value_range == f"{on} / {off}":
                if default not in (off, on):
                    fail(f"{lang}: {pid}: a switch's default reads {default!r}")
                    continue
                found.append((pid, 0.0, 1.0, 1.0 if default == on else 0.0, unit, name))
            else:
                start, _, end = value_range.partition(" … ")
                found.append((pid, plain_number(start), plain_number(end), plain_number(default), unit, name))
        if len(found) != len(expected):
            fail(f"{lang}: the parameter table has {len(found)} rows, the plug-in {len(expected)} parameters")
        for index, (manual_row, plugin_row) in enumerate(zip(found, expected)):
            if manual_row != plugin_row:
                fail(f"{lang}: parameter {index}: the manual says {manual_row}, the plug-in {plugin_row}")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("browser", "parameters"):
        sys.exit(__doc__)
    manual = Path(sys.argv[2])
    fail = Failures()
    if sys.argv[1] == "browser":
        check_source(manual, fail)
        check_browser(manual, Path(sys.argv[3]), fail)
    else:
        check_parameters(manual, sys.argv[3], fail)
    fail.exit()


if __name__ == "__main__":
    main()
