/*
 * Checks that each update error text is a fixed French prefix followed by the underlying failure
 * text. For the two signature failures, only the shared start and the carried failure are fixed.
 */
#include "updater/error_texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pellux::updater {
namespace {

TEST(UpdateErrorTexts, CarryTheUnderlyingFailure) {
  const std::string io = "No such file or directory (os error 2)";
  EXPECT_EQ(err_launcher_path_missing(io), "Chemin du launcher introuvable: " + io);
  EXPECT_EQ(err_restart_prepare(io), "Impossible de préparer le redémarrage automatique: " + io);
  EXPECT_EQ(err_auto_install_start("/bin/sh", io),
            "Impossible de lancer l'installation automatique via /bin/sh: " + io);
  auto sig = err_update_signature_invalid("Invalid symbol 33, offset 0.");
  EXPECT_TRUE(sig.starts_with("Signature de mise à jour invalide")) << sig;
  EXPECT_TRUE(sig.ends_with(": Invalid symbol 33, offset 0.")) << sig;
  auto utf8 = err_update_signature_utf8("invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_TRUE(utf8.starts_with("Signature de mise à jour invalide")) << utf8;
  EXPECT_TRUE(utf8.ends_with(": invalid utf-8 sequence of 1 bytes from index 0")) << utf8;
  // The parts before the carried failure differ, so a Base64 failure and a UTF-8 failure can be
  // told apart.
  EXPECT_NE(sig.substr(0, sig.find(": Invalid")), utf8.substr(0, utf8.find(": invalid")));
}

}  // namespace
}  // namespace pellux::updater
