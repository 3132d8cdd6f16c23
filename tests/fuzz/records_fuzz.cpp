// libFuzzer target over both readers of every registered record and the tree tokenizer.
// The first byte picks the record; the rest is the JSON text. Beyond "no crash": whatever a
// reader accepts must write back to text that reads to the same writing, compact and pretty
// alike, a parsed tree must survive its own compact writing, and the two readers must agree
// on what the text reader accepts.
//
// Speed: an accepted input is read and written about ten times (two readers, the tree's own round
// trip, compact and pretty writings read back), all through nlohmann::json's allocations under
// ASan; a few hundred executions per second were measured with the machine fully loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "records/registry.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_round_trip(const pellux::records::RegistryEntry& entry, const std::string& compact) {
  auto again = entry.text_to_compact(compact);
  require(again.ok() && *again == compact);
  auto pretty = entry.text_to_pretty(compact);
  require(pretty.ok());
  auto from_pretty = entry.text_to_compact(*pretty);
  require(from_pretty.ok() && *from_pretty == compact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux::records;
  if (size == 0) return 0;
  const auto& entries = registry();
  const RegistryEntry& entry = entries[data[0] % entries.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto tree = parse_tree(text);
  pellux::Result<std::string> from_tree = pellux::fail("no tree");
  if (tree) {
    std::string compact = to_compact(*tree);
    auto back = parse_tree(compact);
    require(back.ok() && to_compact(*back) == compact);
    from_tree = entry.tree_to_compact(*tree);
    if (from_tree) check_round_trip(entry, *from_tree);
  }
  auto from_text = entry.text_to_compact(text);
  if (from_text) {
    check_round_trip(entry, *from_text);
    // What the text reader accepts (no key given twice), the tree reader reads the same way.
    if (tree) require(from_tree.ok() && *from_tree == *from_text);
  }
  return 0;
}
