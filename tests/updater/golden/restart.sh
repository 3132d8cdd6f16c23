#!/bin/sh
# Pellux Launcher update: runs the installer once the launcher has ended, then starts it again.
installer='/tmp/PelluxLauncher-update-Ab12/PelluxLauncher-1.2-setup.run'
launcher='/home/O'\''Brien/.local/opt/pellux-launcher/pellux-launcher'
pid=4242
tries=0
while [ "$tries" -lt 60 ] && kill -0 "$pid" 2>/dev/null; do
  sleep 1
  tries=$((tries + 1))
done
"$installer" --silent </dev/null >/dev/null 2>&1
sleep 2
desktop_program() {
  [ -f "$1" ] || return 0
  line=$(grep -m 1 '^Exec=' "$1" 2>/dev/null) || return 0
  command_line=${line#Exec=}
  case $command_line in
    \"*)
      rest=${command_line#\"}
      program=${rest%%\"*}
      ;;
    *)
      program=${command_line%%[[:blank:]]*}
      ;;
  esac
  case $program in
    /*) printf '%s\n' "$program" ;;
  esac
}
start_first() {
  for candidate in "$@"; do
    if [ -n "$candidate" ] && [ -f "$candidate" ] && [ -x "$candidate" ]; then
      setsid "$candidate" </dev/null >/dev/null 2>&1 &
      return 0
    fi
  done
  return 0
}
entry="${XDG_DATA_HOME:-$HOME/.local/share}/applications/pellux-launcher.desktop"
start_first "$launcher" \
  "$HOME/.local/opt/pellux-launcher/pellux-launcher" \
  "$HOME/.local/bin/pellux-launcher" \
  /opt/pellux-launcher/pellux-launcher \
  "$(desktop_program "$entry")"
rm -f -- "$0"
