#!/usr/bin/env bash
# Runs a Windows program under wine, quietly and in a private prefix, so the
# tests never touch a user's ~/.wine. Used as the cross-build's emulator.
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/tessel-wine-$(id -u)}"
# No desktop integration, no Mono or Gecko download prompts.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
wine=$(command -v wine || command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then
  echo "wine-run: wine is not installed" >&2
  exit 127
fi
exec "$wine" "$@"
