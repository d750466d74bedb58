"""The Windows build under Wine, as Linux clients see it: the example patch served by
patchhost.exe answers every path byte for byte as the Linux build's patchhost does, Ctrl-C
(Wine turns SIGINT into the console's Ctrl-C event) stops it cleanly through its console
control handler, and the zip, unpacked, runs the example patch as its README says and is an
SDK: the example module cross-builds against the unpacked zip alone (its toolchain file and
CMake package) and runs in the zip's patchhost.exe.

Usage: windows_build_test.py SOURCE_DIR WINDOWS_BUILD_DIR WINE_RUN [LINUX_BUILD_DIR]
WINE_RUN is the command that runs a Windows program (tools/wine-run.sh with its prefix);
without LINUX_BUILD_DIR the comparison is skipped and says so."""

import glob
import json
import os
import shlex
import signal
import socket
import sys
import tempfile
import time
import urllib.request
import zipfile

from example_support import SKIP, Process, free_port, patch_on_port, run_step, wait_until
from module_test import COMMANDS, EXPECTED

# Every path rule of the server, with the set requests between them so that the page and the
# lists show set values; each is sent as the raw request bytes a client sends.
REQUESTS = [
    b"GET /h HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    b"GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
    b"GET /i HTTP/1.0\r\n\r\n",
    b"GET /r HTTP/1.0\r\n\r\n",
    b"GET /s HTTP/1.0\r\n\r\n",
    b"GET /a HTTP/1.0\r\n\r\n",
    b"GET /set?i0=42&i1=-7&r0=2.5&s0=hello HTTP/1.0\r\n\r\n",
    b"GET /h?again HTTP/1.1\r\nHost: localhost\r\n\r\n",
    b"GET /i HTTP/1.0\r\n\r\n",
    b"GET /r HTTP/1.0\r\n\r\n",
    b"GET /s HTTP/1.0\r\n\r\n",
    b"GET /a HTTP/1.0\r\n\r\n",
    b"GET /set?s1=%3Cb%3E&r1=1e300&i2=99999999999 HTTP/1.0\r\n\r\n",
    b"GET /hello HTTP/1.0\r\n\r\n",
    b"GET /<script>x</script> HTTP/1.0\r\n\r\n",
    b"GET / HTTP/1.0\r\n\r\n",
    b"GET  /i HTTP/1.1\r\n\r\n",
    b"GET /i\r\n\r\n",
    b"XYZ /x \r\n\r\n",
    b"GET /h HTTP/1.1\r\nHost: evil.example\r\n\r\n",
    b"GET /set?i0=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n\r\n",
    b"GET /set?i0=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: null\r\n\r\n",
    b"GET /" + b"p" * 6000 + b" HTTP/1.0\r\n\r\n",
    b"",
]


def exchange(port, request, seconds=10):
    """The whole reply to request, read to the server's end of stream; retries while the port
    refuses (the server does not listen while it serves)."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
                if request:
                    s.sendall(request)
                else:
                    s.shutdown(socket.SHUT_WR)  # a client that sends nothing
                reply = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        return reply
                    reply += chunk
        except ConnectionRefusedError:
            if time.monotonic() >= deadline:
                raise
            time.sleep(0.02)


def start(command, source, patch, port, folder, name):
    path = os.path.join(folder, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(patch_on_port(patch, port), f)
    process = Process(command + [path], cwd=source, stderr_path=os.path.join(folder, name + ".err"))
    if not wait_until(lambda: exchange_or_none(port), 60):
        raise SystemExit(f"{name} never served port {port}")
    return process


def exchange_or_none(port):
    try:
        return exchange(port, b"GET /i HTTP/1.0\r\n\r\n", 1) is not None
    except OSError:
        return False


def compare(source, windows_command, linux_build):
    patch = os.path.join(source, "examples/served/served.json")
    failures = 0
    with tempfile.TemporaryDirectory(prefix="pm-windows-") as folder:
        linux_port, windows_port = free_port(), free_port()
        with start([os.path.join(linux_build, "bin/patchhost")], source, patch, linux_port, folder,
                   "linux") as linux, \
                start(windows_command, source, patch, windows_port, folder, "windows") as windows:
            for request in REQUESTS:
                shown = request[:60]
                mine = exchange(windows_port, request)
                theirs = exchange(linux_port, request)
                # The page names no port, but a help text or a refusal could: put the same one.
                mine = mine.replace(str(windows_port).encode(), b"PORT")
                theirs = theirs.replace(str(linux_port).encode(), b"PORT")
                if mine != theirs:
                    failures += 1
                    print(f"DIFFERENT for {shown!r}:\n  windows {mine[:300]!r}\n  linux   {theirs[:300]!r}")
                else:
                    print(f"same {len(mine)} bytes for {shown!r}")
            codes = (windows.quit(), linux.quit())
            outputs = (windows.output(), linux.output())
        if codes != (0, 0):
            print(f"quit gave {codes} (windows, linux)")
            failures += 1
        if outputs[0] != outputs[1]:
            print(f"the print modules differ:\n  windows {outputs[0]}\n  linux   {outputs[1]}")
            failures += 1
    return failures


ECHO_PATCH = {
    "modules": [{"name": "echo", "class": "PatchhostEcho"}, {"name": "show", "class": "print"}],
    "links": [["echo.int", "show.int"], ["echo.string", "show.string"]],
    "start": [["echo.int", 5]],
}


def stalled(windows_build, windows_command, signals, folder):
    """patchhost.exe whose host's thread never returns (the test plug-in's "stall"), sent
    Ctrl-C once per entry of signals: its exit status and its last line of standard error."""
    path = os.path.join(folder, "stall.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(ECHO_PATCH, f)
    errors = os.path.join(folder, "stall.err")
    command = windows_command + ["--plugins", os.path.join(windows_build, "tests/patchhost/echo-plugins"),
                                 "--plugins", os.path.join(windows_build, "plugins"), path]
    with Process(command, cwd=folder, stderr_path=errors) as process:
        process.send("send echo.string stall")
        if not process.wait_for_line("show string stall", 30):
            return None, "never stalled", 0.0
        started = time.monotonic()
        for _ in signals:
            os.kill(process.child.pid, signal.SIGINT)
            time.sleep(0.2)
        try:
            code = process.child.wait(timeout=10)
        except Exception:  # noqa: BLE001 - any failure to end is the finding
            code = None
        took = time.monotonic() - started
    with open(errors, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    return code, (lines[-1] if lines else ""), took


def control_c(source, windows_build, windows_command):
    """The first Ctrl-C stops the patch cleanly (every module destroyed, status 0); one that
    meets a host's thread that never returns ends the program 3 s later with status 1; a second
    Ctrl-C ends it at once."""
    failures = 0
    patch = os.path.join(source, "examples/served/served.json")
    with tempfile.TemporaryDirectory(prefix="pm-windows-") as folder:
        port = free_port()
        with start(windows_command, source, patch, port, folder, "stopped") as process:
            os.kill(process.child.pid, signal.SIGINT)
            try:
                code = process.child.wait(timeout=10)
            except Exception:  # noqa: BLE001 - any failure to end is the finding
                code = None
            refused = not exchange_or_none(port)
        if code != 0 or not refused:
            print(f"Ctrl-C: exit status {code}, port still served: {not refused}")
            failures += 1
        else:
            print("Ctrl-C stopped the patch cleanly (status 0, port closed)")
        rows = [
            ("one Ctrl-C, a stuck host", [1], "patchhost: the patch did not stop within 3 s of the stop signal; exiting now",
             2.5, 6),
            ("two Ctrl-C, a stuck host", [1, 2], "patchhost: a second stop signal came; exiting now", 0, 2.5),
        ]
        for name, signals, line, least, most in rows:
            code, last, took = stalled(windows_build, windows_command, signals, folder)
            if code != 1 or last != line or not least <= took <= most:
                print(f"{name}: status {code} after {took:.1f} s, last line {last!r}")
                failures += 1
            else:
                print(f"{name}: status 1 after {took:.1f} s: {last}")
    return failures


def package(source, windows_build, wine_command):
    """The zip unpacked into a new folder: the example patch runs from it, as the README's
    section "On Windows" says, and serves its page; the example module builds against it."""
    zips = [name for name in os.listdir(os.path.join(windows_build, "package")) if name.endswith(".zip")]
    if len(zips) != 1:
        print(f"no single zip in {windows_build}/package: {zips}")
        return 1
    with tempfile.TemporaryDirectory(prefix="pm-windows-zip-") as folder:
        with zipfile.ZipFile(os.path.join(windows_build, "package", zips[0])) as archive:
            archive.extractall(folder)
        root = os.path.join(folder, zips[0][:-len(".zip")])
        for needed in ("bin/patchhost.exe", "plugins/xmlserver.dll", "plugins/JLineTapObj.dll",
                       "examples/served/served.json", "README.md", "LICENSE", "writing-a-module.md",
                       "include/patchhost/JModuleObj.h", "include/patchhost/PatchHostVersion.h",
                       "lib/libbase.dll.a", "lib/libawt.dll.a", "lib/libweave.dll.a",
                       "lib/cmake/PatchHost/PatchHostConfig.cmake", "lib/cmake/PatchHost/PatchHostTargets.cmake"):
            if not os.path.exists(os.path.join(root, needed)):
                print(f"the zip has no {needed}")
                return 1
        for host_only in glob.glob(os.path.join(root, "include", "**", "JPatch.h"), recursive=True):
            print(f"the zip holds the host's own header {host_only}")
            return 1
        with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
            if "## On Windows" not in f.read():
                print("the zip's README has no section On Windows")
                return 1
        port = free_port()
        patch = os.path.join(root, "examples/served/served.json")
        with start(wine_command + [os.path.join(root, "bin/patchhost.exe")], root, patch, port, folder,
                   "unpacked") as process:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/h", timeout=10) as reply:
                page = reply.read().decode()
            code = process.quit()
        if "<h1>Values of the patch</h1>" not in page or code != 0:
            print(f"the unpacked example served {page[:200]!r} and ended with {code}")
            return 1
        print("the unpacked zip runs the example patch")
        return module_against_the_zip(source, root, folder, wine_command)


def module_against_the_zip(source, root, folder, wine_command):
    """examples/module cross-built with the zip's toolchain file and nothing else of this tree,
    then loaded by the zip's patchhost.exe and driven as the Linux test drives it."""
    toolchains = glob.glob(os.path.join(root, "lib/cmake/PatchHost/mingw-w64-*.cmake"))
    if len(toolchains) != 1:
        print(f"the zip has no single toolchain file: {toolchains}")
        return 1
    build = os.path.join(folder, "module-build")
    failures = []
    steps = [["cmake", "-S", os.path.join(source, "examples/module"), "-B", build, "-G", "Ninja",
              f"-DCMAKE_TOOLCHAIN_FILE={toolchains[0]}", "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
              "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
             ["cmake", "--build", build]]
    for command in steps:
        if not run_step(command, failures, " ".join(command[:2])):
            print("\n".join(failures))
            return 1
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        cache = f.read()
    if f"PatchHost_DIR:PATH={os.path.join(root, 'lib/cmake/PatchHost')}" not in cache:
        print("the module did not find the zip's PatchHost package")
        return 1
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        for entry in json.load(f):
            if os.path.join(source, "host") in entry["command"]:
                print(f"the module was compiled with the tree's headers: {entry['command']}")
                return 1
    patchhost = wine_command + [os.path.join(root, "bin/patchhost.exe"), "--plugins", build,
                                "--plugins", os.path.join(root, "plugins")]
    done = run_step(patchhost + [os.path.join(source, "examples/module/scale.json")], failures,
                    "the module in patchhost.exe", input=COMMANDS)
    listed = run_step(patchhost + ["--version"], failures, "patchhost.exe --version")
    if failures:
        print("\n".join(failures))
        return 1
    values = [line.rstrip("\r") for line in done.stdout.splitlines() if not line.startswith("set ")]
    if values != EXPECTED:
        print(f"the module under Wine gave {values}, not {EXPECTED}")
        return 1
    if "ScaleCount.dll 0.1.0 (SDK " not in listed.stdout:
        print(f"--version does not show ScaleCount.dll 0.1.0:\n{listed.stdout}")
        return 1
    print("the example module built against the unpacked zip runs in its patchhost.exe")
    return 0


def main():
    source, windows_build, wine_run = sys.argv[1:4]
    linux_build = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] else None
    windows_command = shlex.split(wine_run) + [os.path.join(windows_build, "bin/patchhost.exe")]
    failures = control_c(source, windows_build, windows_command)
    failures += package(source, windows_build, shlex.split(wine_run))
    if linux_build is None or not os.path.exists(os.path.join(linux_build, "bin/patchhost")):
        print("skipped: the byte-for-byte comparison needs the Linux build (PM_LINUX_BUILD_DIR)")
        if failures == 0:
            sys.exit(SKIP)
    else:
        failures += compare(source, windows_command, linux_build)
    print(f"{'failed' if failures else 'passed'}: {failures} difference(s)")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
