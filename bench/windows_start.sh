#!/usr/bin/env bash
# Start-up of the Windows build under Wine to its main window, offline, with a warm prefix: the
# zip built for the devserver (scripts/test-windows-app) is unpacked and started while its server's
# port accepts connections and never answers, so the connectivity probe waits its full 3 s. The
# time runs from the start of `wine` (Wine's own start included) until the main window is visible.
# Prints "row windows-start-offline <best start-up s> <probe s>". Needs an X display (xvfb-run).
#   windows_start.sh ZIP PORT [RUNS]
set -euo pipefail
zip=$1 port=$2 runs=${3:-3}
probe_seconds=3

work=$(mktemp -d)
listener=""
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null || true
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 HOME=$work/home
mkdir -p "$work/home"
unzip -q "$zip" -d "$work"
wineboot --init >/dev/null 2>&1
# A warm prefix: Wine's server stays up between starts, as it does on a desktop in use.
wineserver -p >/dev/null 2>&1 || true  # already up after wineboot: made persistent all the same

# Accepts at the kernel's level and never says a word: a network that swallows every answer.
# Connections of the devserver that just ended may hold the port for a minute yet.
python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
for _ in range(120):
    try:
        s.bind(("127.0.0.1", int(sys.argv[1]))); break
    except OSError:
        time.sleep(1)
s.listen(128); open(sys.argv[2], "w").close(); time.sleep(3600)' "$port" "$work/listening" &
listener=$!
until [ -e "$work/listening" ]; do
  kill -0 "$listener" 2>/dev/null || { echo "cannot listen on port $port" >&2; exit 1; }
  sleep 0.2
done

now() { date +%s%N; }
best=""
# The first start warms the prefix and the page cache and is not counted.
for run in $(seq 0 "$runs"); do
  rm -rf "$work/QKVT/temp"
  start=$(now)
  (cd "$work/QKVT" && exec wine QKVT-Launcher.exe) >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name '^QKVT-Launcher$' >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "the launcher ended before its window showed" >&2; exit 1; }
    sleep 0.02
  done
  took=$((($(now) - start) / 1000000))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.5
  [ "$run" -eq 0 ] && continue
  if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
done
echo "row windows-start-offline $(awk -v ms="$best" 'BEGIN { printf "%.3f", ms / 1000 }') $probe_seconds.000"
