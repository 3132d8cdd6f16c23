/*
 * Writes the restart script as text: quoted shell assignments for the installer and launcher paths
 * and for the pid, followed by a fixed shell body that reads those variables.
 */
#include "updater/restart_script.hpp"

namespace pellux::updater {

// Single quotes make the shell expand nothing inside; each quote in the text closes the string,
// adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string sh_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string restart_script_text(const std::filesystem::path& installer, const std::filesystem::path& launcher,
                                pid_t launcher_pid) {
  // A launcher that has ended but is not yet reaped still answers kill -0: hence the bound.
  // The desktop entry's Exec= never reaches a shell: only its program is taken, when absolute.
  std::string text;
  text += "#!/bin/sh\n";
  text += "# Pellux Launcher update: runs the installer once the launcher has ended, then starts it again.\n";
  text += "installer=" + sh_quoted(installer.native()) + "\n";
  text += "launcher=" + sh_quoted(launcher.native()) + "\n";
  // A pid is only digits, so it needs no quoting.
  text += "pid=" + std::to_string(launcher_pid) + "\n";
  // A raw string, so the body's quotes, backslashes and $ signs reach the script unchanged; the
  // body reads the installer, launcher and pid variables set above.
  text += R"sh(tries=0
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
)sh";
  return text;
}

}  // namespace pellux::updater
