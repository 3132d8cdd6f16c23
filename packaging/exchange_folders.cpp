// Installer helper: swaps two folders in one step, so the install path always holds a launcher.
// Usage: pellux-exchange-folders <a> <b>
// Exit 0 when swapped; 1 otherwise, with the system's text on standard error (the installer then
// falls back to two renames).
#include <fcntl.h>
#include <stdio.h>  // renameat2

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <a> <b>\n", argv[0]);
    return 2;
  }
  if (::renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0) return 0;
  std::fprintf(stderr, "%s <-> %s: %s\n", argv[1], argv[2], std::strerror(errno));
  return 1;
}
