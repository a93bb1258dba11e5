#!/usr/bin/env bash
# Pictures of an interactive run of the Windows installer under Wine, in the language of the
# locale in LANG (Windows' display language): the folder page, the finish page, the notice while
# the launcher runs, and the uninstaller's choice with the controller's data ticked. Wine draws
# the window frames itself (no window manager on the virtual display). Run by scripts/screenshots
# inside xvfb-run, with WINEPREFIX set to a prefix of its own:
#   installer.sh SETUP.exe OUT-FOLDER NAME-PREFIX
set -euo pipefail
setup=$1 out=$2 name=$3

fail() { echo "installer screenshots: $*" >&2; exit 1; }
shot() { sleep 1; import -window "$1" "$out/$name-$2.png"; }
# The id of the first visible window whose title matches $1, waiting up to 60 seconds.
window_matching() {
  local id="" deadline=$((SECONDS + 60))
  until id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ]; do
    [ $SECONDS -lt $deadline ] || fail "no window matching \"$1\" appeared"
    sleep 0.3
  done
  echo "$id"
}
gone() {
  local deadline=$((SECONDS + 60))
  while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "the window \"$1\" stayed open"
    sleep 0.3
  done
}
keys() { xdotool windowfocus --sync "$1"; sleep 0.3; xdotool key --delay 150 "${@:2}"; }

wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
programs=$WINEPREFIX/drive_c/users/$USER/AppData/Local/Programs/QKVT\ Launcher
setup_dir=$(cd "$(dirname "$setup")" && pwd)
setup_win="Z:${setup_dir//\//\\}\\$(basename "$setup")"

# A first installation: the folder page, then the finish page.
wine "$setup_win" >/dev/null 2>&1 &
id=$(window_matching "QKVT Launcher")
shot "$id" directory
keys "$id" Return
deadline=$((SECONDS + 120))
until [ -f "$programs/uninstall.exe" ]; do [ $SECONDS -lt $deadline ] || fail "nothing was installed"; sleep 0.5; done
shot "$id" finish
# Finish starts the launcher, as its box is ticked.
keys "$id" Return
launcher=$(window_matching "^QKVT-Launcher\$")

# The installer again while the launcher runs: it asks to close the launcher first.
wine "$setup_win" >/dev/null 2>&1 &
id=$(window_matching "QKVT Launcher")
shot "$id" running
keys "$id" Escape
gone "QKVT Launcher"
keys "$launcher" alt+F4
gone "^QKVT-Launcher\$"
wineserver -w

# The uninstaller, with the controller's data ticked for removal; a folder linked into the
# client's folder keeps its files.
mkdir -p "$programs/Euroscope" "$programs/temp" "$WINEPREFIX/shared-plugins"
echo kept >"$WINEPREFIX/shared-plugins/plugin.dll"
ln -s "$WINEPREFIX/shared-plugins" "$programs/Euroscope/Plugins"
echo client >"$programs/Euroscope/EuroScope.exe"
wine "$(printf 'C:\\users\\%s\\AppData\\Local\\Programs\\QKVT Launcher\\uninstall.exe' "$USER")" >/dev/null 2>&1 &
id=$(window_matching "QKVT Launcher")
sleep 1
# The tree of choices has the keyboard: the program (fixed), then the data.
keys "$id" Down space
shot "$id" uninstall
keys "$id" Return
deadline=$((SECONDS + 60))
while [ -e "$programs/QKVT-Launcher.exe" ]; do [ $SECONDS -lt $deadline ] || fail "nothing was uninstalled"; sleep 0.5; done
shot "$id" uninstalled
keys "$id" Return
[ ! -e "$programs/Euroscope/EuroScope.exe" ] || fail "the ticked data stayed"
[ -f "$WINEPREFIX/shared-plugins/plugin.dll" ] || fail "the uninstaller deleted the folder a link pointed to"
wineserver -k || true
