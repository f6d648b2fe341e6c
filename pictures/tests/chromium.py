"""Headless Chromium driven through its DevTools protocol over a pipe (--remote-debugging-pipe).

Python's standard library alone: messages are JSON texts, each ended by a NUL byte, written to the
browser's fd 3 and read from its fd 4. The browser gets a fresh profile folder, no network
services of its own, and --no-sandbox only when run as root.

As a program, renders pages to PNG the way the tests do:
    chromium.py PAGE PNG [WIDTH]
"""

import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--disable-extensions", "--hide-scrollbars",
         "--mute-audio", "--remote-debugging-pipe"]


class BrowserError(Exception):
    pass


def file_url(path):
    return urllib.parse.urljoin("file:", urllib.request.pathname2url(os.path.abspath(path)))


class Chromium:
    def __init__(self, executable=None, timeout=30.0):
        self.executable = executable or shutil.which("chromium") or shutil.which("chromium-browser")
        if not self.executable:
            raise BrowserError("no chromium on the PATH")
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="chromium-profile-")
        flags = FLAGS + [f"--user-data-dir={self.profile}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        to_browser_read, self._write = os.pipe()
        self._read, from_browser_write = os.pipe()

        def descriptors():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen([self.executable, *flags, "about:blank"], preexec_fn=descriptors,
                                        pass_fds=(3, 4), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def close(self):
        try:
            if self.process.poll() is None:
                try:
                    self._send("Browser.close", {}, wait=False)
                except OSError:
                    pass
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
        finally:
            for fd in (self._read, self._write):
                try:
                    os.close(fd)
                except OSError:
                    pass
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _message(self, deadline):
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError("no answer from the browser in time")
            ready, _, _ = select.select([self._read], [], [], left)
            if ready:
                chunk = os.read(self._read, 1 << 20)
                if not chunk:
                    raise BrowserError("the browser closed its pipe")
                self._buffer += chunk
        text, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(text)

    def _send(self, method, params, session=None, wait=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._write, data):]
        if not wait:
            return None
        deadline = time.monotonic() + self.timeout
        while True:
            reply = self._message(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise BrowserError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_for(self, method, session, deadline):
        for i, event in enumerate(self.events):
            if event["method"] == method and event.get("sessionId") == session:
                return self.events.pop(i)
        while True:
            event = self._message(deadline)
            if "method" in event:
                if event["method"] == method and event.get("sessionId") == session:
                    return event
                self.events.append(event)

    def open(self, width, height):
        target = self._send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self._send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        for domain in ("Page", "Runtime", "Log", "Network"):
            self._send(f"{domain}.enable", {}, session)
        page.size(width, height)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def call(self, method, params=None):
        return self.browser._send(method, params or {}, self.session)

    def size(self, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": int(width), "height": int(height), "deviceScaleFactor": 1, "mobile": False})

    def load(self, url):
        """Loads `url` and returns the problems the browser reported while loading it."""
        self.browser.events = [e for e in self.browser.events if e.get("sessionId") != self.session]
        self.call("Page.bringToFront")  # a page in the background gets no animation frames
        self.call("Page.navigate", {"url": url})
        self.browser.wait_for("Page.loadEventFired", self.session, time.monotonic() + self.browser.timeout)
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        problems = []
        for event in self.browser.events:
            if event.get("sessionId") != self.session:
                continue
            method, params = event["method"], event["params"]
            if method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
                problems.append("console: " + " ".join(str(a.get("value", a.get("description"))) for a in params["args"]))
            elif method == "Runtime.exceptionThrown":
                problems.append("exception: " + params["exceptionDetails"].get("text", ""))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                problems.append("log: " + params["entry"]["text"] + " " + params["entry"].get("url", ""))
            elif method == "Network.loadingFailed":
                problems.append("load failed: " + params.get("errorText", ""))
        return problems

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in result:
            raise BrowserError(f"script failed: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def screenshot(self, path):
        """Writes the whole page as PNG; returns (width, height) in pixels."""
        self.call("Page.bringToFront")
        width, height = self.evaluate(
            "(e => e instanceof SVGSVGElement ? [e.width.baseVal.value, e.height.baseVal.value]"
            " : [e.scrollWidth, e.scrollHeight])(document.documentElement)")
        width, height = int(round(width)), int(round(height))
        self.size(width, height)
        data = base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"})["data"])
        with open(path, "wb") as out:
            out.write(data)
        return width, height

    def ink(self, png_path):
        """Fraction of the PNG's pixels that are not near-white, counted by the browser's canvas.
        Call it on a blank page (about:blank): a file page may not read the data back."""
        with open(png_path, "rb") as f:
            data = base64.b64encode(f.read()).decode()
        self.call("Page.bringToFront")
        return self.evaluate(
            "new Promise((resolve, reject) => { const image = new Image();"
            " image.onload = () => { const c = document.createElement('canvas');"
            " c.width = image.width; c.height = image.height; const g = c.getContext('2d');"
            " g.drawImage(image, 0, 0); const p = g.getImageData(0, 0, c.width, c.height).data; let ink = 0;"
            " for (let i = 0; i < p.length; i += 4) if (p[i] < 235 || p[i + 1] < 235 || p[i + 2] < 235) ++ink;"
            " resolve(ink / (p.length / 4)); };"
            " image.onerror = () => reject(new Error('not a PNG'));"
            f" image.src = 'data:image/png;base64,{data}'; }})")


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    width = int(sys.argv[3]) if len(sys.argv) == 4 else 1000
    with Chromium() as browser:
        page = browser.open(width, 600)
        problems = page.load(file_url(sys.argv[1]))
        page.screenshot(sys.argv[2])
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
