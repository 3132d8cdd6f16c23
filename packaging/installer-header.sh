#!/bin/sh
# Pellux Launcher @PELLUX_VERSION@: self-contained installer for the current user.
#   --silent     install without any question or output on success
#   --uninstall  remove the launcher, its menu entry and its icon (the player's data stays)
# The launcher goes to ~/.local/opt/pellux-launcher; the gzip'd tar archive follows the marker line.
set -eu
umask 022
version='@PELLUX_VERSION@'

usage() { echo "Usage: $0 [--silent | --uninstall]"; }
silent=0
mode=install
for arg in "$@"; do
  case $arg in
    --silent) silent=1 ;;
    --uninstall) mode=uninstall ;;
    -h | --help) usage; exit 0 ;;
    *) echo "Option inconnue: $arg" >&2; usage >&2; exit 2 ;;
  esac
done
say() { [ "$silent" -eq 1 ] || printf '%s\n' "$*"; }
die() { printf '%s\n' "$*" >&2; exit 1; }

[ -n "${HOME:-}" ] || die "Installation impossible: HOME n'est pas défini."
# A relative HOME would install under the current folder, with a relative Exec line.
case $HOME in /*) ;; *) die "Installation impossible: HOME n'est pas un chemin absolu ($HOME)." ;; esac
data_home=${XDG_DATA_HOME:-}
case $data_home in /*) ;; *) data_home=$HOME/.local/share ;; esac
opt_dir=$HOME/.local/opt
prefix=$opt_dir/pellux-launcher
entry=$data_home/applications/pellux-launcher.desktop
icon_dir=$data_home/icons/hicolor/256x256/apps
icon=$icon_dir/pellux-launcher.png
lock_file=$opt_dir/.pellux-launcher.lock
case $prefix$data_home in *'
'*) die "Installation impossible: le chemin du dossier personnel contient un saut de ligne." ;; esac
# The desktop entry can write a tab or a carriage return in Exec (as \t and \r), no other control
# character.
case $(printf '%s' "$prefix" | tr -d '\t\r') in *[[:cntrl:]]*)
  die "Installation impossible: le chemin du dossier personnel contient un caractère de contrôle." ;;
esac

refresh_desktop() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$data_home/applications" 2>/dev/null || :
  fi
  # An existing icon cache would hide the new icon; without one the desktop reads the folder.
  if [ -f "$data_home/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
    gtk-update-icon-cache -q -t -f "$data_home/icons/hicolor" 2>/dev/null || :
  fi
}

# One run at a time: another run's tidy-up would take this one's new folder. --uninstall removes
# the lock file and the folder, so a lock held on a file no longer at that path is taken again,
# in a folder made again. `command` keeps an open that fails (the folder removed meanwhile) from
# ending the shell.
take_lock() {
  tries=0
  while :; do
    mkdir -p -- "$opt_dir"
    if ! { command exec 9>>"$lock_file"; } 2>/dev/null; then
      tries=$((tries + 1))
      [ "$tries" -lt 100 ] || die "Installation impossible: le verrou $lock_file ne peut pas être créé."
      continue
    fi
    flock -w 600 9 || die "Installation impossible: une autre installation est en cours."
    held=$(stat -L -c %d:%i /dev/fd/9 2>/dev/null) || return 0
    [ "$(stat -L -c %d:%i "$lock_file" 2>/dev/null)" != "$held" ] || return 0
  done
}

# What an interrupted run may have left: a half-extracted new folder, the previous folder moved
# aside just before the new one took its place (then it is put back first), or a half-copied
# menu entry or icon. Only called with the lock held, so none of these is another run's.
tidy_leftovers() {
  for d in "$opt_dir"/.pellux-launcher.old.*; do
    [ -d "$d" ] || continue
    if [ ! -e "$prefix" ] && [ ! -L "$prefix" ]; then mv -- "$d" "$prefix"; else rm -rf -- "$d"; fi
  done
  rm -rf -- "$opt_dir"/.pellux-launcher.new.*
  rm -f -- "$entry".tmp.* "$icon".tmp.*
}

# The Exec value: the path alone when it needs no quoting, else a quoted argument whose
# ", `, $ and \ take a backslash, then every \ doubled by the value's own escaping; % doubled; a
# tab and a carriage return written as the value's escapes \t and \r.
desktop_exec() {
  case $1 in
    *[!A-Za-z0-9/._+-]*)
      printf '"%s"' "$(printf '%s' "$1" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g' \
        -e 's/\t/\\t/g' -e 's/\r/\\r/g')"
      ;;
    *) printf '%s' "$1" ;;
  esac
}

# Copies a desktop entry, with its Exec line naming the given executable.
write_entry() {
  exec_value=$(desktop_exec "$3")
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      Exec=*) printf 'Exec=%s\n' "$exec_value" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$1" >"$2"
}

uninstall() {
  take_lock
  tidy_leftovers
  rm -rf -- "$prefix"
  rm -f -- "$entry" "$icon" "$lock_file"
  rmdir -- "$opt_dir" 2>/dev/null || :
  for d in "$icon_dir" "${icon_dir%/apps}" "$data_home/icons/hicolor" "$data_home/icons"; do
    rmdir -- "$d" 2>/dev/null || break
  done
  refresh_desktop
  say "Pellux Launcher a été désinstallé."
  say "Vos données (instances, comptes, réglages) restent dans $data_home/PelluxLauncher."
}

install() {
  take_lock
  mkdir -p -- "$data_home/applications" "$icon_dir"
  tidy_leftovers
  stage=$(mktemp -d -- "$opt_dir/.pellux-launcher.new.XXXXXX")
  chmod 755 -- "$stage"
  trap 'rm -rf -- "$stage"' EXIT
  trap 'exit 130' INT TERM HUP
  skip=$(awk '/^__PELLUX_ARCHIVE__$/ { print NR + 1; exit }' <"$0")
  [ -n "$skip" ] || die "Installateur endommagé: archive introuvable."
  # tar reads backslash escapes in -C's folder name: hence the cd.
  tail -n +"$skip" -- "$0" | gzip -dc | (cd -- "$stage" && tar -xf -) ||
    die "Installateur endommagé: l'archive ne peut pas être extraite."
  for f in pellux-launcher libexec/pellux-exchange-folders share/applications/pellux-launcher.desktop \
    share/icons/hicolor/256x256/apps/pellux-launcher.png; do
    [ -s "$stage/$f" ] || die "Installateur endommagé: $f manque."
  done
  staged_entry=$stage/share/applications/pellux-launcher.desktop
  write_entry "$staged_entry" "$staged_entry.tmp" "$prefix/pellux-launcher"
  mv -- "$staged_entry.tmp" "$staged_entry"

  # The swap: the complete new folder and the old one trade places in one step, so the launcher's
  # path never goes missing, and the old folder goes with the stage. Where the file system cannot,
  # two renames, and a run stopped in between is repaired by the next one. A running launcher keeps
  # its open executable.
  if [ ! -e "$prefix" ] && [ ! -L "$prefix" ]; then
    mv -- "$stage" "$prefix"
  elif ! "$stage/libexec/pellux-exchange-folders" "$stage" "$prefix" 2>/dev/null; then
    old=$opt_dir/.pellux-launcher.old.$$
    rm -rf -- "$old"
    mv -- "$prefix" "$old"
    mv -- "$stage" "$prefix"
    stage=$old
  fi
  rm -rf -- "$stage"
  trap - EXIT

  cp -- "$prefix/share/icons/hicolor/256x256/apps/pellux-launcher.png" "$icon.tmp.$$"
  mv -- "$icon.tmp.$$" "$icon"
  cp -- "$prefix/share/applications/pellux-launcher.desktop" "$entry.tmp.$$"
  mv -- "$entry.tmp.$$" "$entry"
  refresh_desktop
  say "Pellux Launcher $version installé dans $prefix"
  say "Il apparaît dans le menu des applications (raccourci: $entry)."
}

if [ "$mode" = uninstall ]; then uninstall; else install; fi
exit 0
# shellcheck disable=SC2317  # the marker line: never run, the archive starts after it
__PELLUX_ARCHIVE__
