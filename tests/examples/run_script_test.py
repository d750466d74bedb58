"""run.sh started in another folder with a relative patch path: the patch file, and the file
names inside it, are found from the folder it was started in, and the patch runs.

usage: run_script_test.py SOURCE_DIR BINARY_DIR"""

import json
import os
import subprocess
import sys
import tempfile

from example_support import Process, fetch, free_port, wait_until

# Bounds the whole script; the build inside it has nothing to do when the tests run.
SCRIPT_LIMIT_SECONDS = 240


def main():
    source, binary = sys.argv[1], sys.argv[2]
    port = free_port()
    with tempfile.TemporaryDirectory(prefix="pm-run-") as folder:
        # Both names relative: the patch for run.sh, the template for the patch.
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

        env = dict(os.environ, PM_SKIP_INSTALL="1", PM_BUILD_DIR=binary)
        command = ["timeout", str(SCRIPT_LIMIT_SECONDS), os.path.join(source, "run.sh"),
                   "patches/small.json"]
        errors = os.path.join(folder, "stderr.txt")
        with Process(command, cwd=folder, env=env, stderr_path=errors) as script:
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
        with open(errors, encoding="utf-8", errors="replace") as f:
            stderr = f.read()
    if not ok:
        print(f"run.sh did not serve the patch; page {page!r}\nstandard output:",
              *script.output(), "standard error:", stderr, sep="\n")
        return 1
    if code != 0:
        print(f"run.sh ended with {code} after quit; standard error:\n{stderr}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
