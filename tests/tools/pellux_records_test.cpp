// The pellux-records tool, run as a process on stdin as other tests and scripts use it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/files.hpp"
#include "support/temp_data_home.hpp"

namespace {

// The input is written to a temporary file that the tool reads as standard input; the folder lives
// until the function returns, which is after pclose. A nonzero pclose result, which is a wait
// status rather than the bare exit code, is appended as `[exit N]`.
std::string run_tool(const std::string& args, const std::string& input) {
  pellux::testing::TempDataHome tmp;
  auto in = tmp.root() / "in.json";
  pellux::testing::write_file(in, input);
  std::string command = std::string(PELLUX_RECORDS_TOOL) + " " + args + " < '" + in.string() + "'";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = ::pclose(pipe);
  if (status != 0) out += "[exit " + std::to_string(status) + "]";
  return out;
}

struct ToolCase {
  const char* args;
  const char* input;
  const char* output;
};

TEST(PelluxRecordsTool, ReadsAndWritesByRecordName) {
  // The text reader reports line and column, while the tree reader does not. Arrays fill fields by
  // position, and a repeated key keeps its last value. The pretty output lists a before b, and too
  // many or too few array elements fail with the expected count.
  const ToolCase cases[] = {
      {"LauncherSettings text", "{}", "ERR missing field `memoryMinMb` at line 1 column 2\n"},
      {"LauncherSettings tree", "{}", "ERR missing field `memoryMinMb`\n"},
      {"LauncherSettings tree", "{\"a\":", "ERR EOF while parsing a value at line 1 column 5\n"},
      {"LauncherSettings text",
       "[1,2,3,4,\"\",false,true,\"x\"]",
       "{\"memoryMinMb\":1,\"memoryMaxMb\":2,\"width\":3,\"height\":4,\"javaPath\":\"\","
       "\"closeLauncherOnGameStart\":false,\"sessionLogsWindow\":true,\"microsoftClientId\":\"x\"}\n"},
      {"SkinNames tree --pretty", "{\"names\":{\"b\":\"1\",\"a\":\"2\",\"b\":\"3\"}}",
       "{\n  \"names\": {\n    \"a\": \"2\",\n    \"b\": \"3\"\n  }\n}\n"},
      {"LoaderType text", "{\"forge\":null}", "\"forge\"\n"},
      {"LoaderType tree", "{}", "ERR invalid value: map, expected map with a single key\n"},
      {"CreateInstanceInput tree", "[\"n\",\"1.21\",\"forge\",null,1]",
       "ERR invalid length 5, expected fewer elements in array\n"},
      {"AccountMeta text", "[\"p\",\"n\",\"p\",null,null,\"a\",\"r\"]",
       "ERR invalid length 7, expected struct AccountMeta with 8 elements at line 1 column 31\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_tool(c.args, c.input), c.output) << c.args << " " << c.input;
}

TEST(PelluxRecordsTool, UnknownRecordOrModeIsAUsageError) {
  // Usage errors exit with status 2 while ERR answers exit 0, so only a usage error leaves the
  // `[exit` mark.
  EXPECT_NE(run_tool("NoSuchRecord text", "{}").find("[exit"), std::string::npos);
  EXPECT_NE(run_tool("LauncherSettings json", "{}").find("[exit"), std::string::npos);
}

}  // namespace
