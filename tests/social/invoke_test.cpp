// The social commands through the real dispatcher (pellux-invoke), with the Secret Service store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/fake_social.hpp"
#include "support/run_command.hpp"
#include "support/temp_data_home.hpp"

namespace {

using pellux::testing::FakeSocialService;
using pellux::testing::TempDataHome;

struct Invoked {
  pellux::testing::CommandRun run;
  std::string err;
};

Invoked invoke(const TempDataHome& home, const std::string& social_url, const std::string& command,
               const std::string& args) {
  std::string err_path = (home.root() / "stderr.txt").string();
  Invoked out;
  out.run = pellux::testing::run_command("env -u DISPLAY XDG_DATA_HOME='" + home.data_home().string() +
                                         "' PELLUX_SOCIAL_URL='" + social_url + "' '" PELLUX_INVOKE_TOOL "' " +
                                         command + " '" + args + "' 2>'" + err_path + "'");
  std::ifstream in(err_path);
  std::stringstream text;
  text << in.rdbuf();
  out.err = text.str();
  return out;
}

TEST(SocialInvoke, SignInWithoutAnAccount) {
  TempDataHome home;
  FakeSocialService social;
  auto result = invoke(home, social.base_url(), "social_login", "{}");
  EXPECT_EQ(result.run.output, "ERR \"Connecte un compte Microsoft/Minecraft d\u2019abord.\"\n");
  EXPECT_EQ(social.server().request_count(), 0u);
}

TEST(SocialInvoke, ActionWithoutASession) {
  TempDataHome home;
  FakeSocialService social;
  auto result = invoke(home, social.base_url(), "social_friends", R"({"uuid":"nobody"})");
  EXPECT_EQ(result.run.output, "ERR \"Session Pellux Social absente. Reconnecte ton compte Microsoft.\"\n");
  EXPECT_NE(result.err.find("\n[Pellux Social] session locale absente: "), std::string::npos) << result.err;
  EXPECT_EQ(social.server().request_count(), 0u);
}

}  // namespace
