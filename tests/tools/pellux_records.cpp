// pellux-records <RecordName> text|tree [--pretty]
// Reads JSON on stdin with the text reader (or builds a tree with our tokenizer and uses the
// value-tree reader) and prints the record written compact or pretty, or "ERR " and the failure.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "records/registry.hpp"

int main(int argc, char** argv) {
  using namespace pellux::records;
  if (argc < 3 || argc > 4 || (argc == 4 && std::string_view(argv[3]) != "--pretty")) {
    std::cerr << "usage: pellux-records <RecordName> text|tree [--pretty]\nrecords:";
    for (const auto& entry : registry()) std::cerr << ' ' << entry.name;
    std::cerr << '\n';
    return 2;
  }
  const RegistryEntry* entry = find_registry_entry(argv[1]);
  if (entry == nullptr) {
    std::cerr << "unknown record " << argv[1] << '\n';
    return 2;
  }
  const std::string_view mode = argv[2];
  if (mode != "text" && mode != "tree") {
    std::cerr << "mode must be text or tree\n";
    return 2;
  }
  const bool pretty = argc == 4;
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());

  pellux::Result<std::string> out = pellux::fail("");
  if (mode == "text") {
    out = pretty ? entry->text_to_pretty(input) : entry->text_to_compact(input);
  } else {
    auto tree = parse_tree(input);
    if (!tree) {
      out = std::move(tree).take_error();
    } else {
      out = pretty ? entry->tree_to_pretty(*tree) : entry->tree_to_compact(*tree);
    }
  }
  if (out) {
    std::cout << *out << '\n';
  } else {
    std::cout << "ERR " << out.error() << '\n';
  }
  return 0;
}
