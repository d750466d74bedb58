"""run.sh as a user starts it from another folder: a relative patch path, and the file names
inside it, are found from the folder it was started in; every option reaches patchhost, the
options it has today and any it gets later, with or without a patch file; without one the
example runs from the repository's root while a relative plug-in folder is still found from
where run.sh was started.

usage: run_script_test.py SOURCE_DIR BINARY_DIR"""

import json
import os
import subprocess
import sys
import tempfile
import urllib.request

from example_support import Process, fetch, free_port, wait_until

# Bounds the whole script; the build inside it has nothing to do when the tests run.
SCRIPT_LIMIT_SECONDS = 240


def run_sh(source, binary, folder, arguments, errors):
    env = dict(os.environ, PM_SKIP_INSTALL="1", PM_BUILD_DIR=binary)
    command = ["timeout", str(SCRIPT_LIMIT_SECONDS), os.path.join(source, "run.sh")] + arguments
    return Process(command, cwd=folder, env=env, stderr_path=errors)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def relative_patch(source, binary, folder):
    """A patch named relative to the folder run.sh starts in; None or what went wrong."""
    port = free_port()
    os.mkdir(os.path.join(folder, "patches"))
    with open(os.path.join(folder, "patches", "page.html"), "w", encoding="utf-8") as f:
        f.write("<p>read from the starting folder, int_0 is $i0</p>")
    patch = {
        "modules": [
            {"name": "server", "class": "XServer2",
             "content": {"port": port, "synchOutputsWithInputs": 1}},
            {"name": "reader", "class": "JLineTapObj",
             "content": {"fileName": "patches/page.html"}},
            {"name": "show", "class": "print"},
        ],
        "links": [["reader.text", "server.templateText"], ["server.int_0", "show.int"]],
        "start": [["server.readInput", 1], ["reader.enabled", 1]],
    }
    with open(os.path.join(folder, "patches", "small.json"), "w", encoding="utf-8") as f:
        json.dump(patch, f)
    errors = os.path.join(folder, "relative.txt")
    # An option after the patch file, which run.sh once took for a second patch file.
    with run_sh(source, binary, folder, ["patches/small.json", "--allow-host", "studio.lan"],
                errors) as script:
        url = f"http://127.0.0.1:{port}/h"
        page = wait_until(lambda: fetch(url) or script.child.poll() is not None,
                          SCRIPT_LIMIT_SECONDS)
        ok = isinstance(page, str) and "read from the starting folder" in page
        if ok:
            # The console is patchhost's: a value sent there reaches the page.
            script.send("send server.int_0 3")
            ok = script.wait_for_line("show int 3", 5) and wait_until(
                lambda: "int_0 is 3</p>" in (fetch(url) or ""), 5)
        code = script.quit()
    if not ok:
        return f"did not serve the patch; page {page!r}; stderr:\n{read(errors)}"
    if code != 0:
        return f"ended with {code} after quit; stderr:\n{read(errors)}"
    return None


def page_by_name(port, host):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/h", headers={"Host": host})
    try:
        with urllib.request.urlopen(request, timeout=2) as reply:
            return reply.read().decode("utf-8", "replace")
    except OSError as error:
        return str(error)


def example_with_options(source, binary, folder):
    """The options of the README's Security section and a relative plug-in folder, no patch
    file: the example runs with them. None or what went wrong."""
    plugins = os.path.relpath(os.path.join(binary, "plugins"), folder)
    arguments = ["--plugins", plugins, "--allow-host", "studio.lan",
                 "--allow-origin", "http://tools.lan:3000"]
    errors = os.path.join(folder, "example.txt")
    with run_sh(source, binary, folder, arguments, errors) as script:
        # The example's port is fixed: it serves, or says the port is taken; either way it ran.
        started = wait_until(lambda: "server serves http://127.0.0.1:8080/h" in read(errors)
                             or "server cannot listen on 127.0.0.1:8080" in read(errors)
                             or script.child.poll() is not None, SCRIPT_LIMIT_SECONDS)
        serving = "server serves" in read(errors)
        page = page_by_name(8080, "studio.lan") if serving else None
        listed = False
        if script.child.poll() is None:
            script.send("props server")
            listed = script.wait_for_line("port integer 8080 80..10000", 5)
        code = script.quit()
    if not started or not listed or code != 0:
        return f"the example did not run with the options (exit {code}); stderr:\n{read(errors)}"
    if serving and "request refused" in page:
        return f"--allow-host did not reach patchhost: {page!r}"
    return None


def unknown_option(source, binary, folder):
    """An option run.sh has never heard of is patchhost's to judge."""
    errors = os.path.join(folder, "unknown.txt")
    with run_sh(source, binary, folder, ["--no-such-option", "value"], errors) as script:
        code = script.child.wait(timeout=SCRIPT_LIMIT_SECONDS)
    if code != 2 or "patchhost: unknown option --no-such-option" not in read(errors):
        return f"exit {code}; stderr:\n{read(errors)}"
    return None


def main():
    source, binary = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = 0
    for check in (relative_patch, example_with_options, unknown_option):
        with tempfile.TemporaryDirectory(prefix="pm-run-") as folder:
            problem = check(source, binary, folder)
        if problem:
            failures += 1
            print(f"FAIL: {check.__name__}: {problem}")
        else:
            print(f"{check.__name__}: ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
