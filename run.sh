#!/usr/bin/env bash
# Installs what is missing, builds, and runs a patch: by default the example patch, a page served
# on http://127.0.0.1:8080/h whose set requests change the patch's values. Arguments go to
# patchhost (a patch file, --bind 0.0.0.0 to serve other machines, ...) and are taken relative
# to the folder this is started in; patchhost runs in that folder, so the file names inside a
# patch are relative to it too. Only the example, run when no patch file is given, runs in the
# repository's root, where its file names lead.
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
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target patchhost xmlserver JLineTapObj

# Is a patch file among the arguments? (--plugins and --bind take a value.)
patch_given=0
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --plugins|--bind)
      args+=("$1")
      shift
      if [ $# -gt 0 ]; then
        args+=("$1")
        shift
      fi
      ;;
    -*) args+=("$1"); shift ;;
    *) patch_given=1; args+=("$1"); shift ;;
  esac
done
if [ "$patch_given" -eq 0 ]; then
  # Plug-in folders named relative to here must still be found from the root.
  for i in "${!args[@]}"; do
    if [ "${args[$i]}" = --plugins ] && [ $((i + 1)) -lt ${#args[@]} ]; then
      args[$((i + 1))]=$(realpath -m -- "${args[$((i + 1))]}")
    fi
  done
  cd "$root"
  args+=(examples/served/served.json)
fi
exec "$build/bin/patchhost" "${args[@]}"
