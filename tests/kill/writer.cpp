// Repeats one family's store write until it is killed: `pellux-kill-writer FAMILY`. Writes one
// byte on standard output once it is about to start, so the test kills it inside the writes.
#include <unistd.h>

#include <cstdio>

#include "families.hpp"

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
  if (::write(STDOUT_FILENO, "r", 1) != 1) return 1;
  for (unsigned round = 0;; ++round) {
    auto written = family->write(static_cast<int>(round % 2));
    if (!written) {
      std::fprintf(stderr, "%s: round %u: %s\n", argv[1], round, written.error().c_str());
      return 1;
    }
  }
}
