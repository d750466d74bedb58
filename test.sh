#!/usr/bin/env bash
# Installs what is missing, then runs what CI runs: the format and clang-tidy checks, and each
# build of CMakePresets.json with its tests, warnings being errors: the suite under
# AddressSanitizer + UndefinedBehaviorSanitizer (clang), each fuzz target for a bounded time,
# the suite under ThreadSanitizer (g++), and the plain g++ build with the benchmarks, the
# installation and the Debian package. A failed check does not stop the builds; it fails the
# run at its end.
#   FUZZ_SECONDS=N   seconds per fuzz target (default 60)
#   PM_JOBS=N        parallel jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --tests

jobs=${PM_JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
failed_checks=()

step() { printf '\n==== %s\n' "$*"; }

# Configures, builds and tests one preset.
preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

step "format (clang-format)"
tools/check-format.sh || failed_checks+=(format)

step "clang-tidy"
cmake --preset plain >/dev/null  # its compile commands are all the checks need
tools/check-tidy.sh build "$jobs" || failed_checks+=(clang-tidy)

step "clang, AddressSanitizer + UndefinedBehaviorSanitizer"
preset asan

step "fuzzing, ${fuzz_seconds} s per target"
PM_JOBS=$jobs fuzz/run-bounded.sh build-fuzz "$fuzz_seconds"

step "g++, ThreadSanitizer"
preset tsan

step "g++ build, the installation and the package"
preset plain

if [ ${#failed_checks[@]} -gt 0 ]; then
  printf '\n==== failed: %s (see above)\n' "${failed_checks[*]}" >&2
  exit 1
fi
