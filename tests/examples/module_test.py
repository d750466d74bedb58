"""A module built as an outsider builds it: the project installed into a temporary prefix, the
example module of examples/module configured and built against that SDK alone (with CMake, and
by hand with pkg-config), each run in the installed patchhost, values sent through it and read
back. A plug-in that includes a host-only header does not build against the SDK.

usage: module_test.py SOURCE_DIR BINARY_DIR CXX_COMPILER"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile

from example_support import run_step

STEP_SECONDS = 240  # the longest the build that must fail may take

# Console lines for the example patch (scale.json: factor 2.5, value 4 to start with), and the
# lines its print modules and the console give back.
COMMANDS = "get scale.changes\nsend scale.value 1.5\nset scale.factor 3\nset scale.factor three\n" \
           "send scale.reset 1\nget scale.scaled\nquit\n"
EXPECTED = ["show_scaled real 10", "show_changes int 1", "1",
            "show_scaled real 3.75", "show_changes int 2",
            "show_scaled real 4.5", "show_changes int 3",
            "show_changes int 0", "4.5"]


def configure_and_build(project, build, prefix, compiler, failures, what, check=True):
    configure = ["cmake", "-S", project, "-B", build, "-G", "Ninja", f"-DCMAKE_PREFIX_PATH={prefix}",
                 f"-DCMAKE_CXX_COMPILER={compiler}", "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
                 "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]
    if not run_step(configure, failures, f"{what}: configure"):
        return None
    return subprocess.run(["cmake", "--build", build], capture_output=True, text=True, timeout=STEP_SECONDS) \
        if not check else run_step(["cmake", "--build", build], failures, f"{what}: build")


def check_outside_the_tree(source, build, prefix, failures):
    """The example found the installed SDK and nothing of the source tree."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        cache = f.read()
    wanted = os.path.join(prefix, "lib", "cmake", "PatchHost")
    if f"PatchHost_DIR:PATH={wanted}" not in cache:
        failures.append(f"example: PatchHost was not found in {wanted}")
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    tree = os.path.join(source, "host")
    for entry in commands:
        if tree in entry["command"]:
            failures.append(f"example: compiled with the tree's headers: {entry['command']}")


def check_runs(patchhost, plugin_folder, source, version, failures, what):
    patch = os.path.join(source, "examples", "module", "scale.json")
    done = run_step([patchhost, "--plugins", plugin_folder, patch], failures, f"{what}: patchhost",
                    input=COMMANDS)
    if done:
        lines = done.stdout.splitlines()
        values = [line for line in lines if not line.startswith("set ")]
        if values != EXPECTED:
            failures.append(f"{what}: the patch gave {values}, not {EXPECTED}")
        if "refused property \"factor\"" not in done.stderr:
            failures.append(f"{what}: a factor that is no number was not refused:\n{done.stderr}")
    listed = run_step([patchhost, "--plugins", plugin_folder, "--version"], failures, f"{what}: --version")
    line = f"libScaleCount.so {version} (SDK "
    if listed and line not in listed.stdout:
        failures.append(f"{what}: --version does not show '{line}':\n{listed.stdout}")


def build_with_pkg_config(source, folder, prefix, compiler, failures):
    """The example built by hand: a compiler, pkg-config and the one line of module info."""
    # lib/<multiarch>/pkgconfig on Debian, lib/pkgconfig elsewhere
    folders = [os.path.dirname(path) for path in glob.glob(os.path.join(prefix, "lib", "**", "patchhost.pc"),
                                                             recursive=True)]
    env = dict(os.environ, PKG_CONFIG_PATH=os.pathsep.join(folders))
    flags = run_step(["pkg-config", "--cflags", "--libs", "patchhost"], failures, "pkg-config", env=env)
    if not flags:
        return None
    out = os.path.join(folder, "pkg-config")
    os.mkdir(out)
    info = os.path.join(out, "info.cpp")
    with open(info, "w", encoding="utf-8") as f:
        f.write('#include "JModuleInfo.h"\nPATCHHOST_MODULE_INFO("0.1.0-pc");\n')
    command = [compiler, "-std=c++20", "-shared", "-fPIC", "-o", os.path.join(out, "libScaleCount.so"),
               os.path.join(source, "examples", "module", "ScaleCountObj.cpp"), info] + flags.stdout.split()
    return out if run_step(command, failures, "pkg-config build") else None


def check_host_only_header_fails(folder, prefix, compiler, failures):
    project = os.path.join(folder, "host-only")
    os.mkdir(project)
    with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(hostonly LANGUAGES CXX)\n"
                "find_package(PatchHost CONFIG REQUIRED)\n"
                "patchhost_add_module(HostOnly SOURCES HostOnly.cpp)\n")
    with open(os.path.join(project, "HostOnly.cpp"), "w", encoding="utf-8") as f:
        f.write('#include "JModuleObj.h"\n#include "JPatch.h"\n')
    built = configure_and_build(project, os.path.join(folder, "host-only-build"), prefix, compiler,
                                failures, "host-only plug-in", check=False)
    if built is None:
        return
    output = built.stdout + built.stderr
    if built.returncode == 0:
        failures.append("a plug-in that includes JPatch.h built against the SDK")
    elif "JPatch.h" not in output or not ("No such file" in output or "file not found" in output):
        failures.append(f"the host-only plug-in failed for another reason:\n{output}")


def project_version(binary):
    with open(os.path.join(binary, "CMakeCache.txt"), encoding="utf-8") as f:
        return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", f.read(), re.MULTILINE).group(1)


def main():
    source, binary, compiler = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    with tempfile.TemporaryDirectory(prefix="pm-sdk-") as folder:
        prefix = os.path.join(folder, "prefix")
        if run_step(["cmake", "--install", binary, "--prefix", prefix], failures, "install"):
            patchhost = os.path.join(prefix, "bin", "patchhost")
            # The installed patchhost says its version and finds the installed plug-ins by itself.
            listed = run_step([patchhost, "--version"], failures, "installed --version")
            plugins = os.path.join(prefix, "lib", "patchhost", "plugins")
            version = project_version(binary)
            if listed and not listed.stdout.startswith(f"patchhost {version} (SDK "):
                failures.append(f"--version does not begin with patchhost {version}:\n{listed.stdout}")
            if listed and os.path.join(plugins, f"libxmlserver.so {version} (SDK ") not in listed.stdout:
                failures.append(f"the installed patchhost did not load {plugins}:\n{listed.stdout}")

            build = os.path.join(folder, "example-build")
            if configure_and_build(os.path.join(source, "examples", "module"), build, prefix, compiler,
                                   failures, "example"):
                check_outside_the_tree(source, build, prefix, failures)
                check_runs(patchhost, build, source, "0.1.0", failures, "example")
            by_hand = build_with_pkg_config(source, folder, prefix, compiler, failures)
            if by_hand:
                check_runs(patchhost, by_hand, source, "0.1.0-pc", failures, "pkg-config example")
            check_host_only_header_fails(folder, prefix, compiler, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
