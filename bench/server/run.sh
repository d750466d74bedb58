#!/usr/bin/env bash
# Builds and runs the server benchmark: XServer2 against nginx and the reference dance.
# Installs nginx (Debian's nginx-light) and strace first when they are missing, and says so.
# Options go to server_bench, e.g. bench/server/run.sh --sustained-seconds=20 --repetitions=5
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
for p in nginx-light strace; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "server bench: installing ${missing[*]} (the peer server and the system call counter)"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DPM_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target server_bench
exec "$build/bin/server_bench" --nginx="$(command -v nginx || echo /usr/sbin/nginx)" \
  --strace="$(command -v strace)" "$@"
