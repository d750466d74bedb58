#!/usr/bin/env bash
# Installs the Debian packages that are missing: those that building and running a patch need
# (./run.sh), and with --tests also those of the tests, sanitizers, benchmarks and examples
# (./test.sh).
#   tools/install-deps.sh           what ./run.sh needs
#   tools/install-deps.sh --tests   that and what ./test.sh needs
# --tests also adds the machine's i386 architecture (dpkg --add-architecture i386), once, for
# the 32-bit Wine that runs the 32-bit Windows suite: apt then fetches the i386 package lists
# too, and installs the 32-bit libraries that wine32 needs beside the 64-bit ones.
set -euo pipefail

# Building patchhost and the two plug-ins, and running a patch.
packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libcairo2-dev fonts-dejavu-core
  libedit-dev libgraphviz-dev libssl-dev
)
# The tests, the sanitizer and fuzzing builds, the checks, the benchmarks, the clients the tests
# use, what CPack needs for the Debian package and lintian to check it, and the Windows
# cross-compilers with the 64-bit and 32-bit Wine that runs their suites.
test_packages=(
  clang libclang-rt-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  curl python3 chromium openssl
  dpkg-dev file lintian git
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386
  perl make xz-utils
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

case "${1:-}" in
  --tests)
    packages+=("${test_packages[@]}")
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "adding the i386 architecture (for wine32)"
      "${sudo_cmd[@]}" dpkg --add-architecture i386
    fi
    ;;
  "") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
