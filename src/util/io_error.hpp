#pragma once
// Input/output failures are shown to the player as the system's message followed by the OS code,
// e.g. "No such file or directory (os error 2)"; storage failures carry no prefix of our own.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "util/result.hpp"

namespace pellux::util {

// The text shown when a file meant to be text holds bytes that are not UTF-8.
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

std::string io_error_text(int errnum);
std::string io_error_text(const std::error_code& ec);

// Whole-file reads; failures give io_error_text.
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// Same, but the content must be valid UTF-8 (else kInvalidUtf8Text).
Result<std::string> read_file_utf8(const std::filesystem::path& path);

}  // namespace pellux::util
