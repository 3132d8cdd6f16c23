// What a Result refuses to take as its value. Each PELLUX_CASE must fail to compile on its own;
// PELLUX_CASE 0 is the control that must compile, so the check cannot pass on a broken snippet.
#include <cstdint>
#include <string>

#include "util/result.hpp"

namespace pellux {

#if PELLUX_CASE == 0
Result<bool> done() { return true; }
Result<std::uint32_t> count() { return std::uint32_t{7}; }
Result<std::uint64_t> wider() { return std::uint32_t{7}; }
Result<std::string> text() { return std::string("Ma partie"); }
Result<bool> failed() { return fail("Impossible de lire le fichier"); }
#elif PELLUX_CASE == 1
// A text, as an error written as a value, is not `true`.
Result<bool> done() { return "Impossible de lire le fichier"; }
#elif PELLUX_CASE == 2
// -1 is not 4294967295.
Result<std::uint32_t> count() { return -1; }
#elif PELLUX_CASE == 3
// A signed count that may be negative.
Result<std::uint32_t> count(int n) { return n; }
#elif PELLUX_CASE == 4
// A number is not a yes or no.
Result<bool> done(int n) { return n; }
#elif PELLUX_CASE == 5
// A wider number that may not fit.
Result<int> count(std::uint64_t n) { return n; }
#elif PELLUX_CASE == 6
// A text that names the error is not a text value: the error goes through fail().
Result<bool> done(const std::string& text) { return text; }
#elif PELLUX_CASE == 7
// An error text written as a text value.
Result<std::string> text() { return "Impossible de lire le fichier"; }
#else
#error unknown case
#endif

}  // namespace pellux
