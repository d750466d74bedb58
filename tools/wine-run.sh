#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine, quietly and without any dialog:
#   tools/wine-run.sh [--prefix DIR] PROGRAM.exe [ARGUMENTS...]
# The Wine prefix is DIR, else WINEPREFIX, made on first use (once, however many programs start
# at the same moment). Standard input, output, error and the exit status are the program's.
set -euo pipefail

if [ "${1:-}" = "--prefix" ]; then
  export WINEPREFIX=$2
  shift 2
fi
export WINEPREFIX=${WINEPREFIX:?give --prefix DIR or set WINEPREFIX}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: they would ask, and nothing here needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# No window of Wine's own: CI has no display.
unset DISPLAY WAYLAND_DISPLAY

loader=${PM_WINE_LOADER:-}
if [ -z "$loader" ]; then
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      loader=$candidate
      break
    fi
  done
fi
[ -n "$loader" ] || { echo "wine-run.sh: no Wine found (tools/install-deps.sh installs it)" >&2; exit 127; }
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
