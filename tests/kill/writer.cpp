// Repeats one family's store write until it is killed: `pellux-kill-writer FAMILY`. Each byte
// read on standard input starts one writer process (forked, so no start-up cost lies between the
// kills) whose pid goes out on standard output as a pid_t before its first write; once that
// process has ended, one byte follows: 'k' when SIGKILL ended it, 'f' otherwise. End of input
// ends the program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "families.hpp"

namespace {

[[noreturn]] void write_forever(const pellux::testing::kill::Family& family) {
  for (unsigned round = 0;; ++round) {
    auto written = family.write(static_cast<int>(round % 2));
    if (!written) {
      std::fprintf(stderr, "%s: round %u: %s\n", family.name.c_str(), round, written.error().c_str());
      ::_exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pellux-kill-writer FAMILY\n");
    return 2;
  }
  const auto* family = pellux::testing::kill::find_family(argv[1]);
  if (family == nullptr) {
    std::fprintf(stderr, "unknown family: %s\n", argv[1]);
    return 2;
  }
  char go = 0;
  while (::read(STDIN_FILENO, &go, 1) == 1) {
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      const pid_t self = ::getpid();
      if (::write(STDOUT_FILENO, &self, sizeof self) != sizeof self) ::_exit(1);
      write_forever(*family);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    const char ended = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 'k' : 'f';
    if (::write(STDOUT_FILENO, &ended, 1) != 1) return 1;
  }
  return 0;
}
