#!/usr/bin/env bash
# Installs what running needs, builds, and runs a patch: by default the example patch, a page
# served on http://127.0.0.1:8080/h whose set requests change the patch's values. Arguments go
# to patchhost as they are (a patch file, --bind 0.0.0.0 to serve other machines, ...) and are
# taken relative to the folder this is started in; patchhost runs in that folder, so the file
# names inside a patch are relative to it too. Only the example, run when no patch file is
# given, runs in the repository's root, where its file names lead.
#   PM_SKIP_INSTALL=1  skip the install step (tools/install-deps.sh)
#   PM_BUILD_DIR=DIR   build in DIR instead of the repository's build/ folder
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m -- "${PM_BUILD_DIR:-$root/build}")

if [ "${PM_SKIP_INSTALL:-0}" != 1 ]; then
  "$root/tools/install-deps.sh"
fi
# A build folder configured before keeps its own settings.
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Only the programs: the tests need packages that running does not (./test.sh installs them).
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPM_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target patchhost xmlserver JLineTapObj

# Every argument goes to patchhost, which alone knows its options: with no patch file among
# them it runs the example, in the repository's root, where the example's file names lead (the
# options' own paths are still taken from here).
exec "$build/bin/patchhost" --default-patch examples/served/served.json --default-folder "$root" "$@"
