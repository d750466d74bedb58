"""patchhost as a service, with this script as its service manager: a datagram socket named by
NOTIFY_SOCKET, and patchhost started with standard input closed. READY=1 comes once every started
server listens or has failed to (not for a server left off), STOPPING=1 after SIGTERM, in that
order and nothing else; the closed input is read as an empty one; the example service patch
gets its readiness too.

usage: service_test.py SOURCE_DIR BINARY_DIR"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

from example_support import free_port, patch_on_port

WAIT_SECONDS = 10


class ServiceManager:
    """The manager's end of the notify protocol: one datagram socket, read with a time-out."""

    def __init__(self, address):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(address)

    def next_message(self, seconds=WAIT_SECONDS):
        self.sock.settimeout(seconds)
        try:
            return self.sock.recv(4096).decode()
        except socket.timeout:
            return None

    def close(self):
        self.sock.close()


def start_service(patchhost, patch_path, cwd, notify_name):
    env = dict(os.environ, NOTIFY_SOCKET=notify_name)
    return subprocess.Popen([patchhost, patch_path], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, preexec_fn=lambda: os.close(0))


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def stop(child, manager, failures, label):
    """SIGTERM: STOPPING=1 comes next, then a clean exit."""
    child.send_signal(signal.SIGTERM)
    message = manager.next_message()
    if message != "STOPPING=1":
        failures.append(f"{label}: after SIGTERM the manager got {message!r}, not STOPPING=1")
    try:
        status = child.wait(timeout=WAIT_SECONDS)
        if status != 0:
            failures.append(f"{label}: exit status {status} after SIGTERM")
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        failures.append(f"{label}: still running {WAIT_SECONDS} s after SIGTERM")
    late = manager.next_message(seconds=0.2)
    if late is not None:
        failures.append(f"{label}: a message after STOPPING=1: {late!r}")
    errors = child.stderr.read().decode("utf-8", "replace")
    child.stderr.close()
    if "service manager" in errors or "NOTIFY_SOCKET" in errors:
        failures.append(f"{label}: patchhost could not notify:\n{errors}")
    return errors


def servers_patch(up_ports, taken_port, idle_port):
    """Servers on up_ports that listen, one on taken_port that cannot, one on idle_port that is
    never started; the readiness must wait for the first three only."""
    modules, start = [], []
    for n, port in enumerate(up_ports):
        modules.append({"name": f"up{n}", "class": "XServer2", "content": {"port": port}})
        start.append([f"up{n}.readInput", 1])
    modules.append({"name": "blocked", "class": "XServer2", "content": {"port": taken_port}})
    start.append(["blocked.readInput", 1])
    modules.append({"name": "idle", "class": "XServer2", "content": {"port": idle_port}})
    return {"modules": modules, "links": [], "start": start}


def check_servers(patchhost, folder, failures):
    up_ports = [free_port(), free_port()]
    idle_port = free_port()
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        taken_port = holder.getsockname()[1]
        patch_path = os.path.join(folder, "servers.json")
        with open(patch_path, "w", encoding="utf-8") as f:
            json.dump(servers_patch(up_ports, taken_port, idle_port), f)
        manager = ServiceManager(os.path.join(folder, "notify"))
        child = start_service(patchhost, patch_path, folder, os.path.join(folder, "notify"))
        errors = ""
        try:
            message = manager.next_message()
            if message != "READY=1":
                failures.append(f"servers: the first message was {message!r}, not READY=1")
            else:
                # Ready means listening: each started server takes a connection at once.
                for port in up_ports:
                    if not accepts(port):
                        failures.append(f"servers: READY=1 came before port {port} listened")
                if accepts(idle_port):
                    failures.append("servers: the server left off listens")
                # Started without one, it reads an empty input of its own, not a descriptor it
                # opened later.
                stdin = os.readlink(f"/proc/{child.pid}/fd/0")
                if stdin != "/dev/null":
                    failures.append(f"servers: standard input is {stdin}, not /dev/null")
            errors = stop(child, manager, failures, "servers")
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            manager.close()
    if "blocked cannot listen" not in errors:
        failures.append("servers: no line for the server that cannot listen:\n" + errors)


def check_example(source, patchhost, folder, failures):
    """The example unit's patch, in a folder of its own as /etc/patchhost would be, on an
    abstract socket name."""
    etc = os.path.join(folder, "etc")
    os.mkdir(etc)
    shutil.copy(os.path.join(source, "examples", "service", "page.html"), etc)
    port = free_port()
    patch = patch_on_port(os.path.join(source, "examples", "service", "service.json"), port)
    with open(os.path.join(etc, "service.json"), "w", encoding="utf-8") as f:
        json.dump(patch, f)
    name = f"pm-service-test-{os.getpid()}"
    manager = ServiceManager("\0" + name)
    child = start_service(patchhost, "service.json", etc, "@" + name)
    try:
        message = manager.next_message()
        if message != "READY=1":
            failures.append(f"example: the first message was {message!r}, not READY=1")
        elif not accepts(port):
            failures.append("example: READY=1 came before the server listened")
        stop(child, manager, failures, "example")
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        manager.close()


def main():
    source, binary = sys.argv[1], sys.argv[2]
    patchhost = os.path.join(binary, "bin", "patchhost")
    failures = []
    with tempfile.TemporaryDirectory(prefix="pm-service-") as folder:
        check_servers(patchhost, folder, failures)
        check_example(source, patchhost, folder, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
