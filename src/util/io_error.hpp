#pragma once
// Input/output failures are shown to the player as the system's message followed by the OS code,
// e.g. "No such file or directory (os error 2)"; storage failures carry no prefix of our own.
#include <string>
#include <string_view>
#include <system_error>

#include "util/result.hpp"

namespace pellux::util {

std::string io_error_text(int errnum);
std::string io_error_text(const std::error_code& ec);

// The same text as an error of kind Io.
Error io_error(int errnum);
Error io_error(const std::error_code& ec);

}  // namespace pellux::util
