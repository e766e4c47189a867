#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Usage: scripts/install-deps.sh [--windows] [--checks]
#   --windows  adds mingw-w64, Wine and Xvfb
#   --checks   adds clang with its sanitizer and libFuzzer runtimes, and llvm's symbolizer
set -euo pipefail

want_windows=0
want_checks=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    --checks) want_checks=1 ;;
    *) echo "usage: scripts/install-deps.sh [--windows] [--checks]" >&2; exit 2 ;;
  esac
done

linux_pkgs=(
  build-essential cmake ninja-build pkg-config iproute2
  firebird3.0-server firebird3.0-utils firebird-dev libfbclient2
  libasio-dev nlohmann-json3-dev libsodium-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
windows_pkgs=(
  g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine
  xvfb xauth xdotool imagemagick x11-utils
)
checks_pkgs=(clang libclang-rt-14-dev llvm)

pkgs=("${linux_pkgs[@]}")
[ "$want_windows" = 1 ] && pkgs+=("${windows_pkgs[@]}")
[ "$want_checks" = 1 ] && pkgs+=("${checks_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# The Firebird server package asks for the SYSDBA password; answer it up front.
fb_password="${FIREBIRD_SYSDBA_PASSWORD:-masterkey}"
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password ${fb_password}" \
  | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
