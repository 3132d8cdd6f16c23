// The dispatcher's argument reading, for every declared command: the first byte picks the
// command, the rest is the page's argument object. Each argument is read with the reader the
// dispatcher uses for its declared type, in the declared order. Properties: a value that reads
// writes back to text that reads the same; a failure names the command and is valid UTF-8; an
// optional argument that is missing or null reads as nothing.
//
// Speed: every input is parsed into a tree, then each accepted argument is written and read back
// through nlohmann::json under ASan; about 500 executions per second were measured with the
// machine fully loaded by other builds.
#include <array>
#include <tuple>

#include "app/commands/declaration.hpp"
#include "fuzz_support.hpp"
#include "records/args.hpp"
#include "round_trip.hpp"

namespace {

using namespace pellux;
using namespace pellux::app;
using fuzz::require;

template <class T>
bool read_one(const nlohmann::json& args, std::string_view command, std::string_view key) {
  auto value = records::arg<T>(args, command, key);
  if (!value) {
    fuzz::require_utf8(value.error(), "an argument error is valid UTF-8");
    require(value.error().find(command) != std::string::npos, "an argument error names the command");
    return false;
  }
  if constexpr (records::detail::is_optional<T>::value) {
    const nlohmann::json* raw = records::detail::find_arg(args, key);
    if (raw == nullptr || raw->is_null()) require(!value->has_value(), "missing or null reads as nothing");
  }
  fuzz::require_round_trip(*value, "argument round trip");
  return true;
}

// Like the dispatcher, the first argument that fails stops the reading.
#define PELLUX_FUZZ_ARG(type, key) (ok = ok && read_one<type>(args, command, #key))
#define PELLUX_FUZZ_READER(name, kind, result, ...)              \
  +[](const nlohmann::json& args) {                              \
    [[maybe_unused]] constexpr std::string_view command = #name; \
    [[maybe_unused]] bool ok = true;                             \
    [[maybe_unused]] const bool read[] = {true, __VA_ARGS__};    \
    (void)args;                                                  \
  },
// clang-format off
const std::array kReaders = {PELLUX_COMMANDS(PELLUX_FUZZ_READER, PELLUX_FUZZ_ARG)};
// clang-format on

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto args = records::parse_tree(fuzz::text_of(data + 1, size - 1));
  if (!args) return 0;
  kReaders[data[0] % kReaders.size()](*args);
  return 0;
}
