#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine, quietly and without any dialog:
#   tools/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The Wine prefix is WINEPREFIX, or PM_WINEPREFIX, made on first use (once, however many
# programs start at the same moment). Standard input, output, error and the exit status are the
# program's.
set -euo pipefail

export WINEPREFIX=${WINEPREFIX:-${PM_WINEPREFIX:?set WINEPREFIX or PM_WINEPREFIX}}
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
