/*
 * Named arguments are pulled out of a command's JSON argument object through `arg<T>`. The call
 * takes the command name and the key, and returns the value or an error text. Each error starts
 * with `invalid args` and names the key and the command, and then gives the codec's own message
 * without a position. A key that is absent, or an argument tree that is not an object, reads as a
 * missing required key. Optional types take absent or null as empty, and record types accept the
 * array form with its length rules.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "records/args.hpp"
#include "records/codec.hpp"
#include "records/instance.hpp"
#include "records/loader_type.hpp"
#include "records/settings.hpp"
#include "record_test_util.hpp"

namespace pellux::records {
namespace {

using testing::tree_of;

TEST(CommandArgs, MissingAndInvalidTexts) {
  // A single tree supplies every key. `pid` holds the u32 maximum, and the other keys sit just
  // outside u32 or have the wrong type.
  auto args = tree_of(R"({"pid":4294967295,"neg":-1,"big":4294967296,"frac":12.5,"name":"x","loader":"Forge"})");
  EXPECT_EQ(arg<std::string>(args, "delete_instance", "id").error(),
            "invalid args `id` for command `delete_instance`: command delete_instance missing required key id");
  // 4294967295 is accepted, while `big` holds one more and is refused as out of range.
  EXPECT_EQ(*arg<std::uint32_t>(args, "get_session_log_text", "pid"), 4294967295u);
  EXPECT_EQ(arg<std::uint32_t>(args, "get_session_log_text", "neg").error(),
            "invalid args `neg` for command `get_session_log_text`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(arg<std::uint32_t>(args, "c", "big").error(),
            "invalid args `big` for command `c`: invalid value: integer `4294967296`, expected u32");
  // A fractional number is a type error, not a value error, even though it lies inside the u32
  // range.
  EXPECT_EQ(arg<std::uint32_t>(args, "c", "frac").error(),
            "invalid args `frac` for command `c`: invalid type: floating point `12.5`, expected u32");
  EXPECT_EQ(arg<bool>(args, "pause_modrinth_download", "name").error(),
            "invalid args `name` for command `pause_modrinth_download`: invalid type: string \"x\", expected a boolean");
  // Loader variants are matched exactly and in lower case, so `Forge` fails and the five accepted
  // spellings are listed.
  EXPECT_EQ(arg<LoaderType>(args, "get_loader_versions", "loader").error(),
            "invalid args `loader` for command `get_loader_versions`: unknown variant `Forge`, expected one of "
            "`vanilla`, `fabric`, `forge`, `neoforge`, `quilt`");
  // Arguments that are no object hold no key at all.
  EXPECT_EQ(arg<std::string>(nlohmann::json::array(), "x", "id").error(),
            "invalid args `id` for command `x`: command x missing required key id");
}

// For an optional argument, a missing key and a null both give `nullopt`. A value of the wrong
// type still fails.
TEST(CommandArgs, OptionalArgumentsTakeAbsentAndNullAsNothing) {
  auto args = tree_of(R"({"a":null,"b":"v","c":3})");
  EXPECT_EQ(*arg<std::optional<std::string>>(args, "cmd", "a"), std::nullopt);
  EXPECT_EQ(*arg<std::optional<std::string>>(args, "cmd", "missing"), std::nullopt);
  EXPECT_EQ(*arg<std::optional<std::string>>(args, "cmd", "b"), "v");
  EXPECT_EQ(arg<std::optional<std::string>>(args, "cmd", "c").error(),
            "invalid args `c` for command `cmd`: invalid type: integer `3`, expected a string");
  // A required text given as null is a wrong type, not a missing key.
  EXPECT_EQ(arg<std::string>(args, "cmd", "a").error(),
            "invalid args `a` for command `cmd`: invalid type: null, expected a string");
}

TEST(CommandArgs, RecordArguments) {
  // In array form, the eighth element is `microsoftClientId`.
  auto ok = arg<LauncherSettings>(tree_of(R"({"settings":[1,2,3,4,"",false,false,"c"]})"), "save_settings", "settings");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->microsoftClientId, "c");
  EXPECT_EQ(arg<LauncherSettings>(tree_of(R"({"settings":"x"})"), "save_settings", "settings").error(),
            "invalid args `settings` for command `save_settings`: invalid type: string \"x\", expected struct LauncherSettings");
  // Six elements are given, but the error reports length 7 against the 8 that are expected.
  EXPECT_EQ(arg<LauncherSettings>(tree_of(R"({"settings":[1,2,3,4,"",false]})"), "save_settings", "settings").error(),
            "invalid args `settings` for command `save_settings`: invalid length 7, expected struct LauncherSettings with 8 elements");
  // An array longer than the record is refused with a `fewer elements` message.
  EXPECT_EQ(arg<CreateInstanceInput>(tree_of(R"({"input":["n","v","forge",null,1]})"), "create_instance", "input").error(),
            "invalid args `input` for command `create_instance`: invalid length 5, expected fewer elements in array");
  // In object form, the first required field left out is named, which here is `pinned`.
  EXPECT_EQ(arg<PersonalProfileInput>(tree_of(R"({"input":{"id":"i"}})"), "update_personal_profile", "input").error(),
            "invalid args `input` for command `update_personal_profile`: missing field `pinned`");
}

}  // namespace
}  // namespace pellux::records
