#!/usr/bin/env bash
# Prepares a Wine prefix for running the Windows programs and tests, and keeps its services running so that
# ctest does not wait on them (or hang) per test.
#   source scripts/wine-session.sh start   exports WINEPREFIX etc. and starts the wineserver
#   scripts/wine-session.sh stop           ends every Wine process of the prefix
# WINEPREFIX defaults to build/wine-prefix in the checkout.

_wine_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$_wine_repo/build/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

case "${1:-}" in
  start)
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "Creating the Wine prefix $WINEPREFIX…" >&2
      wineboot -i </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    wineserver -p </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: source $0 start | $0 stop" >&2
    return 2 2>/dev/null || exit 2
    ;;
esac
