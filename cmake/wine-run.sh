#!/usr/bin/env bash
# Runs Windows programs of the cross build under Wine, as an unprivileged user with a prefix of its
# own inside the build folder: as root, Wine lets a read-only file be overwritten, which would hide
# the read-only handling under test.
#   wine-run.sh FOLDER prepare        make the user (when root) and the prefix, once
#   wine-run.sh FOLDER start-server   keep a wineserver up, so each test skips Wine's start-up
#   wine-run.sh FOLDER stop-server
#   wine-run.sh FOLDER PROGRAM ARGS   run PROGRAM under Wine
set -euo pipefail
folder=$1
shift
user=qkvt-wine
export WINEPREFIX=$folder/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8

as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$user" -- env HOME="$folder/home" USER="$user" WINEPREFIX="$WINEPREFIX" WINEDEBUG="$WINEDEBUG" \
      WINEARCH="$WINEARCH" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" LANG="$LANG" "$@"
  else
    "$@"
  fi
}

case ${1:-} in
  prepare)
    if [ "$(id -u)" -eq 0 ] && ! id -u "$user" >/dev/null 2>&1; then
      useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    fi
    [ -f "$WINEPREFIX/system.reg" ] && exit 0
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX" "$folder/home"
    [ "$(id -u)" -eq 0 ] && chown "$user:" "$WINEPREFIX" "$folder/home"
    as_user wineboot --init
    as_user wineserver --wait
    ;;
  # Detached from the caller's output, which CTest waits to see closed; so are the services that the
  # first program starts and the server keeps, or the test that starts them would seem to hang.
  start-server)
    as_user wineserver -p </dev/null >/dev/null 2>&1
    as_user wineboot </dev/null >/dev/null 2>&1
    ;;
  stop-server) as_user wineserver -k || true ;;
  *) as_user wine "$@" ;;
esac
