// The attachment commands' refusals through the real dispatcher (pellux-invoke), with the social
// base address left at its default: none of these reaches the network.
#include <gtest/gtest.h>

#include "support/run_command.hpp"
#include "support/temp_data_home.hpp"

namespace {

std::string invoke(const std::string& command, const std::string& args) {
  pellux::testing::TempDataHome home;
  return pellux::testing::run_command("env -u DISPLAY -u PELLUX_SOCIAL_URL XDG_DATA_HOME='" +
                                      home.data_home().string() + "' '" PELLUX_INVOKE_TOOL "' " + command + " '" +
                                      args + "' 2>/dev/null")
      .output;
}

TEST(AttachmentInvoke, RefusalsComeBeforeAnyRequest) {
  const struct {
    std::string command, args, output;
  } cases[] = {
      {"social_skin_data", R"({"url":"https://textures.minecraft.net/texture/a"})",
       "ERR \"Source de skin Social refusée.\"\n"},
      {"social_skin_data", R"({"url":"https://social.pellux.example/uploads/social/%2e%2e/x.png"})",
       "ERR \"Source de skin Social refusée.\"\n"},
      {"social_skin_data", R"({"url":"pas une adresse"})", "ERR \"URL de skin invalide.\"\n"},
      {"social_send_skin",
       R"({"uuid":"u","to":"v","name":"","variant":"slim","skinSource":"DATA:IMAGE/PNG;BASE64,AAAA"})",
       "ERR \"Source de skin refusée.\"\n"},
      {"social_send_skin", R"({"uuid":"u","to":"v","name":"","variant":"slim","skinSource":"data:image/png;base64,"})",
       "ERR \"Le skin doit être un PNG valide.\"\n"},
      {"social_send_image", R"({"uuid":"u","to":"v","name":"a.png","dataBase64":"data:image/png;base64,abc"})",
       "ERR \"Image invalide\"\n"},
      // The PNG head of a 16385 x 16385 picture.
      {"social_send_image",
       R"({"uuid":"u","to":"v","name":"a.png","dataBase64":"iVBORw0KGgoAAAANSUhEUgAAQAEAAEABCAYAAAAAAAAA"})",
       "ERR \"Image trop grande pour être affichée.\"\n"},
      {"social_image_address", R"({"url":"https://evil.example/uploads/social/1.png"})", "ERR \"Image invalide\"\n"},
      {"social_image_address", R"({"url":"pas une adresse"})", "ERR \"Image invalide\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(c.command, c.args), c.output) << c.command << " " << c.args;
}

}  // namespace
