#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset of CMakePresets.json: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from its seed corpus, with the
# options fuzz/Replay.cmake gives it. Exits non-zero when a target finds a fault.
#   usage: fuzz/run-bounded.sh [BUILD_DIR] [SECONDS_PER_TARGET]   (defaults: build-fuzz, 60)
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(realpath -m -- "${1:-$source_dir/build-fuzz}")"
seconds="${2:-60}"
# The sanitizers' options as the test presets give them.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

(cd "$source_dir" && cmake --preset fuzz -B "$build_dir" >/dev/null)
cmake --build "$build_dir" --target fuzz_targets ${PM_JOBS:+-j "$PM_JOBS"}

# New inputs go to a scratch corpus in the build folder; the seeds in the tree stay as they are.
run() {
  local name="$1"; shift
  local scratch="$build_dir/fuzz-corpus/$name"
  mkdir -p "$scratch"
  local log="$build_dir/fuzz-$name.log"
  # The run's progress lines go to a log; a fault shows its end, a clean run its statistics.
  if ! "$build_dir/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$@" "$scratch" "$source_dir/fuzz/corpus/$name" </dev/null >"$log" 2>&1; then
    echo "fuzz_$name found a fault:"
    tail -n 60 "$log"
    return 1
  fi
  echo "fuzz_$name: no fault in ${seconds} s"
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
}

status=0
while read -r name options; do
  # shellcheck disable=SC2086  # the options are words of their own
  run "$name" $options || status=1
done <"$build_dir/fuzz-targets.txt"
exit "$status"
