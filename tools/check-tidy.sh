#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source of the tree that BUILD_DIR
# compiles (its compile_commands.json: a configured build is enough, nothing need be built) and
# fails on a finding, which it shows.
#   usage: tools/check-tidy.sh [BUILD_DIR] [JOBS]   (defaults: build, the number of processors)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m -- "${1:-$root/build}")"
jobs="${2:-$(nproc)}"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy: no $build/compile_commands.json; configure that build first" >&2
  exit 2
fi
log="$build/clang-tidy.log"
# Only the tree's own sources, not what the build generates.
sources="^$root/(host|xmlserver|linereader|patchhost|tests|bench|fuzz|examples)/"
if run-clang-tidy -p "$build" -j "$jobs" -quiet "$sources" >"$log" 2>&1; then
  echo "clang-tidy: no finding ($(grep -c '"file"' "$build/compile_commands.json") files)"
  exit 0
fi
# Each finding once, with its place, its check and the lines that show it.
sed 's/\x1b\[[0-9;]*m//g' "$log" | awk '
  /^\/.*: (error|warning): / { keep = !seen[$0]++ }
  /^(clang-tidy|[0-9]+ warnings|Suppressed|Use -header-filter|Error while processing)/ { keep = 0 }
  keep' >&2
echo "clang-tidy: findings above (the whole run: $log)" >&2
exit 1
