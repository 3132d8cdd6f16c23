#pragma once
// Text rules of the game's options.txt: its lines, its resource-pack list, which notation of key
// bindings a game version uses, the conversion between the two, and the merge of two files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::instance_content {

// True when the game version writes key bindings as legacy numeric codes (before 1.13 and its
// snapshot 17w43a); pre-releases, release candidates and later weekly snapshots are current.
bool parse_version_component(std::string_view version);

// "key.keyboard.w" -> "17", "key.mouse.4" -> "-97"; anything else unchanged.
std::string key_value_to_legacy(std::string_view value);
// "17" -> "key.keyboard.w", "-100" -> "key.mouse.1"; anything else unchanged.
std::string key_value_to_current(std::string_view value);

// Lines end at a line feed; a carriage return just before it belongs to the ending. A final line
// feed opens no further line; empty lines are kept.
std::vector<std::string_view> split_option_lines(std::string_view text);
// A line as its key is read: leading byte order marks removed, then white space trimmed.
std::string_view bare_option_line(std::string_view line);

// The resource-pack list of a game options text: the JSON list of the first "resourcePacks" or
// "resource_packs" line. Never fails: empty when there is none or it is no list of texts.
std::vector<std::string> scan_options_lines(std::string_view text);

struct OptionsMerge {
  std::string text;         // the target text with the source's values
  std::uint32_t count = 0;  // lines of the target that received a value
};

// Carries every setting that both texts name (except the two resource-pack lists) from `source`
// into `target`, converting key bindings when the two notations differ. The result has line
// feeds only, with a final one when the target had one.
OptionsMerge merge_options(std::string_view source, bool source_legacy, std::string_view target,
                           bool target_legacy);

}  // namespace pellux::instance_content
