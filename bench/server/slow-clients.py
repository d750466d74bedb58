#!/usr/bin/env python3
"""How long a good client waits for its reply while slow clients hold the server: one patchhost
or more (an earlier build beside this one, say), each serving on loopback while N clients send
their requests one byte a second, and one good client asks for /i again and again (trying a
refused connection again every 10 ms). The slow clients come in two kinds: those that act once
a second (they see that they were let go, or refused, when they send their next byte) and
those that connect again at once, as often as the good client does. Prints, for each kind,
each N and each patchhost, the good client's worst and median wait from wanting a reply to
having it, and how many of its requests got none within the run. The runs are interleaved:
each N for every patchhost before the next N. The good client's last request, which the end of
the run cuts off, is counted apart ("unanswered", the longest of those so far).

usage: bench/server/slow-clients.py [--seconds 40] [--slow 1,5,50] [--kinds paced,eager]
                                    PATCHHOST...

Each PATCHHOST is a patchhost program whose plug-ins lie where it finds them by itself (a
build's bin/patchhost with its plugins/ folder beside bin/)."""

import argparse
import json
import os
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

REQUEST = b"GET /i HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
RETRY = 0.01  # a refused client tries again this soon (the server does not listen while it serves)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def try_once(port):
    """A connection to the server, or None when it was refused."""
    s = socket.socket()
    try:
        s.connect(("127.0.0.1", port))
        return s
    except OSError:
        s.close()
        return None


def connect(port, stop):
    """A connection to the server, tried every RETRY seconds until it is taken or stop is set."""
    while not stop.is_set():
        s = try_once(port)
        if s is not None:
            return s
        time.sleep(RETRY)
    return None


def slow_client(port, stop, eager, phase):
    """Sends a request a byte a second, its seconds starting at phase. Let go or refused, it
    connects again at its next second, or at once (every RETRY seconds) when eager."""
    s = None
    sent = 0
    stop.wait(phase)
    while not stop.is_set():
        if s is None:
            s = connect(port, stop) if eager else try_once(port)
            sent = 0
            if s is None:
                stop.wait(1.0)
                continue
        try:
            s.sendall(REQUEST[sent % len(REQUEST):sent % len(REQUEST) + 1])
            sent += 1
            s.settimeout(1.0 if eager else 0)
            if s.recv(4096) == b"":
                raise OSError("let go")
        except (BlockingIOError, socket.timeout):
            if not eager:
                stop.wait(1.0)
            continue
        except OSError:
            s.close()
            s = None
            if not eager:
                stop.wait(1.0)
    if s is not None:
        s.close()


def good_client(port, stop, waits, missed):
    """Asks for /i, waits for the whole reply, notes how long that took; again after a pause."""
    while not stop.is_set():
        wanted = time.monotonic()
        got = False
        while not stop.is_set() and not got:
            s = connect(port, stop)
            if s is None:
                break
            with s:
                s.settimeout(10)
                try:
                    s.sendall(REQUEST)
                    reply = b""
                    while True:
                        part = s.recv(4096)
                        if not part:
                            break
                        reply += part
                    got = reply.startswith(b"0,0,0")
                except OSError:
                    pass
        if got:
            waits.append(time.monotonic() - wanted)
        else:
            missed.append(time.monotonic() - wanted)
        time.sleep(0.1)


def run(patchhost, slow, eager, seconds):
    port = free_port()
    patch = {"modules": [{"name": "server", "class": "XServer2", "content": {"port": port}}],
             "start": [["server.readInput", 1]]}
    with tempfile.TemporaryDirectory(prefix="pm-slow-") as folder:
        path = os.path.join(folder, "served.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(patch, f)
        host = subprocess.Popen([patchhost, path], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            probe = connect(port, threading.Event())
            probe.close()
            time.sleep(1.2)  # the probe's empty connection is let go after a second
            stop = threading.Event()
            waits, missed = [], []
            # Clients of their own clocks: their seconds begin at random moments of the first.
            threads = [threading.Thread(target=slow_client, args=(port, stop, eager, random.random()))
                       for _ in range(slow)]
            for t in threads:
                t.start()
            time.sleep(1.5)  # the slow clients hold the server before the good one comes
            good = threading.Thread(target=good_client, args=(port, stop, waits, missed))
            good.start()
            time.sleep(seconds)
            stop.set()
            good.join()
            for t in threads:
                t.join()
            return waits, missed
        finally:
            host.terminate()
            host.wait(10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=40)
    parser.add_argument("--slow", default="1,5,50")
    parser.add_argument("--kinds", default="paced,eager")
    parser.add_argument("patchhost", nargs="+")
    options = parser.parse_args()
    print(f"good client's wait for /i behind slow clients (a byte a second), {options.seconds:g} s each")
    print(f"{'kind':>6}  {'slow':>4}  {'worst':>8}  {'median':>8}  {'replies':>7}  {'unanswered':>10}  patchhost")
    for kind in options.kinds.split(","):
        for slow in (int(n) for n in options.slow.split(",")):
            for patchhost in options.patchhost:
                waits, missed = run(patchhost, slow, kind == "eager", options.seconds)
                worst = max(waits) if waits else float("nan")
                median = statistics.median(waits) if waits else float("nan")
                # A request that got no reply within the run waited at least as long as it was tried.
                unanswered = f"{max(missed):.2f}s" if missed else "-"
                print(f"{kind:>6}  {slow:>4}  {worst:>7.2f}s  {median:>7.2f}s  {len(waits):>7}  {unanswered:>10}  "
                      f"{patchhost}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
