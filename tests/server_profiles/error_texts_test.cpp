/*
 * Checks that the text for a mod that could not be deleted joins a fixed French sentence, the file
 * name and the failure text.
 */
#include "server_profiles/error_texts.hpp"

#include <gtest/gtest.h>

namespace pellux::server_profiles {
namespace {

TEST(ServerProfileErrorTexts, AModThatCannotGoNamesItselfAndTheFailure) {
  EXPECT_EQ(err_unauthorized_mod_delete("cheat.jar", "Permission denied (os error 13)"),
            "Impossible de supprimer le mod non autorisé cheat.jar: Permission denied (os error 13)");
}

}  // namespace
}  // namespace pellux::server_profiles
