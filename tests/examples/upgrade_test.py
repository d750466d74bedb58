"""Upgrading and removing the Debian package as a user's machine sees it: the package of an
earlier commit installed into a throwaway root (dpkg --root), a patch set up as a service there
as that version's README said, the package of this build installed over it, then removed and
purged. At each step the package's files, their owners and permissions, the user's patches in
/etc/patchhost and the service's unit are checked; the upgraded program runs the user's patch.

The earlier package is built from that commit's own tree (git archive), only what the package
holds and without optimisation, and kept in BINARY_DIR/upgrade-from/ for the next run. The
maintainer scripts run outside the root (dpkg's --force-script-chrootless, with DPKG_ROOT set),
as an installation into another root runs them; the earlier version's ldconfig call meets a
stand-in, so that the machine's own library cache is not rebuilt.

usage: upgrade_test.py SOURCE_DIR BINARY_DIR EARLIER_COMMIT"""

import glob
import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

from example_support import SKIP, Process, fetch, free_port, patch_on_port, run_step, wait_until

PACKAGE = "patchhost"
UNIT = "etc/systemd/system/patchhost@.service"
ENABLED = "etc/systemd/system/multi-user.target.wants/patchhost@service.service"


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


def earlier_package(source, binary, commit, failures):
    """The .deb of commit, built once and kept; None (with a failure) when it cannot be made."""
    cache = os.path.join(binary, "upgrade-from")
    kept = os.path.join(cache, f"{PACKAGE}-{commit}.deb")
    if os.path.exists(kept):
        return kept
    os.makedirs(cache, exist_ok=True)
    jobs = os.environ.get("PM_JOBS") or str(len(os.sched_getaffinity(0)))  # it runs alone (RUN_SERIAL)
    with tempfile.TemporaryDirectory(prefix="pm-earlier-") as folder:
        tree, build, out = (os.path.join(folder, name) for name in ("tree", "build", "out"))
        os.mkdir(tree)
        archive = subprocess.run(["git", "-C", source, "archive", commit], capture_output=True, timeout=120)
        if archive.returncode != 0:
            failures.append(f"git archive {commit}: {archive.stderr.decode(errors='replace')}")
            return None
        subprocess.run(["tar", "-x", "-C", tree], input=archive.stdout, check=True)
        steps = [
            (["cmake", "-S", tree, "-B", build, "-G", "Ninja", "-DPM_BUILD_TESTS=OFF",
              "-DCMAKE_BUILD_TYPE=None", "-DCMAKE_CXX_FLAGS=-O0"], "configure"),
            (["cmake", "--build", build, "-j", jobs], "build"),
            (["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", out], "cpack"),
        ]
        for command, what in steps:
            if not run_step(command, failures, f"the earlier package: {what}", seconds=900):
                return None
        debs = glob.glob(os.path.join(out, f"{PACKAGE}_*.deb"))
        if len(debs) != 1:
            failures.append(f"the earlier package: cpack made {debs}")
            return None
        shutil.move(debs[0], kept + ".part")
        os.replace(kept + ".part", kept)
    return kept


def this_package(binary, folder, failures):
    out = os.path.join(folder, "out")
    if not run_step(["cpack", "--config", os.path.join(binary, "CPackConfig.cmake"), "-G", "DEB", "-B", out],
                    failures, "cpack"):
        return None
    debs = glob.glob(os.path.join(out, f"{PACKAGE}_*.deb"))
    return debs[0] if len(debs) == 1 else None


class Root:
    """A throwaway root with an empty dpkg database of its own."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "root")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.path, "var/lib/dpkg", sub))
        open(os.path.join(self.path, "var/lib/dpkg/status"), "w").close()
        self.stand_ins = os.path.join(folder, "stand-ins")
        os.mkdir(self.stand_ins)
        with open(os.path.join(self.stand_ins, "ldconfig"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(os.path.join(self.stand_ins, "ldconfig"), 0o755)

    def at(self, path):
        return os.path.join(self.path, path)

    def dpkg(self, failures, what, *arguments):
        env = dict(os.environ, PATH=self.stand_ins + os.pathsep + os.environ["PATH"])
        return run_step(["dpkg", f"--root={self.path}", f"--log={self.at('var/log/dpkg.log')}",
                         "--force-script-chrootless", *arguments], failures, what, env=env)

    def status(self):
        done = subprocess.run(["dpkg-query", f"--root={self.path}", "-W", "-f=${Version} ${Status}", PACKAGE],
                              capture_output=True, text=True)
        return done.stdout.strip() if done.returncode == 0 else "not installed"

    def files(self):
        done = subprocess.run(["dpkg-query", f"--root={self.path}", "-L", PACKAGE], capture_output=True, text=True)
        return {line.lstrip("/") for line in done.stdout.splitlines() if line.startswith("/")}


def state(root, path):
    """What a user's file is: its kind, mode, owner and content (or link target)."""
    full = root.at(path)
    if not os.path.lexists(full):
        return None
    info = os.lstat(full)
    if stat.S_ISLNK(info.st_mode):
        return ("link", os.readlink(full))
    with open(full, "rb") as f:
        return (stat.filemode(info.st_mode), info.st_uid, info.st_gid, hashlib.sha256(f.read()).hexdigest())


def set_up_service(root):
    """The service of the earlier README: its example patch copied to /etc/patchhost, the unit
    to /etc/systemd/system and enabled; and a patch of the user's own, private to another user."""
    examples = root.at("usr/share/doc/patchhost/examples/service")
    os.makedirs(root.at("etc/patchhost"), exist_ok=True)
    for name in ("service.json", "page.html"):
        shutil.copy(os.path.join(examples, name), root.at(f"etc/patchhost/{name}"))
    with open(root.at("etc/patchhost/mine.json"), "w", encoding="utf-8") as f:
        f.write('{"modules": [{"name": "show", "class": "print"}], "start": [["show.int", 7]]}\n')
    os.chmod(root.at("etc/patchhost/mine.json"), 0o600)
    os.chown(root.at("etc/patchhost/mine.json"), 1234, 1234)
    os.makedirs(os.path.dirname(root.at(ENABLED)))
    shutil.copy(os.path.join(examples, "patchhost@.service"), root.at(UNIT))
    os.symlink("/" + UNIT, root.at(ENABLED))
    paths = ["etc/patchhost/service.json", "etc/patchhost/page.html", "etc/patchhost/mine.json", UNIT, ENABLED]
    return {path: state(root, path) for path in paths}


def check_kept(root, kept, failures, step):
    for path, was in kept.items():
        now = state(root, path)
        if now != was:
            failures.append(f"{step}: /{path} was {was}, is {now}")


def check_installed(root, deb, failures, step):
    """The package's files are there as it holds them: dpkg's own check of their contents, and
    the program and folders with root's ownership and their modes."""
    version = subprocess.run(["dpkg-deb", "--field", deb, "Version"], capture_output=True, text=True).stdout.strip()
    if root.status() != f"{version} install ok installed":
        failures.append(f"{step}: the package is '{root.status()}', not {version} installed")
    verify = subprocess.run(["dpkg", f"--root={root.path}", "--verify", PACKAGE], capture_output=True, text=True)
    if verify.returncode != 0 or verify.stdout.strip():
        failures.append(f"{step}: dpkg --verify:\n{verify.stdout}{verify.stderr}")
    for path, mode in (("usr/bin/patchhost", 0o755), ("usr/lib/patchhost/plugins", 0o755)):
        info = os.stat(root.at(path))
        if (stat.S_IMODE(info.st_mode), info.st_uid, info.st_gid) != (mode, 0, 0):
            failures.append(f"{step}: /{path} is {stat.filemode(info.st_mode)} {info.st_uid}:{info.st_gid}")
    listed = run_step([root.at("usr/bin/patchhost"), "--version"], failures, f"{step}: patchhost --version")
    if listed and root.at("usr/lib/patchhost/plugins/libxmlserver.so") not in listed.stdout:
        failures.append(f"{step}: the installed patchhost did not load its plug-ins:\n{listed.stdout}")


def check_service_patch_runs(root, failures):
    """The user's service patch, as the unit runs it (in /etc/patchhost), on a free port."""
    port = free_port()
    patch = os.path.join(os.path.dirname(root.path), "service-here.json")
    with open(patch, "w", encoding="utf-8") as f:
        json.dump(patch_on_port(root.at("etc/patchhost/service.json"), port), f)
    with Process([root.at("usr/bin/patchhost"), patch], cwd=root.at("etc/patchhost")) as host:
        page = wait_until(lambda: fetch(f"http://127.0.0.1:{port}/h"), 20)
        if not page or "<html" not in page.lower():
            failures.append(f"after the upgrade: the service's patch served {page!r}")
        if host.quit() != 0:
            failures.append("after the upgrade: the service's patch did not quit cleanly")


def main():
    source, binary, commit = sys.argv[1:4]
    if os.geteuid() != 0:
        skip("dpkg --root sets owners, which needs root")
    if subprocess.run(["git", "-C", source, "cat-file", "-e", f"{commit}^{{commit}}"],
                      capture_output=True).returncode != 0:
        shallow = subprocess.run(["git", "-C", source, "rev-parse", "--is-shallow-repository"],
                                 capture_output=True, text=True).stdout.strip()
        why = "the clone is shallow" if shallow == "true" else "this is no git clone of main with its history"
        skip(f"the earlier commit {commit} is not in {source} ({why}); a full clone has it")
    failures = []
    with tempfile.TemporaryDirectory(prefix="pm-upgrade-") as folder:
        earlier = earlier_package(source, binary, commit, failures)
        later = this_package(binary, folder, failures)
        if earlier and later:
            root = Root(folder)
            if root.dpkg(failures, "installing the earlier package", "--force-depends", "-i", earlier):
                check_installed(root, earlier, failures, "the earlier version")
                earlier_files = root.files()
                kept = set_up_service(root)
                if root.dpkg(failures, "the upgrade", "--force-depends", "-i", later):
                    check_installed(root, later, failures, "after the upgrade")
                    check_kept(root, kept, failures, "after the upgrade")
                    later_files = root.files()
                    for path in sorted(earlier_files - later_files):
                        if os.path.lexists(root.at(path)) and not os.path.isdir(root.at(path)):
                            failures.append(f"after the upgrade: /{path}, which only the earlier version held, is left")
                    check_service_patch_runs(root, failures)
                    if root.dpkg(failures, "removing the package", "-r", PACKAGE):
                        check_kept(root, kept, failures, "after removal")
                        for path in ("usr/bin/patchhost", "usr/lib/systemd/system/patchhost@.service"):
                            if os.path.lexists(root.at(path)):
                                failures.append(f"after removal: /{path} is left")
                    if root.dpkg(failures, "purging the package", "-P", PACKAGE):
                        check_kept(root, kept, failures, "after the purge")
                        if root.status() not in ("not installed", "unknown ok not-installed") \
                                and "not-installed" not in root.status():
                            failures.append(f"after the purge: the package is '{root.status()}'")
                        # Nothing of the package is left: only the user's files and their folders.
                        allowed = set()
                        for path in kept:
                            while path:
                                allowed.add(path)
                                path = os.path.dirname(path)
                        for top, folders, names in os.walk(root.path):
                            relative = os.path.relpath(top, root.path)
                            if relative == "var" or relative.startswith("var" + os.sep):
                                continue  # dpkg's own database and log
                            for name in folders + names:
                                path = os.path.normpath(os.path.join(relative, name))
                                if path not in allowed and path != "var":
                                    failures.append(f"after the purge: /{path} is left")
    for failure in failures:
        print(failure)
    print("passed" if not failures else f"failed: {len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
