#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for a bounded time from its seed corpus. Exits non-zero when a target finds a fault.
#   usage: fuzz/run-bounded.sh [BUILD_DIR] [SECONDS_PER_TARGET]   (defaults: build-fuzz, 60)
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$source_dir/build-fuzz}"
seconds="${2:-60}"

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
  -DPM_SANITIZE='address;undefined' -DPM_BUILD_FUZZ=ON -DPM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target fuzz_template fuzz_reply fuzz_headers fuzz_request fuzz_textmode fuzz_patchfile fuzz_console

# New inputs go to a scratch corpus in the build folder; the seeds in the tree stay as they are.
run() {
  local name="$1"; shift
  local scratch="$build_dir/fuzz-corpus/$name"
  mkdir -p "$scratch"
  local log="$build_dir/fuzz-$name.log"
  # The run's progress lines go to a log; a fault shows its end, a clean run its statistics.
  if ! "$build_dir/bin/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$@" "$scratch" "$source_dir/fuzz/corpus/$name" >"$log" 2>&1; then
    echo "fuzz_$name found a fault:"
    tail -n 60 "$log"
    return 1
  fi
  echo "fuzz_$name: no fault in ${seconds} s"
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
}
run template -max_len=6000
run reply -max_len=4096
run headers -max_len=6000
run request -max_len=4096
run textmode -max_len=12000
# The print module writes to standard output: closed, so the log keeps libFuzzer's lines only.
run patchfile -max_len=4096 -close_fd_mask=1
run console -max_len=4096 -close_fd_mask=1
