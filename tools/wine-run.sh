#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine, quietly and without any dialog:
#   tools/wine-run.sh [--prefix DIR] [--arch win64|win32] PROGRAM.exe [ARGUMENTS...]
# The Wine prefix is DIR, else WINEPREFIX, made on first use (once, however many programs start
# at the same moment). --arch win32 runs 32-bit programs in a 32-bit prefix with the 32-bit
# loader (Debian's wine32, of the machine's i386 architecture), as on 32-bit Windows; win64 (the
# default) runs 64-bit ones. Standard input, output, error and the exit status are the program's.
set -euo pipefail

arch=win64
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) export WINEPREFIX=$2; shift 2 ;;
    --arch) arch=$2; shift 2 ;;
    *) break ;;
  esac
done
export WINEPREFIX=${WINEPREFIX:?give --prefix DIR or set WINEPREFIX}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: they would ask, and nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# No window of Wine's own: CI has no display.
unset DISPLAY WAYLAND_DISPLAY

case "$arch" in
  win64) candidates=(/usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)") ;;
  win32) candidates=(/usr/lib/wine/wine) ; export WINEARCH=win32 ;;
  *) echo "wine-run.sh: --arch is win64 or win32, not $arch" >&2; exit 2 ;;
esac
loader=${PM_WINE_LOADER:-}
if [ -z "$loader" ]; then
  for candidate in "${candidates[@]}"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      loader=$candidate
      break
    fi
  done
fi
[ -n "$loader" ] || { echo "wine-run.sh: no $arch Wine found (tools/install-deps.sh --tests installs it)" >&2; exit 127; }
export WINELOADER=$loader

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$loader" wineboot.exe --init </dev/null >/dev/null 2>&1 || true
      "${WINESERVER:-wineserver}" --wait 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$loader" "$@"
