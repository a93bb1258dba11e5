# The unprivileged user that runs the Windows build under Wine, for the cases of the program and of
# its installer: sourced by both, with `work` (the case's folder) and DISPLAY set. Makes the user
# when the tests run as root, and defines as_user to run a command as that user in Wine's
# environment.
#
# Wine as root lets a program overwrite a read-only file: run it as a user, as on Windows. In a
# Slovak locale, as a Slovak controller's Windows is (ANSI code page 1250): Wine's own shell passes
# the shortcut's path through that code page when it opens the shortcut, so in an English locale
# (1252) it cannot start the client from a folder named with "Ľ", where Windows can.
user=qkvt-wine
export WINEPREFIX=$work/wine
mkdir -p "$work/home" "$work/stub"
wine_env=(HOME="$work/home" USER="$user" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEARCH=win64
  WINEDLLOVERRIDES="mscoree,mshtml=" LANG=sk_SK.UTF-8 DISPLAY="$DISPLAY" PATH="$work/stub:$PATH")
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$user" -- env "${wine_env[@]}" "$@"
  else
    env "${wine_env[@]}" "$@"
  fi
}
if [ "$(id -u)" -eq 0 ] && ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
fi
