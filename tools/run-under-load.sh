#!/usr/bin/env bash
# Runs a command while stress-ng keeps every core busy and loopback TCP traffic runs beside it,
# to find tests that hold only on an idle machine. Installs stress-ng (Debian) when missing.
#   tools/run-under-load.sh ctest --preset plain -j 4
#   LOAD_CPUS=2 tools/run-under-load.sh ...     fewer busy loops (default: one per core)
set -euo pipefail
if ! command -v stress-ng >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends stress-ng
fi
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

# --sock: pairs of processes that connect, send and close over loopback, as other programs'
# traffic on a busy machine does (their ports lie in the ephemeral range).
stress-ng --cpu "${LOAD_CPUS:-$(nproc)}" --sock 2 --timeout 0 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null || true' EXIT
"$@"
