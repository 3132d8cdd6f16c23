// options.txt: the lines, the resource-pack list, the key binding notations and the merge of two
// files. The input is the source text and the target text, split at the first NUL; the first byte
// gives the two notations. Properties: the merge keeps the target's lines (joined by line feeds, a
// final one exactly when the target had one) and fills no more lines than it has; a key binding
// converted to the other notation and back is unchanged (codes and buttons written as plain
// integers).
#include <regex>

#include "fuzz_support.hpp"
#include "instance_content/options_convert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pellux;
  using fuzz::require;
  if (size == 0) return 0;
  const bool source_legacy = (data[0] & 1) != 0;
  const bool target_legacy = (data[0] & 2) != 0;
  auto [source, target] = fuzz::split_two(fuzz::text_of(data + 1, size - 1));
  const auto target_lines = instance_content::split_option_lines(target);
  auto merged = instance_content::merge_options(source, source_legacy, target, target_legacy);
  require(merged.count <= target_lines.size(), "no more filled lines than lines");
  require(instance_content::split_option_lines(merged.text).size() == target_lines.size(), "the target's lines are kept");
  require(target.empty() || merged.text.ends_with('\n') == target.ends_with('\n'), "final line feed as the target");
  (void)instance_content::scan_options_lines(source);
  for (std::string_view line : instance_content::split_option_lines(source)) {
    const std::string_view bare = instance_content::bare_option_line(line);
    const std::size_t colon = bare.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view value = bare.substr(colon + 1);
    // The game writes codes and mouse buttons as plain integers; "01" or "+1" read as 1 and come
    // back as "1".
    static const std::regex kPlainInteger("-?(0|[1-9][0-9]*)");
    const bool plain_integer = std::regex_match(value.begin(), value.end(), kPlainInteger);
    constexpr std::string_view kMouse = "key.mouse.";
    const bool plain_button = !value.starts_with(kMouse) ||
                              std::regex_match(value.begin() + kMouse.size(), value.end(), kPlainInteger);
    const std::string legacy = instance_content::key_value_to_legacy(value);
    if (legacy != value && plain_button) {
      require(instance_content::key_value_to_current(legacy) == value, "current to legacy and back");
    }
    const std::string current = instance_content::key_value_to_current(value);
    if (current != value && plain_integer) {
      require(instance_content::key_value_to_legacy(current) == value, "legacy to current and back");
    }
  }
  (void)instance_content::parse_version_component(target);
  return 0;
}
