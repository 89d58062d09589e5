"""Headless chromium driven through its DevTools protocol, and a static server for the site.

The browser talks over a pipe (--remote-debugging-pipe: commands on its descriptor 3, answers and
events on 4, each message JSON ended by a NUL byte), so nothing but the site's server listens on
a port, and that only on 127.0.0.1.
"""

import base64
import functools
import http.server
import json
import os
import select
import shutil
import tempfile
import threading
import time
import subprocess

CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--remote-debugging-pipe",
]


class BrowserError(Exception):
    pass


class SiteServer:
    """Serves one folder on 127.0.0.1 at a free port, in a thread, until closed."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def log_message(self, *args):
        pass


class Chromium:
    """One headless chromium with a fresh profile, and one page (tab) in it."""

    def __init__(self, executable="chromium", timeout=60, window=(1100, 900)):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="lorq-chromium-")
        self.downloads = os.path.join(self.profile, "downloads")
        os.makedirs(self.downloads)
        flags = CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile, "--window-size=%d,%d" % window]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # chromium refuses to run as root with its sandbox
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def descriptors():
            # Copies above every open descriptor first, so that neither end is overwritten by the
            # other on its way to 3 or 4.
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self._log = open(os.path.join(self.profile, "chromium.log"), "wb")
        self._process = subprocess.Popen([executable] + flags + ["about:blank"], stdin=subprocess.DEVNULL,
                                         stdout=self._log, stderr=subprocess.STDOUT, preexec_fn=descriptors,
                                         pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._next_id = 0
        self._buffer = b""
        self._answers = {}
        self.events = []  # (session, method, params) of every event, in order
        self.session = None

    # The protocol.

    def _send(self, method, params=None, session=None):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        return self._next_id

    def _read_one(self, deadline):
        while b"\0" not in self._buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self._from_browser], [], [], remaining)[0]:
                raise BrowserError("chromium did not answer in %d s" % self.timeout)
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("chromium closed its pipe (see %s)" % self._log.name)
            self._buffer += chunk
        raw, self._buffer = self._buffer.split(b"\0", 1)
        message = json.loads(raw)
        if "id" in message:
            self._answers[message["id"]] = message
        else:
            self.events.append((message.get("sessionId"), message["method"], message.get("params", {})))

    def command(self, method, params=None, session="page"):
        """Sends a command (to the page's session unless session is None) and waits for its answer."""
        target = self.session if session == "page" else session
        number = self._send(method, params, target)
        deadline = time.monotonic() + self.timeout
        while number not in self._answers:
            self._read_one(deadline)
        answer = self._answers.pop(number)
        if "error" in answer:
            raise BrowserError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    def wait_for(self, method, predicate=lambda params: True, start=0):
        """The parameters of the first event of that name from index start on that satisfies predicate."""
        deadline = time.monotonic() + self.timeout
        seen = start
        while True:
            while seen < len(self.events):
                _, name, params = self.events[seen]
                seen += 1
                if name == method and predicate(params):
                    return params
            self._read_one(deadline)

    # The page.

    def open_page(self, url):
        """Opens url in a new tab with console, errors and downloads watched; waits for its load."""
        target = self.command("Target.createTarget", {"url": "about:blank"}, session=None)["targetId"]
        self.session = self.command("Target.attachToTarget", {"targetId": target, "flatten": True},
                                    session=None)["sessionId"]
        self.command("Browser.setDownloadBehavior",
                     {"behavior": "allow", "downloadPath": self.downloads, "eventsEnabled": True}, session=None)
        for domain in ("Page", "Runtime", "Log", "DOM"):
            self.command(domain + ".enable")
        self.navigate(url)

    def navigate(self, url):
        """Loads url in the page and waits for its load event."""
        start = len(self.events)
        self.command("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired", start=start)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, awaited when it is a promise."""
        result = self.command("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                   "returnByValue": True, "userGesture": True})
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            thrown = details.get("exception", {}).get("description") or details.get("text")
            raise BrowserError("the page threw: %s" % thrown)
        return result["result"].get("value")

    def console_errors(self):
        """Every console error, uncaught exception and logged error of the page so far."""
        errors = []
        for _, method, params in self.events:
            if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                errors.append("console: " + " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"]))
            elif method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                errors.append("exception: " + (details.get("exception", {}).get("description") or details.get("text")))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                errors.append("log: " + params["entry"].get("text", "") + " " + params["entry"].get("url", ""))
        return errors

    def set_file(self, selector, path):
        """Chooses a file in the page's file input, as a person does with the file dialog."""
        document = self.command("DOM.getDocument")["root"]["nodeId"]
        node = self.command("DOM.querySelector", {"nodeId": document, "selector": selector})["nodeId"]
        if not node:
            raise BrowserError("no element %s in the page" % selector)
        self.command("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(path)]})

    def drop_file(self, selector, path):
        """Drags a file from outside the browser and drops it on the middle of an element."""
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        data = {"items": [], "files": [os.path.abspath(path)], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.command("Input.dispatchDragEvent", {"type": kind, "x": box[0], "y": box[1], "data": data})

    def press(self, key, code=None, key_code=0, text=None):
        """One key press, sent to whatever has the keyboard focus."""
        down = {"type": "keyDown", "key": key, "code": code or key, "windowsVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.command("Input.dispatchKeyEvent", down)
        self.command("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code or key,
                                                "windowsVirtualKeyCode": key_code})

    def download(self, click_expression):
        """Runs an expression that starts a download; answers the file's suggested name and bytes.
        Chromium lets one page load start ten downloads; the eleventh waits for a permission that
        a headless browser never gives, so a test that downloads more loads the page again."""
        start = len(self.events)
        self.evaluate(click_expression)
        begun = self.wait_for("Browser.downloadWillBegin", start=start)
        self.wait_for("Browser.downloadProgress",
                      lambda p: p["guid"] == begun["guid"] and p["state"] in ("completed", "canceled"), start=start)
        path = os.path.join(self.downloads, begun["suggestedFilename"])
        with open(path, "rb") as file:
            data = file.read()
        os.remove(path)
        return begun["suggestedFilename"], data

    def emulate_phone(self, width, height):
        """Lays the page out as a phone of that many CSS pixels shows it (twice as many dots)."""
        self.command("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})

    def screenshot(self, path):
        """The page as the window shows it, as a PNG file."""
        shot = self.command("Page.captureScreenshot", {"format": "png"})
        with open(path, "wb") as file:
            file.write(base64.b64decode(shot["data"]))

    def close(self):
        try:
            self.command("Browser.close", session=None)
            self._process.wait(timeout=10)
        except (BrowserError, OSError, subprocess.TimeoutExpired):
            self._process.kill()
            self._process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


def js_bytes(data):
    """A JavaScript expression for a Uint8Array of these bytes."""
    return 'Uint8Array.from(atob("%s"), (c) => c.charCodeAt(0))' % base64.b64encode(data).decode()
