#pragma once
// Test-only seam of the skins client: only test code calls it.
#include <chrono>
#include <cstdint>

namespace pellux::skins::testing {

// Shortens the whole-request limit (stall tests); reset_request_limit() restores 30 s.
void set_request_limit(std::chrono::milliseconds limit);
void reset_request_limit();

// Lowers the image byte limit (kMaxSkinBytes) so limit cases move small bodies;
// reset_skin_byte_limit() restores it.
void set_skin_byte_limit(std::uint64_t limit);
void reset_skin_byte_limit();

// Forgets the image addresses of the last listed library.
void forget_listing();

}  // namespace pellux::skins::testing
