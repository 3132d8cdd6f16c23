/*
 * Builds the text shown for system errors, the system's message followed by "(os error N)", and
 * wraps it as an error of kind Io.
 */
#include "util/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace pellux::util {

std::string io_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(errnum) + ")";
}

std::string io_error_text(const std::error_code& ec) {
  // Both categories hold errno values and share one text; any other category keeps its own
  // message, without a code.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return io_error_text(ec.value());
  }
  return ec.message();
}

Error io_error(int errnum) { return fail(ErrorKind::Io, io_error_text(errnum)); }
Error io_error(const std::error_code& ec) { return fail(ErrorKind::Io, io_error_text(ec)); }

}  // namespace pellux::util
