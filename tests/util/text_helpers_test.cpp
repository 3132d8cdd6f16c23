#include "util/error_texts.hpp"
#include "util/text_helpers.hpp"

#include <gtest/gtest.h>

namespace pellux::util {
namespace {

using Args = std::vector<std::string>;

TEST(MaskLaunchTokens, MasksOnlyTheValuesAfterTheTokenFlags) {
  struct Case {
    Args in;
    Args out;
  };
  const Case cases[] = {
      {{"--username", "Steve", "--accessToken", "abc", "--clientToken", "def", "--uuid", "u1"},
       {"--username", "Steve", "--accessToken", "????????", "--clientToken", "????????", "--uuid", "u1"}},
      // Case-sensitive flags.
      {{"--accesstoken", "abc", "--ClientToken", "def"}, {"--accesstoken", "abc", "--ClientToken", "def"}},
      // A flag as the last argument masks nothing.
      {{"-Xmx2G", "--accessToken"}, {"-Xmx2G", "--accessToken"}},
      // The masked value is not examined: a flag as the value does not mask the next one.
      {{"--accessToken", "--clientToken", "keep"}, {"--accessToken", "????????", "keep"}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_launch_tokens(c.in), c.out);
}

TEST(ReplaceArchPlaceholder, ReplacesEveryOccurrence) {
  const std::pair<std::string, std::string> cases[] = {
      {"natives-windows-${arch}", "natives-windows-64"},
      {"natives-linux", "natives-linux"},
      {"${arch}-${arch}", "64-64"},
      {"${arch${arch}}", "${arch64}"},
      {"$arch {arch}", "$arch {arch}"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(replace_arch_placeholder(in), out) << in;
    EXPECT_EQ(natives_classifier(in), out) << in;
  }
}

TEST(ReplaceChar, ReplacesEveryOccurrenceOfTheCharacter) {
  EXPECT_EQ(replace_char("a&b&c", '&', "%26"), "a%26b%26c");
  EXPECT_EQ(replace_char("#top#", '#', "%23"), "%23top%23");
  EXPECT_EQ(replace_char("sans", '&', "%26"), "sans");
  EXPECT_EQ(replace_char("é&é", '&', "%26"), "é%26é");
}

TEST(OptionDebug, WritesNoneOrAnEscapedSome) {
  EXPECT_EQ(option_debug(std::nullopt), "None");
  const std::pair<std::string, std::string> cases[] = {
      {"-Xmx2G", R"(Some("-Xmx2G"))"},
      {"", R"(Some(""))"},
      {"a\"b\\c", R"(Some("a\"b\\c"))"},
      {"l1\nl2\r\t", R"(Some("l1\nl2\r\t"))"},
      {std::string("x\0y", 3), R"(Some("x\0y"))"},
      {"\x01\x1b\x7f", R"(Some("\u{1}\u{1b}\u{7f}"))"},
      {"é'/", R"(Some("é'/"))"},
      {"bad\xff", "Some(\"bad\xEF\xBF\xBD\")"},
      {"nel\xC2\x85", R"(Some("nel\u{85}"))"},
      // Separators other than the plain space, format and private-use characters, and
      // combining marks don't show as themselves: written as their code point.
      {"a\xC2\xA0" "b\xE3\x80\x80", R"(Some("a\u{a0}b\u{3000}"))"},
      {"soft\xC2\xADhy\xE2\x80\x8Bzw\xE2\x80\xA8ls", R"(Some("soft\u{ad}hy\u{200b}zw\u{2028}ls"))"},
      {"e\xCC\x81 \xEE\x80\x80", R"(Some("e\u{301} \u{e000}"))"},
      // Printable non-ASCII stays as its UTF-8 bytes.
      {"\xF0\x9F\x98\x80 \xE6\x97\xA5", "Some(\"\xF0\x9F\x98\x80 \xE6\x97\xA5\")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(option_debug(in), out);
}

TEST(CountEntriesOfType, CountsOnlyObjectsWhoseTypeIsTheText) {
  auto files = nlohmann::json::parse(R"({
    "bin": {"type": "directory"},
    "bin/java": {"type": "file", "executable": true},
    "lib/a.so": {"type": "file"},
    "lib/link": {"type": "link", "target": "a.so"},
    "odd": {"type": ["file"]},
    "odder": "file",
    "untyped": {}
  })");
  EXPECT_EQ(count_entries_of_type(files), 2u);
  EXPECT_EQ(count_entries_of_type(files, "directory"), 1u);
  EXPECT_EQ(count_entries_of_type(nlohmann::json::array()), 0u);
  EXPECT_EQ(count_entries_of_type(nlohmann::json::object()), 0u);
}

TEST(ErrorTexts, BuildTheSharedSentences) {
  const std::string io = "No such file or directory (os error 2)";
  EXPECT_EQ(err_launcher_path_missing(io), "Chemin du launcher introuvable: " + io);
  EXPECT_EQ(err_restart_prepare(io), "Impossible de préparer le redémarrage automatique: " + io);
  EXPECT_EQ(err_auto_install_start("/bin/sh", io),
            "Impossible de lancer l'installation automatique via /bin/sh: " + io);
  EXPECT_EQ(err_unauthorized_mod_delete("cheat.jar", io),
            "Impossible de supprimer le mod non autorisé cheat.jar: " + io);
  auto sig = err_update_signature_invalid("Invalid symbol 33, offset 0.");
  EXPECT_TRUE(sig.starts_with("Signature de mise à jour invalide")) << sig;
  EXPECT_TRUE(sig.ends_with(": Invalid symbol 33, offset 0.")) << sig;
  auto utf8 = err_update_signature_utf8("invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_TRUE(utf8.starts_with("Signature de mise à jour invalide")) << utf8;
  EXPECT_TRUE(utf8.ends_with(": invalid utf-8 sequence of 1 bytes from index 0")) << utf8;
  EXPECT_NE(sig.substr(0, sig.find(": Invalid")), utf8.substr(0, utf8.find(": invalid")));
}

}  // namespace
}  // namespace pellux::util
