"""Headless Chromium over the DevTools protocol, and a static server for the
browser build, for the web tests and the web benchmark.

Debian's chromium and python3-websocket, nothing else: one WebSocket to the
browser, every tab attached to it as a flat session. Browser() starts its own
chromium with a private profile under TMPDIR and removes it again; Site()
serves build-web/site on 127.0.0.1 on a free port, the .gz copy of a file in
its place when the browser accepts gzip, as a static host would.

Screen places are game pixels (800 x 600): a page's viewport is set to
exactly that size, so the canvas, scaled to fit, shows them one to one.
"""
import contextlib
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from palvo_e2e import Failure, _parse_netpbm, check, imagemagick_convert, log  # noqa: E402

try:
    import websocket
except ImportError:   # a Python of its own on PATH: Debian's module is pure Python
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

CHROMIUM = "/usr/lib/chromium/chromium"   # the binary: the launcher script adds nothing we want
WIDTH, HEIGHT = 800, 600
SKIP = 77


def chromium_path():
    for path in (os.environ.get("PALVO_CHROMIUM", ""), CHROMIUM, shutil.which("chromium") or ""):
        if path and os.access(path, os.X_OK):
            return path
    return None


class ProtocolError(Failure):
    pass


class Connection:
    """One DevTools WebSocket: calls wait for their answer; events are kept
    in arrival order for wait_event."""

    def __init__(self, url):
        self.ws = websocket.create_connection(url, suppress_origin=True, enable_multithread=True,
                                              timeout=None)
        self.cond = threading.Condition()
        self.answers = {}
        self.events = []        # (sessionId or None, method, params)
        self.closed = False
        self.next_id = 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        try:
            while True:
                message = json.loads(self.ws.recv())
                with self.cond:
                    if "id" in message:
                        self.answers[message["id"]] = message
                    else:
                        self.events.append((message.get("sessionId"), message["method"],
                                            message.get("params", {})))
                    self.cond.notify_all()
        except Exception:   # the browser went away, or close()
            with self.cond:
                self.closed = True
                self.cond.notify_all()

    def call(self, method, params=None, session=None, timeout=30):
        with self.cond:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.ws.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        with self.cond:
            while ident not in self.answers:
                if self.closed:
                    raise ProtocolError("browser closed during %s" % method)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProtocolError("no answer to %s within %ds" % (method, timeout))
                self.cond.wait(left)
            answer = self.answers.pop(ident)
        if "error" in answer:
            raise ProtocolError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    def mark(self):
        """A place in the event list, for wait_event(since=...)."""
        with self.cond:
            return len(self.events)

    def wait_event(self, method, session=None, since=0, predicate=None, timeout=30):
        """The params of the first event named method after since."""
        deadline = time.monotonic() + timeout
        i = since
        with self.cond:
            while True:
                while i < len(self.events):
                    s, m, p = self.events[i]
                    i += 1
                    if m == method and (session is None or s == session) and \
                            (predicate is None or predicate(p)):
                        return p
                if self.closed:
                    raise ProtocolError("browser closed while waiting for %s" % method)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ProtocolError("no %s within %ds" % (method, timeout))
                self.cond.wait(left)

    def events_since(self, since, method=None, session=None):
        with self.cond:
            return [(s, m, p) for s, m, p in self.events[since:]
                    if (method is None or m == method) and (session is None or s == session)]

    def close(self):
        with contextlib.suppress(Exception):
            self.ws.close()
        self.reader.join(2)


# Keys as a keyboard sends them: DOM key, code, Windows key code, text.
KEYS = {
    "Escape": ("Escape", "Escape", 27, ""),
    "Enter": ("Enter", "Enter", 13, "\r"),
    "Space": (" ", "Space", 32, " "),
    "H": ("h", "KeyH", 72, "h"),
    "M": ("m", "KeyM", 77, "m"),
    "Left": ("ArrowLeft", "ArrowLeft", 37, ""),
    "Up": ("ArrowUp", "ArrowUp", 38, ""),
    "Right": ("ArrowRight", "ArrowRight", 39, ""),
    "Down": ("ArrowDown", "ArrowDown", 40, ""),
}
KEYS.update({"F%d" % n: ("F%d" % n, "F%d" % n, 111 + n, "") for n in range(1, 13)})


class Page:
    """One tab, attached as a flat session of the browser's connection."""

    def __init__(self, browser, target_id, session):
        self.browser = browser
        self.conn = browser.conn
        self.target_id = target_id
        self.session = session

    def call(self, method, timeout=30, **params):
        return self.conn.call(method, params, self.session, timeout)

    def mark(self):
        return self.conn.mark()

    def wait_event(self, method, since=0, predicate=None, timeout=30):
        return self.conn.wait_event(method, self.session, since, predicate, timeout)

    def eval(self, expression, await_promise=False, timeout=30):
        """The value of a JavaScript expression in the page."""
        result = self.call("Runtime.evaluate", timeout=timeout, expression=expression,
                           returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise Failure("page script %r failed: %s" % (expression[:80], text))
        return result["result"].get("value")

    def navigate(self, url, wait_load=True):
        since = self.mark()
        self.call("Page.navigate", url=url)
        if wait_load:
            self.wait_event("Page.loadEventFired", since=since)

    def wait_js(self, what, expression, timeout=10, interval=0.05):
        """Polls a JavaScript expression until it is truthy; returns its value."""
        deadline = time.monotonic() + timeout
        value = None
        while time.monotonic() < deadline:
            value = self.eval(expression)
            if value:
                return value
            time.sleep(interval)
        raise Failure("timed out waiting for %s (%s was %r; page: %s)"
                      % (what, expression, value, self.state()))

    def state(self):
        """window.palvo as the page reports it, or None."""
        return self.eval("window.palvo ? {state: palvo.state, frames: palvo.frames} : null")

    # --- input: real events through the browser's input pipeline -----------

    def _mouse(self, kind, x, y, buttons, **extra):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, buttons=buttons,
                  pointerType="mouse", **extra)

    def move(self, x, y):
        self._mouse("mouseMoved", x, y, 0)

    def press(self, x, y):
        self._mouse("mouseMoved", x, y, 0)
        self._mouse("mousePressed", x, y, 1, button="left", clickCount=1)
        self._held = (x, y)

    def release(self):
        x, y = getattr(self, "_held", (0, 0))
        self._mouse("mouseReleased", x, y, 0, button="left", clickCount=1)

    def click(self, x, y, hold=0.05):
        # Held across a few frames, as a hand does: the game reads the
        # button's state once a frame.
        self.press(x, y)
        time.sleep(hold)
        self.release()

    def key_down(self, name):
        key, code, vk, text = KEYS[name]
        self.call("Input.dispatchKeyEvent", type="keyDown" if text else "rawKeyDown", key=key,
                  code=code, windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, text=text,
                  unmodifiedText=text)

    def key_up(self, name):
        key, code, vk, _ = KEYS[name]
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk)

    def key(self, name, hold=0.1):
        self.key_down(name)
        time.sleep(hold)
        self.key_up(name)

    # --- pixels ---------------------------------------------------------------

    def canvas_rect(self):
        return self.eval("(() => { const c = document.getElementById('canvas');"
                         " if (!c) return null; const r = c.getBoundingClientRect();"
                         " return [r.left, r.top, r.width, r.height]; })()")

    def screenshot_png(self, clip=None):
        import base64
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(zip(("x", "y", "width", "height"), clip), scale=1)
        return base64.b64decode(self.call("Page.captureScreenshot", **params)["data"])

    def shot(self):
        """The canvas as shown, 800 x 600 game pixels, as palvo_e2e's Image."""
        rect = self.canvas_rect()
        check(rect is not None, "the page has no #canvas (page: %s)" % self.state())
        check([round(v) for v in rect] == [0, 0, WIDTH, HEIGHT],
              "the canvas is not shown one to one in an 800 x 600 viewport: %s" % rect)
        png = self.screenshot_png((0, 0, WIDTH, HEIGHT))
        return png_to_image(png)

    def wait_for(self, what, predicate, timeout=10, interval=0.1):
        """Takes screenshots until predicate(shot) holds; returns that shot."""
        deadline = time.monotonic() + timeout
        why = "no screen matched"
        while time.monotonic() < deadline:
            try:
                # A page still loading may not show its canvas one to one yet.
                shot = self.shot()
            except Failure as e:
                why = str(e)
            else:
                if predicate(shot):
                    return shot
            time.sleep(interval)
        path = keep_png(self, what)
        raise Failure("timed out waiting for %s (%s; page: %s; last screen: %s)"
                      % (what, why, self.state(), path))

    def close(self):
        with contextlib.suppress(Failure):
            self.conn.call("Target.closeTarget", {"targetId": self.target_id})


def png_to_image(png):
    out = subprocess.run([imagemagick_convert(), "png:-", "-alpha", "off", "-depth", "8", "ppm:-"],
                         input=png, stdout=subprocess.PIPE, check=True).stdout
    return _parse_netpbm(out)


def keep_png(page, what):
    """The page as it looks now, for a failure's report: in
    PALVO_E2E_ARTEFACTS when that is set, else not kept."""
    folder = os.environ.get("PALVO_E2E_ARTEFACTS")
    if not folder:
        return "(not kept: PALVO_E2E_ARTEFACTS is unset)"
    with contextlib.suppress(Exception):
        os.makedirs(folder, exist_ok=True)
        name = "web-failed-%s.png" % "".join(c if c.isalnum() else "-" for c in what)[:60]
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(page.screenshot_png())
        return path
    return "(could not be kept)"


def _die_with_parent():
    # A test killed on timeout must not leave its browser behind.
    with contextlib.suppress(OSError, AttributeError):
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL)   # PR_SET_PDEATHSIG
    os.setsid()


class Browser:
    """Headless Chromium with a private profile, no GPU, no sound card
    needed, and the autoplay rule of a desktop browser: sound only after a
    gesture."""

    def __init__(self, args=()):
        binary = chromium_path()
        if binary is None:
            log("SKIP: chromium is not installed")
            sys.exit(SKIP)
        self.tmp = tempfile.mkdtemp(prefix="palvo-web-")
        # Chromium's singleton socket lives in its own TMPDIR, and a socket's
        # path has room for 107 bytes: under a deep private TMPDIR it gets
        # a short folder in /tmp of its own.
        self.sockets = self.tmp if len(self.tmp) <= 50 else tempfile.mkdtemp(prefix="palvo-web-",
                                                                              dir="/tmp")
        profile = os.path.join(self.tmp, "profile")
        os.mkdir(profile, 0o700)
        argv = [binary, "--headless=new", "--remote-debugging-port=0",
                "--user-data-dir=" + profile, "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--autoplay-policy=user-gesture-required", "--force-color-profile=srgb",
                "--window-size=%d,%d" % (WIDTH, HEIGHT), "--password-store=basic",
                "--use-mock-keychain", "about:blank"] + list(args)
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")   # the sandbox refuses to run as root
        # Its settings, caches and runtime files (dconf, pulse) go with it.
        env = dict(os.environ, TMPDIR=self.sockets, HOME=self.tmp, XDG_RUNTIME_DIR=self.sockets,
                   XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                   XDG_CACHE_HOME=os.path.join(self.tmp, "cache"),
                   XDG_DATA_HOME=os.path.join(self.tmp, "data"))
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        self.log_path = os.path.join(self.tmp, "chromium.log")
        self.conn = None
        with open(self.log_path, "wb") as log_file:
            self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log_file,
                                         stderr=log_file, env=env, preexec_fn=_die_with_parent)
        try:
            port_file = os.path.join(profile, "DevToolsActivePort")
            deadline = time.monotonic() + 30
            while not (os.path.exists(port_file) and len(open(port_file).read().split()) >= 2):
                if self.proc.poll() is not None:
                    raise Failure("chromium exited with %s at start: %s"
                                  % (self.proc.returncode, self.log_tail()))
                if time.monotonic() > deadline:
                    raise Failure("chromium wrote no DevToolsActivePort in 30 s: " + self.log_tail())
                time.sleep(0.05)
            port, path = open(port_file).read().split()[:2]
            self.conn = Connection("ws://127.0.0.1:%s%s" % (port, path))
        except BaseException:
            self.close()
            raise

    def log_tail(self, lines=20):
        with contextlib.suppress(OSError):
            with open(self.log_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        return ""

    def new_page(self, url="about:blank", init_script=None, wait_load=True):
        """A new tab of 800 x 600 at one pixel per game pixel; init_script
        runs before any script of each document it loads."""
        target = self.conn.call("Target.createTarget",
                                {"url": "about:blank"})["targetId"]
        session = self.conn.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        page.call("Page.enable")
        page.call("Runtime.enable")
        page.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
                  deviceScaleFactor=1, mobile=False)
        if init_script:
            page.call("Page.addScriptToEvaluateOnNewDocument", source=init_script)
        if url != "about:blank":
            page.navigate(url, wait_load)
        return page

    def errors(self, page):
        """Uncaught exceptions and console errors the page reported."""
        found = []
        for _, method, p in self.conn.events_since(0, session=page.session):
            if method == "Runtime.exceptionThrown":
                d = p["exceptionDetails"]
                found.append(d.get("exception", {}).get("description") or d.get("text"))
            elif method == "Runtime.consoleAPICalled" and p.get("type") == "error":
                found.append(" ".join(str(a.get("value", a.get("description"))) for a in p["args"]))
        return found

    def close(self):
        if self.conn is not None:
            with contextlib.suppress(Exception):
                self.conn.call("Browser.close", timeout=5)
            self.conn.close()
        if self.proc.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        # Helpers (the zygote, crashpad) sit in the same process group.
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.proc.pid, signal.SIGKILL)
        shutil.rmtree(self.tmp, ignore_errors=True)
        shutil.rmtree(self.sockets, ignore_errors=True)


@contextlib.contextmanager
def browser(args=()):
    b = Browser(args)
    try:
        yield b
    finally:
        b.close()


# --- the static server ----------------------------------------------------------

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".png": "image/png", ".ico": "image/x-icon",
         ".mp3": "audio/mpeg", ".ttf": "font/ttf", ".otf": "font/otf", ".css": "text/css",
         ".json": "application/json", ".txt": "text/plain; charset=utf-8", ".svg": "image/svg+xml"}


class _Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        ext = os.path.splitext(path)[1]
        gzip = "gzip" in self.headers.get("Accept-Encoding", "") and os.path.isfile(path + ".gz")
        sent = path + ".gz" if gzip else path
        f = open(sent, "rb")
        size = os.fstat(f.fileno()).st_size
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
        self.send_header("Content-Length", str(size))
        self.send_header("Cache-Control", "no-store")
        self.send_header("Vary", "Accept-Encoding")
        if gzip:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        return f

    def log_message(self, *args):
        pass


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A tab closed while it was still fetching resets its connections.
        if not isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            super().handle_error(request, client_address)


class Site:
    """build-web/site (or any folder) on http://127.0.0.1:PORT/."""

    def __init__(self, root):
        check(os.path.isfile(os.path.join(root, "index.html")), "no index.html in %s" % root)
        handler = functools.partial(_Handler, directory=root)
        self.server = _Server(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


@contextlib.contextmanager
def site(root):
    s = Site(root)
    try:
        yield s
    finally:
        s.close()
