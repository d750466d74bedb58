"""Helpers of the example tests: free ports, a patchhost child with its output collected, and a
headless Chromium driven over the DevTools protocol (a small websocket client of our own, since
the standard library has none)."""

import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIP = 77  # the exit code CTest is told means "skipped"


def free_port():
    """A TCP port on 127.0.0.1 that was free a moment ago."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, seconds, step=0.05):
    """Polls condition until it gives a true value or the time is up; returns its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def fetch(url, seconds=2):
    """The body of an ordinary HTTP reply, or None when there is none (yet)."""
    try:
        with urllib.request.urlopen(url, timeout=seconds) as reply:
            return reply.read().decode("utf-8", "replace")
    except OSError:
        return None


def run_step(command, failures, what, seconds=240, **options):
    """The finished command, or None (with a failure noted in failures) when it failed or took
    longer than seconds."""
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=seconds, **options)
    except subprocess.TimeoutExpired:
        failures.append(f"{what}: no end within {seconds} s")
        return None
    if done.returncode != 0:
        failures.append(f"{what} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
        return None
    return done


def patch_on_port(path, port):
    """The patch file's modules with every XServer2 moved to port, as stored content (free
    ports lie above the range the port property offers)."""
    with open(path, encoding="utf-8") as f:
        patch = json.load(f)
    for module in patch["modules"]:
        if module["class"] == "XServer2":
            module.get("properties", {}).pop("port", None)
            module.setdefault("content", {})["port"] = port
    return patch


class Process:
    """A child whose standard output is collected line by line while it runs; its standard
    input stays open for commands. Killed at the latest when the test leaves the with block."""

    def __init__(self, command, cwd, env=None, stderr_path=None):
        self.stderr_file = open(stderr_path or os.devnull, "wb")
        self.child = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=self.stderr_file,
                                      start_new_session=True)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._collect, daemon=True)
        self.reader.start()

    def _collect(self):
        for raw in self.child.stdout:
            with self.lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def output(self):
        with self.lock:
            return list(self.lines)

    def wait_for_line(self, line, seconds):
        return wait_until(lambda: line in self.output(), seconds)

    def send(self, line):
        self.child.stdin.write((line + "\n").encode())
        self.child.stdin.flush()

    def quit(self, seconds=10):
        """Sends quit and gives the exit code, or None when it did not end in time."""
        try:
            self.send("quit")
            self.child.stdin.close()
            return self.child.wait(timeout=seconds)
        except (OSError, subprocess.TimeoutExpired):
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.child.poll() is None:
            # The whole session: run.sh may have left a patchhost behind it.
            os.killpg(self.child.pid, 9)
            self.child.wait(timeout=10)
        self.reader.join(timeout=5)
        self.stderr_file.close()


def find_chromium():
    """Chromium's path; None when it is absent, which fails the test under CI."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    if os.environ.get("CI"):
        sys.exit("chromium is not installed, and CI must run this test")
    return None


class WebSocket:
    """Just enough of RFC 6455 for the DevTools protocol: masked text frames out, whole
    messages in."""

    def __init__(self, url, seconds):
        match = re.match(r"ws://([^/:]+):(\d+)(/.*)", url)
        host, port, path = match.group(1), int(match.group(2)), match.group(3)
        self.sock = socket.create_connection((host, port), timeout=seconds)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("websocket handshake cut off")
            head += chunk
        head, self.pending = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError("websocket refused: " + head.decode("latin-1"))

    def _take(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("websocket closed")
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        length = len(payload)
        if length < 126:
            header = struct.pack("!BB", 0x81, 0x80 | length)
        elif length < 1 << 16:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, length)
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, length)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def receive(self):
        message = b""
        while True:
            first, second = self._take(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack("!H", self._take(2))[0]
            elif length == 127:
                length = struct.unpack("!Q", self._take(8))[0]
            payload = self._take(length)  # the browser's frames are not masked
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ConnectionError("websocket closed by the browser")
            if opcode in (0x9, 0xA):
                continue  # ping and pong carry nothing for us
            message += payload
            if first & 0x80:
                return message.decode()

    def close(self):
        self.sock.close()


class Browser:
    """A headless Chromium with a fresh profile, showing url in its one page, and a DevTools
    session on that page."""

    def __init__(self, chromium, url, seconds=30):
        self.profile = tempfile.mkdtemp(prefix="pm-chromium-")
        flags = ["--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--remote-debugging-port=0",
                 "--user-data-dir=" + self.profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.child = subprocess.Popen([chromium, *flags, url], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        self.events = []
        self.next_id = 0
        try:
            # Chromium writes the port it chose into the profile.
            port_file = os.path.join(self.profile, "DevToolsActivePort")
            port = wait_until(lambda: self._read_port(port_file), seconds)
            if not port:
                raise RuntimeError("chromium did not open its DevTools port")
            pages = wait_until(lambda: self._pages(port), seconds)
            if not pages:
                raise RuntimeError("chromium shows no page")
            self.ws = WebSocket(pages[0]["webSocketDebuggerUrl"], seconds)
            self.call("Runtime.enable")
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _read_port(path):
        try:
            with open(path, encoding="utf-8") as f:
                return int(f.readline())
        except (OSError, ValueError):
            return None

    @staticmethod
    def _pages(port):
        listing = fetch(f"http://127.0.0.1:{port}/json/list")
        if not listing:
            return None
        return [t for t in json.loads(listing) if t.get("type") == "page"] or None

    def call(self, method, **params):
        """One DevTools command; the events that arrive before its answer are kept."""
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def exceptions(self):
        """The page's uncaught exceptions so far, as text."""
        return [e["params"]["exceptionDetails"].get("text", "") + " " +
                str(e["params"]["exceptionDetails"].get("exception", {}).get("description", ""))
                for e in self.events if e.get("method") == "Runtime.exceptionThrown"]

    def close(self):
        if getattr(self, "ws", None):
            self.ws.close()
        if self.child.poll() is None:
            os.killpg(self.child.pid, 15)
            try:
                self.child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.child.pid, 9)
                self.child.wait(timeout=10)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
