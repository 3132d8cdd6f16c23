#pragma once
// The update's error texts, built from the underlying failure's own text
// (for an input/output failure: pellux::util::io_error_text(errno)).
#include <string>
#include <string_view>

namespace pellux::updater {

// The running launcher's own path could not be read (update install).
std::string err_launcher_path_missing(std::string_view io_error);
// The restart script of the update could not be written.
std::string err_restart_prepare(std::string_view io_error);
// The update installer script could not be started through `program`.
std::string err_auto_install_start(std::string_view program, std::string_view io_error);
// The update signature is neither a minisign text nor Base64 of one.
std::string err_update_signature_invalid(std::string_view base64_error);
// The Base64-decoded update signature is not UTF-8 text.
std::string err_update_signature_utf8(std::string_view utf8_error);

}  // namespace pellux::updater
