#pragma once
// Diagnostic lines of the social client: standard error, never the page. Tokens appear only as
// their length in bytes.
#include <string_view>

#include "util/result.hpp"

namespace pellux::social {

// Writes "[Pellux Social] " + text and a line break.
void log_line(std::string_view text);

// A failed write of the social session is logged, then passed on unchanged.
Status log_social_credential_error(Status outcome);
// A failed credential-store write as the store's own text, nothing added.
Status credential_store_err_text(Status outcome);

}  // namespace pellux::social
