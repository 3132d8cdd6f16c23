#pragma once
// Reading and writing a descriptor with the retries every caller needs (a signal that interrupts
// the call, a write that takes part of the bytes), written once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellux::util {

// Writes every byte: 0, or the errno of the failure (a write that takes no byte counts as EIO).
int write_all(int fd, std::string_view bytes);

// write_all for a socket: send(2) with MSG_NOSIGNAL, so a peer that went away is an error (EPIPE)
// rather than a SIGPIPE for the whole process.
int send_all(int fd, std::string_view bytes);

// read(2) retried while a signal interrupts it: bytes read, 0 at the end, -1 with errno set.
std::int64_t read_some(int fd, char* buffer, std::size_t size);

// Copies everything from the current offset of `from` to its end onto `to`: 0, or the errno of
// the failure as the system gave it (a short write on a full disk is ENOSPC, never a bare EIO).
int copy_all(int from, int to);

namespace testing {
// Test seam: the room left for copy_all's writes, as on a disk that fills up: past it, writes are
// cut short and then fail with ENOSPC. Nothing lifts the bound.
void set_copy_room(std::optional<std::uint64_t> bytes);
}  // namespace testing

}  // namespace pellux::util
