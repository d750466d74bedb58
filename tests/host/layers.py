"""The rooms of host/base: every source is named for the header it implements (of its room, of
host/hostonly or of host/include), with Linux or Windows before .cpp for one platform's side;
and only a side speaks to its platform: a source of both platforms includes no system header of
either, and a header that does is named for its side (NAMELinux.h, NAMEWindows.h).

usage: layers.py HOST_DIR"""
import pathlib
import re
import sys

# The platforms' own headers: POSIX and Linux ones, and Windows' (the C and C++ libraries are
# no platform).
PLATFORM_HEADER = re.compile(
    r'^\s*#\s*include\s*<(sys/|netinet/|arpa/|linux/|unistd\.h|fcntl\.h|poll\.h|dirent\.h|dlfcn\.h|'
    r'pthread\.h|signal\.h|termios\.h|netdb\.h|ifaddrs\.h|'
    r'windows\.h|winsock2\.h|ws2tcpip\.h|mswsock\.h|io\.h|tlhelp32\.h|psapi\.h)', re.MULTILINE)
SIDES = ("Linux", "Windows")


def main(host):
    base = host / "base"
    public = {p.stem for folder in (host / "hostonly", host / "include") for p in folder.glob("*.h")}
    faults = []
    rooms = sorted(p for p in base.iterdir() if p.is_dir())
    if any(p.is_file() for p in base.iterdir()):
        faults.append(f"{base}: files outside the rooms: the base library has a room for each mechanism")
    for room in rooms:
        headers = public | {p.stem for p in room.glob("*.h")}
        for source in sorted(room.glob("*.cpp")):
            stem = source.stem
            side = next((s for s in SIDES if stem.endswith(s)), None)
            if stem not in headers and (side is None or stem[: -len(side)] not in headers):
                faults.append(f"{source}: named for no header (a room's sources are NAME.cpp, "
                              f"NAMELinux.cpp or NAMEWindows.cpp for a header NAME.h)")
            if side is None and PLATFORM_HEADER.search(source.read_text(encoding="utf-8")):
                faults.append(f"{source}: a source of both platforms includes a platform's header")
        for header in sorted(room.glob("*.h")):
            if not header.stem.endswith(SIDES) and PLATFORM_HEADER.search(header.read_text(encoding="utf-8")):
                faults.append(f"{header}: a header of both platforms includes a platform's header")
    for fault in faults:
        print(fault)
    print(f"{len(rooms)} rooms checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
