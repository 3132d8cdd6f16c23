#pragma once
// Runs a shell command line and captures what it writes to standard output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace pellux::testing {

struct CommandRun {
  int status = -1;  // the exit status; -1 when the command could not start or did not exit
  std::string output;
};

inline CommandRun run_command(const std::string& line) {
  CommandRun run;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace pellux::testing
