#pragma once
// The minisign public key (Base64, 56 characters) that update installers must be signed under.
// Defined apart from this area: the launcher links the key of its build settings, test programs
// a key made at build time.
#include <string_view>

namespace pellux::updater {

std::string_view builtin_update_public_key();

}  // namespace pellux::updater
