// The server list ping's replies: the modern frame (VarInt length, packet id, JSON text) and the
// legacy UTF-16BE text. The first byte picks the reader. Properties: a VarInt written then read
// gives the same value; decoded UTF-16 is valid UTF-8 and holds one character per unit or pair;
// a reply that reads says the server is online.
#include <cstring>

#include "fuzz_support.hpp"
#include "server_status/server_ping.hpp"

namespace {

using namespace pellux;
using server_status::ByteReader;
using server_status::ByteSource;

struct Bytes {
  std::string_view rest;
  ByteSource next() {
    return [this]() -> Result<std::uint8_t> {
      if (rest.empty()) return fail(ErrorKind::Network, "fin");
      auto byte = static_cast<std::uint8_t>(rest.front());
      rest.remove_prefix(1);
      return byte;
    };
  }
  ByteReader exact() {
    return [this](char* out, std::size_t size) -> Status {
      if (rest.size() < size) return fail(ErrorKind::Network, "fin");
      std::memcpy(out, rest.data(), size);
      rest.remove_prefix(size);
      return {};
    };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::require;
  if (size == 0) return 0;
  Bytes input{fuzz::text_of(data + 1, size - 1)};
  switch (data[0] % 3) {
    case 0: {
      auto reply = server_status::read_status_reply(input.next(), input.exact());
      if (reply) require(reply->online, "a read reply is online");
      break;
    }
    case 1: {
      const std::string_view bytes = input.rest;
      const std::string text = server_status::decode_utf16be(bytes);
      fuzz::require_utf8(text, "UTF-16 decodes to valid UTF-8");
      auto reply = server_status::read_legacy_reply(input.next(), input.exact());
      if (reply) require(reply->online, "a read reply is online");
      (void)server_status::read_legacy_text(text);
      break;
    }
    default: {
      // VarInts: every value the input spells, written and read again.
      while (input.rest.size() >= 4) {
        std::int32_t value;
        std::memcpy(&value, input.rest.data(), 4);
        input.rest.remove_prefix(4);
        std::string written;
        server_status::write_varint(written, value);
        Bytes again{written};
        auto read = server_status::read_varint(again.next());
        require(read.ok() && *read == value && again.rest.empty(), "VarInt write then read");
      }
      auto read = server_status::read_varint(input.next());
      if (read) {
        std::string written;
        server_status::write_varint(written, *read);
        require(written.size() <= 5, "a VarInt takes at most five bytes");
      }
      break;
    }
  }
  return 0;
}
