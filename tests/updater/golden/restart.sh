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
/bin/sh "$installer" --silent </dev/null >/dev/null 2>&1
sleep 2
next_char() {
  rest=${text#?}
  char=${text%"$rest"}
  text=$rest
}
desktop_program() {
  [ -f "$1" ] || return 0
  group=
  text=
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      '['*) group=$line ;;
      *=*)
        key=${line%%=*}
        key=${key%"${key##*[![:blank:]]}"}
        if [ "$group" = '[Desktop Entry]' ] && [ "$key" = Exec ]; then
          text=${line#*=}
          text=${text#"${text%%[![:blank:]]*}"}
          break
        fi
        ;;
    esac
  done <"$1"
  value=
  while [ -n "$text" ]; do
    next_char
    if [ "$char" = "\\" ]; then
      next_char
      case $char in
        s) char=' ' ;;
        t) char=$(printf '\t') ;;
        r) char=$(printf '\r') ;;
        n) char='
' ;;
      esac
    fi
    value=$value$char
  done
  text=$value
  program=
  case $text in
    \"*)
      text=${text#?}
      while :; do
        [ -n "$text" ] || return 0
        next_char
        case $char in
          \") break ;;
          \\)
            next_char
            case $char in \"|\`|\$|\\) ;; *) return 0 ;; esac
            ;;
        esac
        program=$program$char
      done
      ;;
    *) program=${text%%[[:blank:]]*} ;;
  esac
  text=$program
  program=
  while :; do
    case $text in
      *%*)
        program=$program${text%%\%*}
        text=${text#*\%}
        case $text in
          %*) program=$program%; text=${text#?} ;;
          *) return 0 ;;
        esac
        ;;
      *) program=$program$text; break ;;
    esac
  done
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
