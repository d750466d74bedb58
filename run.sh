#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example patch: a page served on
# http://127.0.0.1:8080/h whose set requests change the patch's values. Extra arguments go to
# patchhost (for instance another patch file, or --bind 0.0.0.0 to serve other machines).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target patchhost xmlserver JLineTapObj
if [ $# -eq 0 ]; then
  set -- examples/served/served.json
fi
exec build/bin/patchhost "$@"
