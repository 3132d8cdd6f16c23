#pragma once
// Reading and writing a descriptor with the retries every caller needs (a signal that interrupts
// the call, a write that takes part of the bytes), written once.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellux::util {

// Writes every byte: 0, or the errno of the failure (a write that takes no byte counts as EIO).
int write_all(int fd, std::string_view bytes);

// read(2) retried while a signal interrupts it: bytes read, 0 at the end, -1 with errno set.
std::int64_t read_some(int fd, char* buffer, std::size_t size);

}  // namespace pellux::util
