"""The Debian package: CPack builds it from the build folder, its file list holds what an
installation needs (and nothing of the host's own headers or the tests), it depends on the
system libraries it links, lintian finds nothing in it that is not overridden with a reason,
and the example patch runs from its unpacked contents, where patchhost finds its plug-ins and
the library of its pictures by itself.

usage: package_test.py SOURCE_DIR BINARY_DIR"""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from example_support import Process, fetch, free_port, patch_on_port, run_step, wait_until

DOC = "usr/share/doc/patchhost"

MUST_HOLD = [
    "usr/bin/patchhost",
    "usr/lib/patchhost/libbase.so.1", "usr/lib/patchhost/libawt.so.1", "usr/lib/patchhost/libweave.so.1",
    "usr/lib/patchhost/plugins/libxmlserver.so", "usr/lib/patchhost/plugins/libJLineTapObj.so",
    "usr/lib/patchhost/libpatchhost-pictures.so", "usr/lib/patchhost/libpatchhost-line-editing.so",
    "usr/include/patchhost/JModuleObj.h", "usr/include/patchhost/JModuleInfo.h",
    "usr/include/patchhost/PatchHostVersion.h",
    "usr/lib/cmake/PatchHost/PatchHostConfig.cmake", "usr/lib/cmake/PatchHost/PatchHostConfigVersion.cmake",
    "usr/lib/cmake/PatchHost/PatchHostModule.cmake",
    f"{DOC}/README.md", f"{DOC}/CHANGELOG.md", f"{DOC}/writing-a-module.md",
    f"{DOC}/copyright", f"{DOC}/changelog.gz", "usr/share/man/man1/patchhost.1.gz",
    "usr/lib/systemd/system/patchhost@.service", "etc/patchhost/",
    f"{DOC}/examples/served/served.json", f"{DOC}/examples/served/page.html",
    f"{DOC}/examples/module/CMakeLists.txt", f"{DOC}/examples/module/ScaleCountObj.cpp",
    f"{DOC}/examples/service/patchhost@.service",
]
# The host's own headers, and anything the tests build, stay out.
MUST_NOT_MATCH = re.compile(r"hostonly|/JPatch\.h$|/JRegistry\.h$|/JPluginLoader\.h$|test|echo|bench|fuzz")


def check_contents(deb, failures):
    listing = run_step(["dpkg-deb", "--contents", deb], failures, "dpkg-deb --contents")
    if not listing:
        return
    paths = {line.split()[5].removeprefix("./") for line in listing.stdout.splitlines()}
    for path in MUST_HOLD:
        if path not in paths:
            failures.append(f"the package lacks {path}")
    for path in sorted(paths):
        if MUST_NOT_MATCH.search(path):
            failures.append(f"the package holds {path}")
    # pkg-config's multiarch folder, where a cross pkg-config looks too.
    if not any(re.fullmatch(r"usr/lib/[^/]+-linux-gnu[^/]*/pkgconfig/patchhost\.pc", path) for path in paths):
        failures.append("the package has no patchhost.pc in a multiarch pkgconfig folder")
    depends = run_step(["dpkg-deb", "--field", deb, "Depends"], failures, "dpkg-deb --field")
    if depends and not all(name in depends.stdout for name in ("libc6", "libstdc++6", "libcairo2")):
        failures.append(f"the package's dependencies miss a library it links: {depends.stdout}")


def check_example_runs(root, failures):
    """served.json from the unpacked documentation, on a free port, in the folder its file
    names are relative to; no --plugins: the unpacked patchhost finds its own."""
    doc = os.path.join(root, DOC)
    port = free_port()
    patch_path = os.path.join(root, "served-here.json")
    with open(patch_path, "w", encoding="utf-8") as f:
        json.dump(patch_on_port(os.path.join(doc, "examples", "served", "served.json"), port), f)
    errors = os.path.join(root, "stderr.txt")
    with Process([os.path.join(root, "usr", "bin", "patchhost"), patch_path], cwd=doc,
                 stderr_path=errors) as host:
        page = wait_until(lambda: fetch(f"http://127.0.0.1:{port}/h"), 20)
        if not page or "<html" not in page.lower():
            failures.append(f"the unpacked example served no page: {page!r}")
        reply = subprocess.run(["curl", "-s", "--http0.9", "--max-time", "5",
                                f"http://127.0.0.1:{port}/set?i0=42"], capture_output=True, text=True)
        if "values set" not in reply.stdout:
            failures.append(f"the set request got {reply.stdout!r}")
        elif not host.wait_for_line("show_int_0 int 42", 10):
            failures.append(f"the patch did not print the value set: {host.output()}")
        # The pictures library, loaded by the first render from beside the host libraries.
        picture = os.path.join(root, "served.png")
        host.send(f"render {picture}")
        if not host.wait_for_line(f"rendered {picture}", 20):
            failures.append(f"the unpacked patchhost drew no picture: {host.output()}")
        if host.quit() != 0:
            failures.append("the unpacked patchhost did not quit cleanly")
    with open(errors, encoding="utf-8", errors="replace") as f:
        said = f.read()
    if "plug-in" in said:
        failures.append(f"the unpacked patchhost had trouble with its plug-ins:\n{said}")


def check_unit_names_the_program(root, failures):
    for unit in (os.path.join(DOC, "examples", "service", "patchhost@.service"),
                 "usr/lib/systemd/system/patchhost@.service"):
        with open(os.path.join(root, unit), encoding="utf-8") as f:
            match = re.search(r"^ExecStart=(\S+)", f.read(), re.MULTILINE)
        if not match or not os.access(os.path.join(root, match.group(1).lstrip("/")), os.X_OK):
            failures.append(f"{unit} starts {match.group(1) if match else 'nothing'}, "
                            "which the package does not hold")


def check_lintian(deb, root, failures):
    """lintian's errors and warnings fail the test; an override the package ships must say why
    (a comment line above it)."""
    if not shutil.which("lintian"):
        if os.environ.get("CI"):
            failures.append("lintian is not installed, and CI must run it (tools/install-deps.sh --tests)")
        else:
            print("skipped: lintian is not installed")
        return
    done = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-level", ">=warning", deb],
                          capture_output=True, text=True, timeout=240)
    tags = [line for line in done.stdout.splitlines() if re.match(r"[EW]: ", line)]
    if done.returncode != 0 or tags:
        failures.append(f"lintian ({done.returncode}):\n{done.stdout}{done.stderr}")
    overrides = os.path.join(root, "usr/share/lintian/overrides/patchhost")
    if os.path.exists(overrides):
        with open(overrides, encoding="utf-8") as f:
            lines = [line.strip() for line in f if line.strip()]
        for previous, line in zip([""] + lines, lines):
            if not line.startswith("#") and not previous.startswith("#"):
                failures.append(f"the lintian override {line!r} gives no reason (a comment above it)")


def main():
    binary = sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="pm-deb-") as folder:
        out = os.path.join(folder, "out")
        if run_step(["cpack", "--config", os.path.join(binary, "CPackConfig.cmake"), "-G", "DEB", "-B", out],
                    failures, "cpack"):
            debs = glob.glob(os.path.join(out, "patchhost_*.deb"))
            if len(debs) != 1:
                failures.append(f"cpack made {debs}, not one patchhost package")
            else:
                check_contents(debs[0], failures)
                root = os.path.join(folder, "root")
                if run_step(["dpkg-deb", "--extract", debs[0], root], failures, "dpkg-deb --extract"):
                    check_lintian(debs[0], root, failures)
                    check_example_runs(root, failures)
                    check_unit_names_the_program(root, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
