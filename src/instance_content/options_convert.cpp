/*
 * Reads and merges the text of Minecraft options files, with lines split on LF and a CR before the
 * LF dropped. scan_options_lines pulls out the resource pack list. merge_options copies source
 * values into the keys the target already has. It converts key bindings between the numeric codes
 * of versions before 1.13 (which parse_version_component detects) and the key.keyboard. and
 * key.mouse. names of later versions, through a fixed table and a mouse offset. Target lines with
 * no source value stay as they are, and the target's order and final newline are kept.
 */
#include "instance_content/options_convert.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "records/codec.hpp"
#include "util/unicode.hpp"

namespace pellux::instance_content {
namespace {

// One numeric key code of the older format and its name after key.keyboard.
struct KeyName {
  int code;
  std::string_view name;
};

// Only these keys convert; a code or name absent from the table is left as it is.
constexpr std::array<KeyName, 62> kKeys{{
    {1, "escape"},       {2, "1"},          {3, "2"},           {4, "3"},          {5, "4"},
    {6, "5"},            {7, "6"},          {8, "7"},           {9, "8"},          {10, "9"},
    {11, "0"},           {14, "backspace"}, {15, "tab"},        {16, "q"},         {17, "w"},
    {18, "e"},           {19, "r"},         {20, "t"},          {21, "y"},         {22, "u"},
    {23, "i"},           {24, "o"},         {25, "p"},          {28, "enter"},     {29, "left.control"},
    {30, "a"},           {31, "s"},         {32, "d"},          {33, "f"},         {34, "g"},
    {35, "h"},           {36, "j"},         {37, "k"},          {38, "l"},         {42, "left.shift"},
    {44, "z"},           {45, "x"},         {46, "c"},          {47, "v"},         {48, "b"},
    {49, "n"},           {50, "m"},         {54, "right.shift"}, {56, "left.alt"},  {57, "space"},
    {58, "caps.lock"},   {59, "f1"},        {60, "f2"},         {61, "f3"},        {62, "f4"},
    {63, "f5"},          {64, "f6"},        {65, "f7"},         {66, "f8"},        {67, "f9"},
    {68, "f10"},         {87, "f11"},       {88, "f12"},        {200, "up"},       {203, "left"},
    {205, "right"},      {208, "down"},
}};

constexpr std::string_view kMousePrefix = "key.mouse.";
constexpr std::string_view kKeyboardPrefix = "key.keyboard.";
// Legacy mouse codes are the button number minus 101 (-100 is button 1).
constexpr std::int64_t kMouseOffset = 101;

bool all_digits(std::string_view s) {
  // Empty input is refused, so a lone sign never parses as zero.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Optional sign (`allow_plus` also accepts "+"), then digits only, within the signed 32-bit range.
std::optional<std::int32_t> parse_i32(std::string_view s, bool allow_plus) {
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || (allow_plus && s[0] == '+'))) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : s) {
    magnitude = magnitude * 10 + (c - '0');
    // The magnitude may reach 2^31 so that "-2147483648" parses; stopping here also keeps a long
    // run of digits from overflowing the 64-bit accumulator.
    if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  // A positive 2147483648 is refused here.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Optional "+", then digits only, within the unsigned 32-bit range.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  std::uint32_t value = 0;
  // from_chars reports values out of range, such as "4294967296", and these give nothing.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::string> fits_i32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return std::to_string(value);
}

// A minor part such as "21-pre1" or "14 Pre-Release 1" names the release it leads to.
std::optional<std::uint32_t> parse_minor(std::string_view s) {
  // A plain number is tried first; otherwise leading digits followed by '-' or a space count.
  // "21-pre1" gives 21, "14 Pre-Release 1" gives 14, and "21x" gives nothing.
  if (auto v = parse_u32(s)) return v;
  std::size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0 || digits == s.size() || (s[digits] != '-' && s[digits] != ' ')) return std::nullopt;
  return parse_u32(s.substr(0, digits));
}

// Weekly snapshots are named YYwWW followed by a letter: "24w14a".
std::optional<std::pair<int, int>> snapshot_week(std::string_view v) {
  auto digit = [&](std::size_t i) { return i < v.size() && v[i] >= '0' && v[i] <= '9'; };
  // Needs at least six characters, and nothing after the letter is checked: "24w14a" gives (24,
  // 14).
  if (v.size() < 6 || !digit(0) || !digit(1) || v[2] != 'w' || !digit(3) || !digit(4)) return std::nullopt;
  if (v[5] < 'a' || v[5] > 'z') return std::nullopt;
  return std::pair{(v[0] - '0') * 10 + (v[1] - '0'), (v[3] - '0') * 10 + (v[4] - '0')};
}

}  // namespace

// An empty text, or the LF that ends a text, adds no empty line, while empty lines in between are
// kept: "a\r\n\nb\n" gives "a", "" and "b". A last line with no LF keeps any CR it ends with.
std::vector<std::string_view> split_option_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    // The `end > start` test keeps an empty line from moving end before start.
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::string_view bare_option_line(std::string_view line) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  return util::trim_unicode(line);
}

std::vector<std::string> scan_options_lines(std::string_view text) {
  // Only the first resourcePacks or resource_packs line counts. A value that does not decode as a
  // list of texts gives an empty list; no later line is tried.
  for (std::string_view raw : split_option_lines(text)) {
    std::string_view line = bare_option_line(raw);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The key is not trimmed here, unlike in split_key, so "resourcePacks :" does not match.
    std::string_view key = line.substr(0, colon);
    if (key != "resourcePacks" && key != "resource_packs") continue;
    auto list = records::from_text<std::vector<std::string>>(util::trim_unicode(line.substr(colon + 1)));
    if (!list) return {};
    return std::move(*list);
  }
  return {};
}

namespace {

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// Splits at the first colon, so a value may contain further colons.
std::optional<KeyValue> split_key(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return KeyValue{util::trim_unicode(line.substr(0, colon)), util::trim_unicode(line.substr(colon + 1))};
}

}  // namespace

// True for versions whose options use numeric key codes: snapshots before 17w43a, and releases
// with major 1 and minor below 13. Parts that do not parse count as matching, so "1" and "abc"
// both give true, while "1.13.2" and "2.0" give false.
bool parse_version_component(std::string_view version) {
  if (auto week = snapshot_week(version)) {
    // Key names arrived with snapshot 17w43a, the first of 1.13.
    return *week < std::pair{17, 43};
  }
  std::size_t first = version.find('.');
  std::string_view major_text = version.substr(0, first);
  std::optional<std::uint32_t> minor;
  if (first != std::string_view::npos) {
    std::string_view rest = version.substr(first + 1);
    // Only the part between the first and second dots is read: "1.12.2" gives 12.
    minor = parse_minor(rest.substr(0, rest.find('.')));
  }
  std::optional<std::uint32_t> major = parse_u32(major_text);
  return (!major || *major == 1) && (!minor || *minor < 13);
}

std::string key_value_to_legacy(std::string_view value) {
  // A button part that is not a number, such as "left", is returned unchanged, prefix included.
  if (value.starts_with(kMousePrefix)) {
    if (auto button = parse_i32(value.substr(kMousePrefix.size()), true)) {
      // Legacy mouse codes are negative: from button 101 on, n - 101 would read back as a key.
      const std::int64_t legacy = std::int64_t{*button} - kMouseOffset;
      if (legacy < 0) {
        if (auto code = fits_i32(legacy)) return *code;
      }
    }
    return std::string(value);
  }
  if (value.starts_with(kKeyboardPrefix)) {
    std::string_view name = value.substr(kKeyboardPrefix.size());
    for (const KeyName& k : kKeys) {
      // A name outside the table is returned whole, prefix included.
      if (k.name == name) return std::to_string(k.code);
    }
  }
  return std::string(value);
}

std::string key_value_to_current(std::string_view value) {
  // This quick test refuses anything but digits and minus signs; parse_i32 then refuses misplaced
  // signs such as "1-2".
  if (value.empty() || value.find_first_not_of("0123456789-") != std::string_view::npos) {
    return std::string(value);
  }
  std::optional<std::int32_t> code = parse_i32(value, false);
  if (!code) return std::string(value);
  for (const KeyName& k : kKeys) {
    // The table is checked before the mouse rule: 57 gives "key.keyboard.space", and a positive
    // code not in the table stays numeric.
    if (k.code == *code) return std::string(kKeyboardPrefix) + std::string(k.name);
  }
  if (*code < 0) {
    // A negative code adds the offset back: -100 gives "key.mouse.1".
    if (auto button = fits_i32(std::int64_t{*code} + kMouseOffset)) return std::string(kMousePrefix) + *button;
  }
  return std::string(value);
}

OptionsMerge merge_options(std::string_view source, bool source_legacy, std::string_view target,
                           bool target_legacy) {
  // Later source lines override earlier ones with the same key.
  std::map<std::string_view, std::string_view> values;
  for (std::string_view line : split_option_lines(source)) {
    auto kv = split_key(line);
    // Resource pack lists are never copied, so the target keeps its own.
    if (!kv || kv->key == "resourcePacks" || kv->key == "incompatibleResourcePacks") continue;
    values[kv->key] = kv->value;
  }
  // Key bindings convert only when the two sides use different formats.
  const bool convert = source_legacy != target_legacy;

  OptionsMerge out;
  bool first = true;
  for (std::string_view line : split_option_lines(target)) {
    if (!first) out.text += '\n';
    first = false;
    auto kv = split_key(line);
    // Lines without a colon, and keys the source lacks, are written back unchanged.
    auto found = kv ? values.find(kv->key) : values.end();
    if (found == values.end()) {
      out.text.append(line);
      continue;
    }
    std::string value(found->second);
    // Only keys beginning "key_" are converted.
    if (convert && kv->key.size() >= 4 && kv->key.starts_with("key_")) {
      value = target_legacy ? key_value_to_legacy(value) : key_value_to_current(value);
    }
    // A rewritten line loses any spacing around the colon, since the trimmed key and value are
    // joined as "key:value".
    out.text.append(kv->key);
    out.text += ':';
    out.text += value;
    // Counts every line whose value came from the source, even when the value is the same as
    // before.
    ++out.count;
  }
  // Splitting drops the final empty line, so the trailing newline is restored here; a final CR LF
  // comes back as LF only.
  if (target.ends_with('\n')) out.text += '\n';
  return out;
}

}  // namespace pellux::instance_content
