# Drives the launcher's windows as a user would, for the end-to-end cases of the Linux and the
# Windows build: sourced by their scripts, which set work, app, LAUNCHER, DEVSERVER, SITE, CERTS,
# PORT and DISPLAY, and start the launcher themselves (setting launcher_pid).

fail() { echo "FAIL: $*" >&2; exit 1; }

# After a failure: what the devserver served, what was opened and which windows were up.
show_what_happened() {
  echo "--- devserver output"; cat "$work/devserver.log" 2>/dev/null || true
  echo "--- xdg-open calls"; cat "$work/xdg-open.log" 2>/dev/null || true
  echo "--- visible windows"
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$w" 2>/dev/null || true; done
}

# Stands in for the desktop's opener and records what the launcher asked it to open. Asked for a
# folder, it does what the user is told to do there: extracts the package named in PACKAGE.
cat > "$work/stub/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$1" >> "$work/xdg-open.log"
if [ -d "\$1" ] && [ -n "\${PACKAGE:-}" ]; then
  unzip -q -o "\$PACKAGE" -d "\$1"
fi
exit 0
STUB
chmod +x "$work/stub/xdg-open"

# The launcher knows one port only; another server there (a demo left running) would answer in
# the devserver's place.
port_free() {
  ! curl -s -o /dev/null --max-time 5 --cacert "$CERTS/ca.pem" "https://localhost:$PORT/" || fail "port $PORT is taken by another server"
}

start_server() {
  port_free
  "$DEVSERVER" "$@" "$SITE" "$PORT" "$CERTS/server.pem" "$CERTS/server.key" >>"$work/devserver.log" 2>&1 &
  server_pid=$!
  local deadline=$((SECONDS + 30))
  until curl -s -o /dev/null --cacert "$CERTS/ca.pem" "https://localhost:$PORT/Installer/installerversion.txt"; do
    [ $SECONDS -lt $deadline ] || fail "the devserver did not answer"
    kill -0 "$server_pid" 2>/dev/null || fail "the devserver ended (port $PORT taken?)"
    sleep 0.1
  done
}

# The same site again, with other options.
restart_server() {
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
  server_pid=""
  start_server "$@"
}
# The id of the visible window whose title is exactly $1, waiting up to 60 seconds for it.
window() { window_matching "^$1\$"; }

# The id of the first visible window whose title matches the regular expression $1. A search can
# fail while windows come and go, so it is simply asked again.
window_matching() {
  local id="" deadline=$((SECONDS + 60))
  until id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ]; do
    [ $SECONDS -lt $deadline ] || fail "no window matching \"$1\" appeared"
    sleep 0.2
  done
  echo "$id"
}

# The cases both builds share: start-up offline shows the main window and no update notice;
# with a newer launcher published, the notice shows.
case_offline() {
  port_free
  start_launcher
  window "$title" >/dev/null
  kill -0 "$launcher_pid" || fail "the launcher ended"
  ! xdotool search --onlyvisible --name "^Update available\$" >/dev/null 2>&1 || fail "an update notice showed offline"
}

case_newer_launcher() {
  start_server --launcher-version=99.0.0.0
  start_launcher
  window "$title" >/dev/null
  window "Update available" >/dev/null
}

# After a first Start without a package (main window $1): the package is saved into the Downloads
# folder $2 as a browser does (a partial file renamed when complete), by the command prefix in the
# remaining arguments (the user who runs the launcher, or none). The next Start asks once, installs
# it, writes the profiles, shows the chooser and starts the client in the same action; the
# download stays where it was and nothing is left beside Sectorfile.
case_downloaded_package() {
  local main=$1 downloads=$2 question chooser
  shift 2
  "$@" mkdir -p "$downloads"
  "$@" cp "$SITE/provider/files/QKVT_202501-0003.zip" "$downloads/QKVT_202501-0003.zip.part"
  "$@" mv "$downloads/QKVT_202501-0003.zip.part" "$downloads/QKVT_202501-0003.zip"
  press_main "$main" 3
  question=$(window "Sector file found"); keys "$question" Return
  chooser=$(window "PRF-Dateien"); keys "$chooser" t
  wait_for_exit || fail "the launcher ended with status $?"
  [ -f "$app/Sectorfile/QKVT_202501-0003.ese" ] || fail "the package is not in Sectorfile"
  grep -q 'realname	Demo User' "$app/Sectorfile/Tower QKVT.prf" || fail "the profile was not rewritten"
  wait_for_file "$app/Euroscope/started.txt"
  grep -qxF 'argument=..\\Sectorfile\\Tower QKVT.prf' "$app/Euroscope/started.txt" ||
    fail "the client got the wrong argument: $(cat "$app/Euroscope/started.txt")"
  cmp -s "$SITE/provider/files/QKVT_202501-0003.zip" "$downloads/QKVT_202501-0003.zip" ||
    fail "the download did not stay in Downloads"
  [ "$(grep -c '^Start installing Sectorfile' "$work/launcher.log")" = 1 ] || fail "the notice came twice"
  [ ! -e "$app/Sectorfile.new" ] || fail "the new folder was left beside Sectorfile"
}

gone() {
  local deadline=$((SECONDS + 60))
  while xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "the window \"$1\" stayed open"
    sleep 0.2
  done
}

# Gives the window the keyboard and presses keys in it.
keys() {
  local id=$1; shift
  xdotool windowfocus --sync "$id"
  sleep 0.3  # Qt moves its focus to the window's first widget when the window becomes active
  xdotool key --delay 50 "$@"
}

type_text() { xdotool type --delay 30 "$1"; }

# The main window's buttons in their keyboard order: 0 Setting, 1 Custom Files, 2 Fresh install,
# 3 Start. A new main window gives the keyboard to the first; afterwards it stays on the button
# last pressed, whichever window was open meanwhile, so the way there is counted from that one.
focused_button=0
press_main() {
  local main=$1 target=$2 seq=()
  for ((i = 0; i < (target - focused_button + 4) % 4; i++)); do seq+=(Tab); done
  keys "$main" "${seq[@]}" space
  focused_button=$target
}

wait_for_file() {
  local deadline=$((SECONDS + 60))
  until [ -e "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "$1 did not appear"
    sleep 0.2
  done
}

wait_for_line() { wait_for_text "$1" "$2" -x; }

wait_for_text() {
  local deadline=$((SECONDS + 60))
  until grep -qF ${3:-} "$1" "$2" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "\"$1\" never reached $2"
    sleep 0.2
  done
}

wait_for_exit() {
  local deadline=$((SECONDS + 60))
  while kill -0 "$launcher_pid" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the launcher did not end"
    sleep 0.2
  done
  local rc=0
  wait "$launcher_pid" || rc=$?
  launcher_pid=""
  return $rc
}

# Enters the settings in the dialog and saves them; a second argument is typed as the Hoppie code.
enter_settings() {
  local main=$1 hoppie=${2:-}
  press_main "$main" 0
  local dialog
  dialog=$(window "Setting")
  # Tab order: language, name, Vatsim ID, password, rating, Hoppie code, AFV path, browse, save.
  keys "$dialog" Tab
  type_text "Demo User"; xdotool key Tab
  type_text "1234567"; xdotool key Tab
  type_text "demo-pass"; xdotool key Tab
  # The rating is a drop-down menu: open it, step to its second entry (S1), pick it.
  xdotool key space; sleep 0.5; xdotool key --delay 100 Down Down Return; sleep 0.3
  xdotool key Tab
  [ -n "$hoppie" ] && type_text "$hoppie"
  xdotool key --delay 50 Tab Tab Tab space
  gone "Setting"
  grep -q '"name": *"Demo User"' "$app/temp/config.json" || fail "the settings were not saved"
  grep -q '"rating": *"S1"' "$app/temp/config.json" || fail "the rating was not saved"
}
