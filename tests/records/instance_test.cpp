/*
 * Checks how MinecraftInstance and three instance input records are read from JSON and written
 * back. via_text parses raw text and reports errors with a line and column. via_tree reads an
 * already-parsed tree and reports bare messages. Each returns "OK " plus the compact rewrite, or
 * "ERR " plus the message, and the tables compare these as whole strings. kMinimal is the smallest
 * accepted instance, kMinimalOut is its rewrite with every default filled in, and with() builds
 * variants by appending keys to kMinimal.
 */
#include <gtest/gtest.h>

#include <vector>

#include "record_test_util.hpp"
#include "records/instance.hpp"

namespace pellux::records {
namespace {

using testing::Case;
using testing::via_text;
using testing::via_tree;

// kMinimal is 105 characters long, so the first appended key starts at column 106, and the ERR
// columns below count from there; kMinimal + kMinimal fails at column 106, the first character of
// the second copy.
const std::string kMinimal =
    R"({"id":"i1","name":"Survie","minecraftVersion":"1.20.1","loader":"fabric","createdAt":"c","updatedAt":"u"})";
// The written form lists all 21 fields. Absent optional fields become null, autoConnect and pinned
// become false, preservePersonalFiles becomes true and playTimeSeconds becomes 0. Offsets 211 to
// 214 hold the serverPort null, which the 65535 row splices out with substr.
const std::string kMinimalOut =
    R"(OK {"id":"i1","name":"Survie","minecraftVersion":"1.20.1","loader":"fabric","loaderVersion":null,"createdAt":"c","updatedAt":"u","sourceProfileId":null,"sourceProfileVersion":null,"serverHost":null,"serverPort":null,"memoryMinMb":null,"memoryMaxMb":null,"autoConnect":false,"preservePersonalFiles":true,"playTimeSeconds":0,"customIcon":null,"pinned":false,"customDescription":null,"customBanner":null,"customAccent":null})";

// Drops kMinimal's closing brace and adds a comma, extra and a new brace, so the added keys always
// follow updatedAt. For example, with("\"pinned\":null") puts the key at columns 106 to 113, the
// colon at 114 and null at 115 to 118.
std::string with(const std::string& extra) { return kMinimal.substr(0, kMinimal.size() - 1) + "," + extra + "}"; }

TEST(MinecraftInstance, TextReader) {
  // Errors point at the last character of the offending token. For "serverPort":70000 the key
  // spans 106 to 117, the colon is 118 and the number is 119 to 123, giving column 123. A
  // duplicate name is reported at 111, the closing quote of the repeated key. A missing field is
  // reported at the closing brace, column 78 in the first such row. When both name and createdAt
  // are absent, name is the one reported.
  const Case cases[] = {
      {kMinimal, kMinimalOut},
      {"\n\n  " + kMinimal + "\n", kMinimalOut},
      {with(R"("serverPort":null,"customIcon":null,"futureKey":[true])"), kMinimalOut},
      {R"({"id":"i1","name":"n","minecraftVersion":"v","loader":"forge","createdAt":"c"})",
       "ERR missing field `updatedAt` at line 1 column 78"},
      {R"({"id":"i1","minecraftVersion":"v","loader":"forge","updatedAt":"u"})",
       "ERR missing field `name` at line 1 column 67"},
      {with(R"("pinned":null)"), "ERR invalid type: null, expected a boolean at line 1 column 118"},
      {with(R"("playTimeSeconds":null)"), "ERR invalid type: null, expected u64 at line 1 column 127"},
      {with(R"("preservePersonalFiles":null)"), "ERR invalid type: null, expected a boolean at line 1 column 133"},
      {with(R"("serverPort":70000)"), "ERR invalid value: integer `70000`, expected u16 at line 1 column 123"},
      {with(R"("serverPort":65536)"), "ERR invalid value: integer `65536`, expected u16 at line 1 column 123"},
      {with(R"("serverPort":65535)"), kMinimalOut.substr(0, 211) + "65535" + kMinimalOut.substr(215)},
      {with(R"("serverPort":-1)"),
       "ERR invalid value: integer `-1`, expected u16 at line 1 column 120"},
      {with(R"("serverPort":8080.0)"), "ERR invalid type: floating point `8080.0`, expected u16 at line 1 column 124"},
      {with(R"("serverPort":"8080")"), "ERR invalid type: string \"8080\", expected u16 at line 1 column 124"},
      {with(R"("memoryMaxMb":4096.0)"), "ERR invalid type: floating point `4096.0`, expected u32 at line 1 column 125"},
      {with(R"("playTimeSeconds":-5)"), "ERR invalid value: integer `-5`, expected u64 at line 1 column 125"},
      {with(R"("future":1e400)"), kMinimalOut},
      {with(R"("playTimeSeconds":18446744073709551616)"),
       "ERR invalid value: integer `18446744073709551616`, expected u64 at line 1 column 143"},
      {with(R"("name":"again")"), "ERR duplicate field `name` at line 1 column 111"},
      {R"({"id":"i","name":"n","minecraftVersion":"v","loader":"Forge","createdAt":"c","updatedAt":"u"})",
       "ERR unknown variant `Forge`, expected one of `vanilla`, `fabric`, `forge`, `neoforge`, `quilt` at line 1 column 60"},
      {R"({"id":"i","name":"n","minecraftVersion":"v","loader":{"forge":null},"createdAt":"c","updatedAt":"u"})",
       R"(OK {"id":"i","name":"n","minecraftVersion":"v","loader":"forge","loaderVersion":null,"createdAt":"c","updatedAt":"u","sourceProfileId":null,"sourceProfileVersion":null,"serverHost":null,"serverPort":null,"memoryMinMb":null,"memoryMaxMb":null,"autoConnect":false,"preservePersonalFiles":true,"playTimeSeconds":0,"customIcon":null,"pinned":false,"customDescription":null,"customBanner":null,"customAccent":null})"},
      {kMinimal + kMinimal, "ERR trailing characters at line 1 column 106"},
      // Array form: the first eleven elements are needed, the rest may be left out from the end.
      {R"(["i1","Survie","1.20.1","fabric",null,"c","u",null,null,null,null])", kMinimalOut},
      {R"(["i1","Survie","1.20.1","fabric",null,"c","u",null,null,null])",
       "ERR invalid length 10, expected struct MinecraftInstance with 21 elements at line 1 column 61"},
      {R"(["i1","Survie","1.20.1","fabric",null,"c","u",null,null,"h",25565,512,1024,true,false,7200,"data:image/png;base64,AA==",true,"d","b","#aabbcc"])",
       R"(OK {"id":"i1","name":"Survie","minecraftVersion":"1.20.1","loader":"fabric","loaderVersion":null,"createdAt":"c","updatedAt":"u","sourceProfileId":null,"sourceProfileVersion":null,"serverHost":"h","serverPort":25565,"memoryMinMb":512,"memoryMaxMb":1024,"autoConnect":true,"preservePersonalFiles":false,"playTimeSeconds":7200,"customIcon":"data:image/png;base64,AA==","pinned":true,"customDescription":"d","customBanner":"b","customAccent":"#aabbcc"})"},
      {R"(["i1","Survie","1.20.1","fabric",null,"c","u",null,null,null,null,1,2,true,false,3,null,true,null,null,null,0])",
       "ERR trailing characters at line 1 column 109"},
  };
  // The rows also pin down these value rules. Unknown keys are skipped even when their value is
  // out of range, such as futureKey or 1e400. An explicit null equals an absent optional. 65535 is
  // the u16 limit and 65536 fails. 18446744073709551616 is one past the u64 limit. Floats and
  // strings are refused for integer fields. In the text array form, a 22nd element fails as
  // trailing characters at its own column, 109.
  for (const auto& c : cases) EXPECT_EQ(via_text<MinecraftInstance>(c.input), c.expected) << c.input;
}

// The file form must read back to a record equal to the first read. The 18-character head is the
// brace, a newline, a two-space indent, the id entry with a ": " separator and the next indent.
// The 25-character tail is the customAccent entry, then the closing brace on its own line.
TEST(MinecraftInstance, FileFormRoundTrips) {
  auto read = from_text<MinecraftInstance>(kMinimal);
  ASSERT_TRUE(read) << read.error();
  std::string file = to_pretty(*read);
  EXPECT_EQ(file.substr(0, 18), "{\n  \"id\": \"i1\",\n  ");
  EXPECT_EQ(file.substr(file.size() - 25), "\n  \"customAccent\": null\n}");
  auto back = from_text<MinecraftInstance>(file);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, *read);
}

// A list is written compactly with no whitespace between items. substr(3) drops the "OK " tag, so
// body is exactly one instance's compact form, and an empty vector writes as "[]".
TEST(MinecraftInstance, ListResultIsOneLine) {
  auto one = from_text<MinecraftInstance>(kMinimal);
  ASSERT_TRUE(one);
  std::vector<MinecraftInstance> list{*one, *one};
  const std::string body = kMinimalOut.substr(3);
  EXPECT_EQ(to_compact(list), "[" + body + "," + body + "]");
  EXPECT_EQ(to_compact(std::vector<MinecraftInstance>{}), "[]");
}

// Tree reading has no positions, so messages end without a line and column. name may be empty, and
// loader accepts the one-key map form and is written back as its lowercase name. loaderVersion
// defaults to null. The array form needs exactly four elements: three fail on length, and five
// fail with "fewer elements".
TEST(InstanceInputs, CreateInstanceInputFromTree) {
  const Case cases[] = {
      {R"({"name":"n","minecraftVersion":"1.21","loader":"vanilla"})",
       R"(OK {"name":"n","minecraftVersion":"1.21","loader":"vanilla","loaderVersion":null})"},
      {R"({"name":"n","minecraftVersion":"1.21","loader":"quilt","loaderVersion":null})",
       R"(OK {"name":"n","minecraftVersion":"1.21","loader":"quilt","loaderVersion":null})"},
      {R"({"name":"","minecraftVersion":"1.21","loader":{"fabric":null},"loaderVersion":"0.15"})",
       R"(OK {"name":"","minecraftVersion":"1.21","loader":"fabric","loaderVersion":"0.15"})"},
      {R"({"name":"n","minecraftVersion":"1.21","loader":"Fabric"})",
       "ERR unknown variant `Fabric`, expected one of `vanilla`, `fabric`, `forge`, `neoforge`, `quilt`"},
      // `loader` sorts before `name`: its failure is the one reported.
      {R"({"name":5,"minecraftVersion":"1.21","loader":"Fabric"})",
       "ERR unknown variant `Fabric`, expected one of `vanilla`, `fabric`, `forge`, `neoforge`, `quilt`"},
      {R"({"minecraftVersion":"1.21","loader":"forge"})", "ERR missing field `name`"},
      {R"(["n","1.21","neoforge",null])", R"(OK {"name":"n","minecraftVersion":"1.21","loader":"neoforge","loaderVersion":null})"},
      {R"(["n","1.21","neoforge"])", "ERR invalid length 3, expected struct CreateInstanceInput with 4 elements"},
      {R"(["n","1.21","neoforge",null,1])", "ERR invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(via_tree<CreateInstanceInput>(c.input), c.expected) << c.input;
}

// PersonalProfileInput keeps only its own keys. customDescription is dropped, and the written form
// uses description, banner and accent, all null unless given. pinned must be a non-null boolean,
// while serverPort and autoConnect may be null or absent. serverPort gets the same u16 checks as
// the instance field, and the array form needs all eight elements.
TEST(InstanceInputs, PersonalProfileAndPreferencesFromTree) {
  const Case profile[] = {
      {R"({"id":"i","pinned":true,"customDescription":"ignored"})",
       R"(OK {"id":"i","pinned":true,"description":null,"banner":null,"accent":null,"serverHost":null,"serverPort":null,"autoConnect":null})"},
      {R"({"id":"i","pinned":false,"autoConnect":null,"serverPort":25565})",
       R"(OK {"id":"i","pinned":false,"description":null,"banner":null,"accent":null,"serverHost":null,"serverPort":25565,"autoConnect":null})"},
      {R"({"id":"i"})", "ERR missing field `pinned`"},
      {R"({"id":"i","pinned":null})", "ERR invalid type: null, expected a boolean"},
      {R"({"id":"i","pinned":true,"serverPort":25565.0})", "ERR invalid type: floating point `25565.0`, expected u16"},
      {R"({"id":"i","pinned":true,"serverPort":70000})", "ERR invalid value: integer `70000`, expected u16"},
      {R"(["i",true,null,null,null,null,null,null])",
       R"(OK {"id":"i","pinned":true,"description":null,"banner":null,"accent":null,"serverHost":null,"serverPort":null,"autoConnect":null})"},
      {R"(["i",true,null,null,null,null,null])", "ERR invalid length 7, expected struct PersonalProfileInput with 8 elements"},
  };
  for (const auto& c : profile) EXPECT_EQ(via_tree<PersonalProfileInput>(c.input), c.expected) << c.input;

  // autoConnect and preservePersonalFiles must be real booleans, while the memory fields may be
  // null. The array order is id, memoryMinMb, memoryMaxMb, autoConnect, preservePersonalFiles.
  const Case prefs[] = {
      {R"({"id":"i","memoryMinMb":null,"memoryMaxMb":null,"autoConnect":false,"preservePersonalFiles":true})",
       R"(OK {"id":"i","memoryMinMb":null,"memoryMaxMb":null,"autoConnect":false,"preservePersonalFiles":true})"},
      {R"({"id":"i","autoConnect":false})", "ERR missing field `preservePersonalFiles`"},
      {R"({"id":"i","autoConnect":null,"preservePersonalFiles":true})", "ERR invalid type: null, expected a boolean"},
      {R"(["i",1024,4096,true,false])",
       R"(OK {"id":"i","memoryMinMb":1024,"memoryMaxMb":4096,"autoConnect":true,"preservePersonalFiles":false})"},
  };
  for (const auto& c : prefs) EXPECT_EQ(via_tree<InstancePreferencesInput>(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace pellux::records
