/*
 * Checks LauncherUpdateInfo both ways. serialize_launcher_update_info writes an offer as a compact
 * object of four strings, or the text null when there is none. arg_install_launcher_update reads
 * the offer from the `update` key of a command's argument tree, in object or four-slot array form.
 * Every refusal starts with the same prefix naming the argument and command, followed by either
 * the record error or the missing-key wording.
 */
#include "records/update.hpp"

#include <gtest/gtest.h>

#include "record_test_util.hpp"

namespace pellux::records {
namespace {

using namespace testing;

TEST(UpdateOffer, WrittenAsFourStringsOrNull) {
  // The notes hold a real leading space and newline. The expected output shows the newline escaped
  // as backslash-n in the JSON text.
  LauncherUpdateInfo offer{"1.2.0", " Corrections\n", "https://u/setup.exe", "untrusted comment: x\nRWQ=="};
  EXPECT_EQ(serialize_launcher_update_info(offer),
            R"({"version":"1.2.0","notes":" Corrections\n","url":"https://u/setup.exe","signature":"untrusted comment: x\nRWQ=="})");
  EXPECT_EQ(serialize_launcher_update_info(std::nullopt), "null");
}

TEST(UpdateOffer, ArgumentOfTheInstallCommand) {
  // The extra seenByPage key is skipped.
  auto read = arg_install_launcher_update(tree_of(
      R"({"update":{"version":"1.2.0","notes":"n","url":"https://u","signature":"s","seenByPage":true}})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->version, "1.2.0");
  EXPECT_EQ(read->signature, "s");
  auto arrayed = arg_install_launcher_update(tree_of(R"({"update":["1.2.0","n","https://u","s"]})"));
  ASSERT_TRUE(arrayed.ok()) << arrayed.error();
  EXPECT_EQ(arrayed->url, "https://u");

  const std::string prefix = "invalid args `update` for command `install_launcher_update`: ";
  // When version and signature are both wrong, the boolean in signature is reported, since
  // signature sorts before version in byte order.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"update":{"version":"1","url":"u","signature":"s"}})", "missing field `notes`"},
      {R"({"update":null})", "invalid type: null, expected struct LauncherUpdateInfo"},
      {R"({"update":"1.2.0"})", R"(invalid type: string "1.2.0", expected struct LauncherUpdateInfo)"},
      {R"({"update":{"version":1,"notes":"n","url":"u","signature":false}})", "invalid type: boolean `false`, expected a string"},
      {R"({"update":["1","n","u"]})", "invalid length 3, expected struct LauncherUpdateInfo with 4 elements"},
      {R"({"update":["1","n","u","s","x"]})", "invalid length 5, expected fewer elements in array"},
      {R"({"offer":{}})", "command install_launcher_update missing required key update"},
  };
  for (const auto& [args, message] : cases) {
    auto got = arg_install_launcher_update(tree_of(args));
    ASSERT_FALSE(got.ok()) << args;
    EXPECT_EQ(got.error(), prefix + message) << args;
  }
}

}  // namespace
}  // namespace pellux::records
