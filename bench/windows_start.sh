#!/usr/bin/env bash
# Start-up of the Windows build under Wine to its main window, offline, with a warm prefix, against
# a bare Qt window (bench/bare_window.cpp) built with the same Qt and started from the same folder:
# the zip built for the devserver (scripts/test-windows-app) is unpacked, and nothing listens on its
# server's port, so the connectivity probe is refused at once. The time runs from the start of
# `wine` (Wine's own start included) until the window is visible. The two start in interleaved
# pairs (launcher, bare window, launcher, ...), so that the machine's noise falls on both alike.
# Prints "row windows-start-offline <median launcher s> <median bare window s> <ratio> <lowest>
# <highest>": the median, lowest and highest of the per-pair ratios. Needs an X display (xvfb-run).
#   windows_start.sh ZIP BARE_WINDOW_EXE PORT [PAIRS]
set -euo pipefail
zip=$1 bare=$2 port=$3 pairs=${4:-9}

work=$(mktemp -d)
cleanup() {
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 HOME=$work/home
mkdir -p "$work/home"
unzip -q "$zip" -d "$work"
# Stripped as the zip's own programs are, so that both load the same way.
x86_64-w64-mingw32-strip --strip-unneeded -o "$work/QKVT/bare-qt-window.exe" "$bare"
wineboot --init >/dev/null 2>&1
# A warm prefix: Wine's server stays up between starts, as it does on a desktop in use.
wineserver -p >/dev/null 2>&1 || true  # already up after wineboot: made persistent all the same

# A refused probe needs a port nobody listens on; a devserver that just ended may still hold it.
for _ in $(seq 120); do
  python3 -c 'import socket, sys; s = socket.socket(); sys.exit(0 if s.connect_ex(("127.0.0.1", int(sys.argv[1]))) else 1)' "$port" && break
  sleep 1
done

now() { date +%s%N; }
# Milliseconds from the start of `wine PROGRAM` until a visible window titled TITLE.
start_ms() {  # PROGRAM TITLE
  local start pid took
  rm -rf "$work/QKVT/temp"
  start=$(now)
  (cd "$work/QKVT" && exec wine "$1") >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "$1 ended before its window showed" >&2; exit 1; }
    sleep 0.01
  done
  took=$((($(now) - start) / 1000000))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.3
  echo "$took"
}

# The first start of each warms the prefix and the page cache and is not counted.
start_ms QKVT-Launcher.exe QKVT-Launcher >/dev/null
start_ms bare-qt-window.exe Bare-Qt-Window >/dev/null
ours=() bare_ms=() ratios=()
for _ in $(seq "$pairs"); do
  o=$(start_ms QKVT-Launcher.exe QKVT-Launcher)
  b=$(start_ms bare-qt-window.exe Bare-Qt-Window)
  echo "pair: launcher $o ms, bare window $b ms"
  ours+=("$o") bare_ms+=("$b") ratios+=("$(awk -v a="$o" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.4f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "row windows-start-offline $(awk -v ms="$(median "${ours[@]}")" 'BEGIN { printf "%.3f", ms / 1000 }')" \
  "$(awk -v ms="$(median "${bare_ms[@]}")" 'BEGIN { printf "%.3f", ms / 1000 }')" \
  "$(median "${ratios[@]}" | awk '{ printf "%.2f", $1 }')" \
  "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n1 | awk '{ printf "%.2f", $1 }')" \
  "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n1 | awk '{ printf "%.2f", $1 }')"
