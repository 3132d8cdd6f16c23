#pragma once
// Random bytes from the OS cryptographic source.
#include <cstddef>
#include <string>
#include <vector>

namespace pellux::util {

// Aborts the process if the OS source fails: nothing sensible can go on without it.
std::vector<unsigned char> random_bytes(std::size_t count);

// `count` random bytes as lower-case hexadecimal text.
std::string random_hex(std::size_t count);

// A random (version 4) UUID, lower-case 8-4-4-4-12.
std::string random_uuid_v4();

// URL-safe Base64 without padding of `byte_count` random bytes.
std::string random_urlsafe_token(std::size_t byte_count);

}  // namespace pellux::util
